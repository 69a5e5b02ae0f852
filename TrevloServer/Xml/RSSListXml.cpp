#include "TrevloServer/Xml/RSSListXml.h"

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

// One "RSS" element as read: its title, its feed's URL and keyword, and its item.
struct RssEntry {
    char16_t title[sizeof(tagRSSUser_Title::User_Title) / sizeof(char16_t)];
    char16_t url[sizeof(tagRSSUser_Title::URL) / sizeof(char16_t)];
    char16_t keyword[sizeof(tagRSSUser_Title::Keyword) / sizeof(char16_t)];
    tagRSSFeedItem item;
};

// An absent or empty element leaves the value 0; the bits of a negative number are kept, so an
// id goes back to the NAS as the number it sent.
uint32_t Bits(const char* text)
{
    return static_cast<uint32_t>(VkXmlParserBase::LeadingInt32(text));
}

constexpr XmlField<RssEntry> kEntryFields[] = {
    {"User_Title", [](const char* t, RssEntry& e) { VkXmlParserBase::StoreText(t, e.title); }},
    {"URL", [](const char* t, RssEntry& e) { VkXmlParserBase::StoreText(t, e.url); }},
    {"Keyword", [](const char* t, RssEntry& e) { VkXmlParserBase::StoreText(t, e.keyword); }},
    {"ID", [](const char* t, RssEntry& e) { e.item.ID = Bits(t); }},
    {"Title", [](const char* t, RssEntry& e) { VkXmlParserBase::StoreText(t, e.item.Title); }},
    {"Enclosure_URL",
     [](const char* t, RssEntry& e) { VkXmlParserBase::StoreText(t, e.item.Enclosure_URL); }},
    {"Downloaded", [](const char* t, RssEntry& e) { e.item.Downloaded = Bits(t); }},
};

} // namespace

void RSSListXml::AddItem(const tagRSSFeedItem& item, tagRSSUser_Title& record)
{
    if (record.nItemCount >= kRSSMaxItems)
        return;
    record.Items[record.nItemCount] = item;
    ++record.nItemCount;
}

int RSSListXml::Parse(const XmlBody& body)
{
    // Titles are looked up by their text as the record keeps it (cut to the field), so two
    // titles that differ only past the field's end share one record.
    struct Entries : XmlFieldScope<RssEntry> {
        RSSListXml& reply;
        RssEntry entry{};
        std::unordered_map<std::u16string, int> byTitle;
        bool full = false;
        explicit Entries(RSSListXml& r) : XmlFieldScope(kEntryFields, nullptr), reply(r) {}
        void Begin()
        {
            entry = RssEntry{};
            Bind(&entry);
        }
        void Leave() override
        {
            if (full)
                return;
            try {
                std::u16string key = FieldText(entry.title, std::size(entry.title));
                const auto found = byTitle.find(key);
                if (found != byTitle.end()) {
                    AddItem(entry.item, *reply.MutableAt(found->second));
                    return;
                }
                if (reply.AtRecordLimit())
                    return; // items of titles already read may still follow
                tagRSSUser_Title* record = reply.AppendRecord();
                if (!record) {
                    full = true; // out of memory: what was read so far is the list
                    return;
                }
                std::copy(std::begin(entry.title), std::end(entry.title),
                          std::begin(record->User_Title));
                std::copy(std::begin(entry.url), std::end(entry.url), std::begin(record->URL));
                std::copy(std::begin(entry.keyword), std::end(entry.keyword),
                          std::begin(record->Keyword));
                AddItem(entry.item, *record);
                byTitle.emplace(std::move(key), reply.GetCount() - 1);
            } catch (const std::bad_alloc&) {
                full = true; // the lookup could not grow: the records read so far are the list
            }
        }
    } entries(*this);
    struct List : XmlScope {
        Entries& entries;
        explicit List(Entries& e) : entries(e) {}
        XmlScope* Enter(std::string_view name) override
        {
            if (name != "RSS")
                return nullptr;
            entries.Begin();
            return &entries;
        }
    } list(entries);
    struct Root : XmlFieldScope<ItemListXml> {
        List& list;
        XmlFirstOfName first;
        Root(RSSListXml& r, List& l) : XmlFieldScope(kHeadFields, &r), list(l) {}
        XmlScope* Enter(std::string_view name) override
        {
            return name == "RSS_List" && first.First(0) ? &list : nullptr;
        }
    } root(*this, list);
    BeginParse();
    if (!XmlReplyReader::Read(body, "Gathermill", root)) {
        ResetItemList();
        return -1;
    }
    if (Result != 1)
        DropRecords();
    return 1;
}
