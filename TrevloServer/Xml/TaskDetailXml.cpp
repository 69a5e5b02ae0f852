/*
 * Reads one torrent task's detail reply into a scratch copy of this object and takes the result
 * back only after the whole body was read, so an unreadable reply leaves this object as it was.
 * The head goes through kReplyHeadFields and TakeReplyHead. Each detail element is stored as text
 * with StoreText into the field of its name.
 */
#include "TrevloServer/Xml/TaskDetailXml.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <iterator>

int TaskDetailXml::Parse(const XmlBody& body)
{
    using D = tagBTTaskDetail;
    static constexpr XmlField<D> kFields[] = {
        {"Creation_Date", [](const char* t, D& d) { StoreText(t, d.Creation_Date); }},
        {"Name", [](const char* t, D& d) { StoreText(t, d.Name); }},
        {"Comment", [](const char* t, D& d) { StoreText(t, d.Comment); }},
        {"Creator", [](const char* t, D& d) { StoreText(t, d.Creator); }},
        {"Piece_Length", [](const char* t, D& d) { StoreText(t, d.Piece_Length); }},
        {"Num_Pieces", [](const char* t, D& d) { StoreText(t, d.Num_Pieces); }},
        {"Infohash", [](const char* t, D& d) { StoreText(t, d.Infohash); }},
        {"Trackers", [](const char* t, D& d) { StoreText(t, d.Trackers); }},
        {"Error", [](const char* t, D& d) { StoreText(t, d.Error); }},
        {"Next_Announce", [](const char* t, D& d) { StoreText(t, d.Next_Announce); }},
        {"Active_Time", [](const char* t, D& d) { StoreText(t, d.Active_Time); }},
        {"Seeding_Time", [](const char* t, D& d) { StoreText(t, d.Seeding_Time); }},
        {"movefilefolder", [](const char* t, D& d) { StoreText(t, d.movefilefolder); }},
        {"dl_folder", [](const char* t, D& d) { StoreText(t, d.dl_folder); }},
    };
    // Read into a copy, taken whole once the reply was read: the details only when the head
    // let them be read.
    struct Root : XmlFieldScope<TaskDetailXml> {
        XmlFieldScope<D> info;
        XmlFirstOfName first;
        Root(TaskDetailXml& read)
            : XmlFieldScope(kReplyHeadFields<TaskDetailXml>, &read), info(kFields, &read.Detail)
        {
        }
        XmlScope* Enter(std::string_view name) override
        {
            // Only the first "Info_Data" is read; any later one gets no scope and is skipped.
            return name == "Info_Data" && first.First(0) ? &info : nullptr;
        }
    };
    // A copy of this object, so that an element missing from the reply keeps the detail value
    // already held.
    TaskDetailXml read(*this);
    // Starts as failure, so a reply without a "Result" element does not count as success.
    read.Result = -1;
    Root root(read);
    if (!XmlReplyReader::Read(body, "Gathermill", root))
        return -1;
    TakeReplyHead(*this, read, true);
    if (Result != -1)
        Detail = read.Detail;
    return 1;
}

wxString TaskDetailXml::ErrmsgText() const { return trevlo::FromUtf16(Errmsg, std::size(Errmsg)); }
