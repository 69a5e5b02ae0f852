#include "TrevloServer/Xml/RSSListXml.h"

#include "TrevloServer/Xml/ReplyDocument.h"

#include <tinyxml.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <unordered_map>

namespace {

std::u16string FieldText(const char16_t* field, size_t units)
{
    return std::u16string(field, trevlo::Utf16FieldLength(field, units));
}

// An absent or empty element leaves the value 0; the bits of a negative number are kept, so an
// id goes back to the NAS as the number it sent.
uint32_t ReadUInt32(const TiXmlElement* parent, const char* name)
{
    int32_t value = 0;
    VkXmlParserBase::ReadChildInt(parent, name, &value);
    return static_cast<uint32_t>(value);
}

} // namespace

void RSSListXml::AddItem(const TiXmlElement* entry, tagRSSUser_Title& record)
{
    if (record.nItemCount >= kRSSMaxItems)
        return;
    tagRSSFeedItem& item = record.Items[record.nItemCount];
    item.ID = ReadUInt32(entry, "ID");
    ReadChildText(entry, "Title", item.Title);
    ReadChildText(entry, "Enclosure_URL", item.Enclosure_URL);
    item.Downloaded = ReadUInt32(entry, "Downloaded");
    ++record.nItemCount;
}

int RSSListXml::Parse(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = BeginParse(doc, body);
    if (!root)
        return -1;
    if (Result != 1)
        return 1;

    const TiXmlElement* list = root->FirstChildElement("RSS_List");
    // Titles are looked up by their text as the record keeps it (cut to the field), so two
    // titles that differ only past the field's end share one record.
    std::unordered_map<std::u16string, int> byTitle;
    try {
        for (const TiXmlElement* entry = list ? list->FirstChildElement("RSS") : nullptr; entry;
             entry = entry->NextSiblingElement("RSS")) {
            char16_t title[sizeof(tagRSSUser_Title::User_Title) / sizeof(char16_t)] = {};
            ReadChildText(entry, "User_Title", title);
            std::u16string key = FieldText(title, std::size(title));
            const auto found = byTitle.find(key);
            if (found != byTitle.end()) {
                AddItem(entry, *MutableAt(found->second));
                continue;
            }
            if (AtRecordLimit())
                continue; // items of titles already read may still follow
            tagRSSUser_Title* record = AppendRecord();
            if (!record)
                break; // out of memory: what was read so far is the list
            std::copy(std::begin(title), std::end(title), std::begin(record->User_Title));
            ReadChildText(entry, "URL", record->URL);
            ReadChildText(entry, "Keyword", record->Keyword);
            AddItem(entry, *record);
            byTitle.emplace(std::move(key), GetCount() - 1);
        }
    } catch (const std::bad_alloc&) {
        // The lookup could not grow: the records read so far are the list.
    }
    return 1;
}
