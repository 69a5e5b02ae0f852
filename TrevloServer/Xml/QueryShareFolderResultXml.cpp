/*
 * Reads the share-folder reply: the head is judged by StoreNotFailure, and each "Volume" element
 * directly under the root becomes one tagShareVolume record that holds its Name.
 */
#include "TrevloServer/Xml/QueryShareFolderResultXml.h"

#include <iterator>

int QueryShareFolderResultXml::Parse(const XmlBody& body)
{
    using R = tagShareVolume;
    static constexpr XmlField<R> kFields[] = {
        {"Name", [](const char* t, R& r) { StoreText(t, r.Name); }},
    };
    // The volumes lie under the root, beside the head.
    struct Root : XmlFieldScope<ItemListXml> {
        QueryShareFolderResultXml& reply;
        XmlFieldScope<R> volume{kFields, nullptr};
        bool full = false;
        explicit Root(QueryShareFolderResultXml& r)
            : XmlFieldScope(kNotFailureHeadFields, &r), reply(r)
        {
        }
        XmlScope* Enter(std::string_view name) override
        {
            // Every "Volume" is read, not only the first; after the first one that gets no record
            // the rest are ignored, and none is counted, so GetSentCount stays 0 for this list.
            if (name != "Volume" || full)
                return nullptr;
            R* record = reply.AppendRecord();
            if (!record) {
                full = true; // at the limit or out of memory: the volumes read so far are the list
                return nullptr;
            }
            volume.Bind(record);
            return &volume;
        }
    } root(*this);
    // Passing 1 makes a reply without "Result" count as success.
    BeginParse(1);
    if (!XmlReplyReader::Read(body, "Gathermill", root)) {
        ResetItemList();
        return -1;
    }
    // Only an explicit failure drops the volumes; the head stays.
    if (Result == -1)
        DropRecords();
    return 1;
}

wxString QueryShareFolderResultXml::VolumeName(int index) const
{
    const tagShareVolume* volume = GetAt(index);
    // Gives empty text for an index outside the list.
    return volume ? trevlo::FromUtf16(volume->Name, std::size(volume->Name)) : wxString();
}
