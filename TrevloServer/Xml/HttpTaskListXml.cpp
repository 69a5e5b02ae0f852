/*
 * Gives the element table for the HTTP and FTP task records, in which each entry pairs an element
 * name with the store that converts its text into one field.
 */
#include "TrevloServer/Xml/HttpTaskListXml.h"

#include <iterator>

const HttpTaskListXml::Field* HttpTaskListXml::TaskFields(size_t* count) const
{
    using R = tagHttpTaskInfo;
    // The table is static, so the returned pointer stays valid after the call; ID goes through
    // StoreUInt32, Size and Downloaded through StoreUInt64, and the other numbers through
    // LeadingInt32.
    static constexpr Field kFields[] = {
        {"ID", [](const char* t, R& r) { StoreUInt32(t, r.ID); }},
        {"Name", [](const char* t, R& r) { StoreText(t, r.Name); }},
        {"Status", [](const char* t, R& r) { r.Status = LeadingInt32(t); }},
        {"Size", [](const char* t, R& r) { StoreUInt64(t, r.Size); }},
        {"Progress", [](const char* t, R& r) { r.Progress = LeadingInt32(t); }},
        {"Downloaded", [](const char* t, R& r) { StoreUInt64(t, r.Downloaded); }},
        {"DL_Rate", [](const char* t, R& r) { r.DL_Rate = LeadingInt32(t); }},
        {"Start_Time", [](const char* t, R& r) { StoreText(t, r.Start_Time); }},
        {"Finish_Time", [](const char* t, R& r) { StoreText(t, r.Finish_Time); }},
        {"Time_Left", [](const char* t, R& r) { StoreText(t, r.Time_Left); }},
        {"Is_Paused", [](const char* t, R& r) { r.Is_Paused = BoolFromText(t); }},
        {"Type", [](const char* t, R& r) { r.Type = LeadingInt32(t); }},
        {"Move_Folder", [](const char* t, R& r) { StoreText(t, r.Move_Folder); }},
    };
    *count = std::size(kFields);
    // The count comes back through the out parameter, which is written without a check and so must
    // not be null.
    return kFields;
}
