#pragma once
// The generation 2.0 lists of BitTorrent tasks ("GM_Get_List.cgi" with "type=bt"): one
// tagBTTaskInfo per "Task" element, numbered by its position in the reply, each field filled
// from the element of its name. The fields only generation 3.0 reports stay zero.
#include "Common/TaskRecords.h"
#include "TrevloServer/Xml/TaskListXml.h"

class BTTaskListXml : public TaskListXml<tagBTTaskInfo> {
public:
    BTTaskListXml() = default;

protected:
    const Field* TaskFields(size_t* count) const override;
    void BeginTask(tagBTTaskInfo& record, uint32_t position) override { record.nIndex = position; }
};
