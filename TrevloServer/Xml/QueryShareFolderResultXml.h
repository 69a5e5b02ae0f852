#pragma once
// The share-folder list of generations 0.0 to 2.0 ("cfg.cgi?type=getsharelist"): one "Volume"
// element under the root per share folder, its "Name" the folder's name. Unlike the other
// replies, the head counts as success unless "Result" says exactly "failure" (a reply without
// "Result" lists its volumes too).
//
// Bounds: a reply gives at most kDefaultRecordLimit volumes (further ones are dropped); names
// are cut to their field on character boundaries.
#include "Common/IpcReplyShape.h"
#include "TrevloServer/Xml/ItemListXml.h"

#include <cstddef>

// One share folder of the reply.
struct tagShareVolume {
    char16_t Name[256];
};
static_assert(sizeof(tagShareVolume) == 512);

class QueryShareFolderResultXml : public ItemListXml<tagShareVolume, 128> {
public:
    // As many as the share folder reply carries.
    static constexpr size_t kDefaultRecordLimit = kMaxShareFolders;

    QueryShareFolderResultXml() : ItemListXml(kDefaultRecordLimit) {}

    // Root "Gathermill" with "Version" as a number; the volumes are read unless "Result" said
    // "failure". 1 for a readable reply, -1 for an unreadable one; the volumes of an earlier
    // reply are gone either way.
    int Parse(const XmlBody& body) override;

    // The name of the volume at the index; empty outside the list.
    wxString VolumeName(int index) const;
};
