/*
 * Supplies the per-field setters that TaskListXml applies to the children of each Task element,
 * and numbers each record by its position in the reply.
 */
#include "TrevloServer/Xml/BTTaskListXml.h"

#include <iterator>

// The table is a function-local static constexpr array, so the returned pointer stays valid after
// the call and all list objects share one table. count receives its length, 21 entries.
const BTTaskListXml::Field* BTTaskListXml::TaskFields(size_t* count) const
{
    using R = tagBTTaskInfo;
    // In the order a NAS sends them.
    static constexpr Field kFields[] = {
        {"ID", [](const char* t, R& r) { StoreUInt32(t, r.ID); }},
        {"Name", [](const char* t, R& r) { StoreText(t, r.Name); }},
        {"Current_Tracker", [](const char* t, R& r) { StoreText(t, r.Current_Tracker); }},
        {"Status", [](const char* t, R& r) { r.Status = LeadingInt32(t); }},
        {"Size", [](const char* t, R& r) { StoreUInt64(t, r.Size); }},
        {"Total_Wanted_Done", [](const char* t, R& r) { StoreUInt64(t, r.Total_Wanted_Done); }},
        {"Total_Wanted", [](const char* t, R& r) { StoreUInt64(t, r.Total_Wanted); }},
        {"Progress", [](const char* t, R& r) { r.Progress = LeadingInt32(t); }},
        {"All_Time_Download", [](const char* t, R& r) { StoreUInt64(t, r.All_Time_Download); }},
        {"All_Time_Upload", [](const char* t, R& r) { StoreUInt64(t, r.All_Time_Upload); }},
        {"DL_Rate", [](const char* t, R& r) { r.DL_Rate = LeadingInt32(t); }},
        {"UL_Rate", [](const char* t, R& r) { r.UL_Rate = LeadingInt32(t); }},
        {"Seed", [](const char* t, R& r) { r.Seed = LeadingInt32(t); }},
        {"Peer", [](const char* t, R& r) { r.Peer = LeadingInt32(t); }},
        {"Announce_Interval", [](const char* t, R& r) { r.Announce_Interval = LeadingInt32(t); }},
        {"Start_Time", [](const char* t, R& r) { StoreText(t, r.Start_Time); }},
        {"Finish_Time", [](const char* t, R& r) { StoreText(t, r.Finish_Time); }},
        {"Rating", [](const char* t, R& r) { r.Rating = LeadingFloat(t); }},
        {"Time_Left", [](const char* t, R& r) { StoreText(t, r.Time_Left); }},
        {"Is_Paused", [](const char* t, R& r) { r.Is_Paused = BoolFromText(t); }},
        {"Label", [](const char* t, R& r) { r.Label = LeadingInt32(t); }},
    };
    *count = std::size(kFields);
    return kFields;
}
