#pragma once
// The generation 2.0 list of HTTP and FTP tasks ("GM_Get_List.cgi" with "type=http_ftp"): one
// tagHttpTaskInfo per "Task" element, each field filled from the element of its name.
#include "Common/TaskRecords.h"
#include "TrevloServer/Xml/TaskListXml.h"

class HttpTaskListXml : public TaskListXml<tagHttpTaskInfo> {
public:
    HttpTaskListXml() = default;

protected:
    const Field* TaskFields(size_t* count) const override;
};
