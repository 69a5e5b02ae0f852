#pragma once
// The generation 2.0 details of one torrent task ("GM_Task_Option.cgi?todo=get_info_data"): the
// texts under "Info_Data", each element filling the detail field of its name. The block has the
// layout of the node cache's detail block, so the node copies it whole.
#include "Common/TaskRecords.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <cstdint>

class TaskDetailXml : public VkXmlParserBase {
public:
    TaskDetailXml() = default;

    // Root "Gathermill" with "Version" as a number; the details are read only when "Result" said
    // success. A missing element leaves its field as it was (empty after construction). 1 for a
    // readable reply (whatever its Result), -1 for an unreadable one.
    int Parse(const XmlBody& body) override;

    wxString ErrmsgText() const;

    float Version = 0.0f;
    int32_t Result = 0; // 0 before a reply was read, 1 success, -1 failure
    int32_t Errcode = 0;
    tagBTTaskDetail Detail{};
    char16_t Errmsg[256] = {};
};
