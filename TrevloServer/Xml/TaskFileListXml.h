#pragma once
// The generation 2.0 file list of one torrent task ("GM_Task_Option.cgi?todo=get_file_list"):
// one tagFileInfo per "File" element under "File_List", in the reply's order.
//
// Bounds: a reply gives at most kDefaultRecordLimit files (520 bytes each, so some 34 MB at the
// limit); further "File" elements are not read, so a hostile reply cannot exhaust memory. Paths
// are cut to their field on a character boundary.
#include "Common/IpcReplyShape.h"
#include "Common/TaskRecords.h"
#include "TrevloServer/Xml/ItemListXml.h"

class TaskFileListXml : public ItemListXml<tagFileInfo> {
public:
    // As many as the reply of an added torrent carries.
    static constexpr size_t kDefaultRecordLimit = kMaxTorrentFiles;

    TaskFileListXml() : ItemListXml(kDefaultRecordLimit) {}

    // Root "Gathermill" with "Version" as a number; the files are read only when "Result" said
    // success. 1 for a readable reply (whatever its Result), -1 for an unreadable one; the
    // records of an earlier reply are gone either way.
    int Parse(const XmlBody& body) override;
};
