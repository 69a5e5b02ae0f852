#pragma once
// The generation 2.0 feed list ("GM_RSS_Option.cgi?todo=get_feed"): one "RSS" element under
// "RSS_List" per feed item, each naming the user title it belongs to. The items are grouped into
// one tagRSSUser_Title per title (compared exactly), in the order the titles first appear; a
// record's URL and keyword come from the first item of its title.
//
// Bounds: a record holds kRSSMaxItems items and further items of its title are dropped; a reply
// gives at most kDefaultRecordLimit titles (each record is over a megabyte) and further titles
// are dropped with their items. Texts are cut to their fields on character boundaries.
#include "Common/TaskRecords.h"
#include "TrevloServer/Xml/ItemListXml.h"

class RSSListXml : public ItemListXml<tagRSSUser_Title> {
public:
    static constexpr size_t kDefaultRecordLimit = 256;

    RSSListXml() : ItemListXml(kDefaultRecordLimit) {}

    // Root "Gathermill" with "Version" as a number; the feeds are read only when "Result" said
    // success. 1 for a readable reply (whatever its Result), -1 for an unreadable one; the
    // records of an earlier reply are gone either way.
    int Parse(const XmlBody& body) override;

private:
    static void AddItem(const tagRSSFeedItem& item, tagRSSUser_Title& record);
};
