/*
 * Reads the RSS download filter list by handing a field table to ParseRecords. Each "RSS_Job"
 * element fills one record: numbers go through BitsFromText, the episode flag through
 * BoolFromText, and the rest are stored as UTF-16 text.
 */
#include "TrevloServer/Xml/RSSJobListXml.h"

int RSSJobListXml::Parse(const XmlBody& body)
{
    using R = tagRSSJobInfo;
    // Each entry pairs an element name with the code that stores its text into the matching field
    // of the record being filled.
    static constexpr XmlField<R> kFields[] = {
        {"ID", [](const char* t, R& r) { r.ID = BitsFromText(t); }},
        {"Name", [](const char* t, R& r) { StoreText(t, r.Name); }},
        {"Filter", [](const char* t, R& r) { StoreText(t, r.Filter); }},
        {"Exclusion_Filter", [](const char* t, R& r) { StoreText(t, r.Exclusion_Filter); }},
        {"URL_Applied", [](const char* t, R& r) { StoreText(t, r.URL_Applied); }},
        {"Quality", [](const char* t, R& r) { r.Quality = BitsFromText(t); }},
        {"Interval", [](const char* t, R& r) { r.Interval = BitsFromText(t); }},
        {"Last_Check", [](const char* t, R& r) { StoreText(t, r.Last_Check); }},
        {"Enable_Episode", [](const char* t, R& r) { r.Enable_Episode = BoolFromText(t); }},
        {"Episode", [](const char* t, R& r) { StoreText(t, r.Episode); }},
    };
    return ParseRecords(body, "RSS_Job_List", "RSS_Job", ReadItems::OnSuccess, kFields);
}
