#pragma once
// The generation 2.0 RSS download filter list ("GM_RSS_Job.cgi?todo=get_job_list"): one
// "RSS_Job" element under "RSS_Job_List" per filter, each read into a zero-filled tagRSSJobInfo in
// document order.
//
// Bounds: a reply gives at most kDefaultRecordLimit filters (further ones are only counted, so the
// node can refuse a list it cannot hold whole). Texts are cut to their fields on character
// boundaries and always terminated; numbers that are missing, empty or not numbers read as 0.
#include "Common/IpcReplyShape.h"
#include "Common/TaskRecords.h"
#include "TrevloServer/Xml/ItemListXml.h"

class RSSJobListXml : public ItemListXml<tagRSSJobInfo> {
public:
    // Far more filters than a NAS keeps, and as many as the filter list reply carries; 1024
    // records are under 7 MB.
    static constexpr size_t kDefaultRecordLimit = kMaxRssJobRecords;

    RSSJobListXml() : ItemListXml(kDefaultRecordLimit) {}

    // Root "Gathermill" with the common head; the filters are read only when "Result" said
    // success. 1 for a readable reply (whatever its Result), -1 for an unreadable one; the
    // records of an earlier reply are gone either way.
    int Parse(const XmlBody& body) override;
};
