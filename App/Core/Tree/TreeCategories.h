#pragma once
// The categories each generation's NAS shows below its item in the server tree, and the texts of
// the tree's items.
#include "App/Core/Tree/SvrTreeModel.h"
#include "App/Core/Tree/TreeItem.h"

#include <wx/string.h>

#include <cstdint>

// One category item: its text (with the count the NAS's copy holds), its category id and icon.
struct CategoryDef {
    int stringId;
    uint32_t CServer::*count;
    int category;
    int icon;
};

// The lists of the generations before 2.0, the BitTorrent lists of 2.0, the task lists of 3.0.
extern const CategoryDef kOldCategories[3];
extern const CategoryDef kV2BTCategories[5];
extern const CategoryDef kV3TaskCategories[6];

// The text of string `stringId` with the count in it.
wxString CountedText(int stringId, uint32_t count);
// The text of a server item before its "[" (empty when there is none or it comes first).
wxString NameOfItemText(const wxString& text);
// A feed item's text: its name and how many items it holds.
wxString FeedItemText(const tagRSSUser_Title& feed);
// What a server item shows of its NAS.
wxString DisplayName(const CServer& server);
