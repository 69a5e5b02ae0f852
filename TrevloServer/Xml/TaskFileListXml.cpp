/*
 * Reads a torrent's file list through ParseRecords, one tagFileInfo per "File". Index keeps the
 * bits of a signed number, and Checked is on for "1" or "true".
 */
#include "TrevloServer/Xml/TaskFileListXml.h"

int TaskFileListXml::Parse(const XmlBody& body)
{
    using R = tagFileInfo;
    static constexpr XmlField<R> kFields[] = {
        {"Checked", [](const char* t, R& r) { r.Checked = BoolFromText(t); }},
        {"Index", [](const char* t, R& r) { r.Index = static_cast<uint32_t>(LeadingInt32(t)); }},
        {"Path", [](const char* t, R& r) { StoreText(t, r.Path); }},
    };
    return ParseRecords(body, "File_List", "File", ReadItems::UnlessFailed, kFields);
}
