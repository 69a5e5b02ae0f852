/*
 * Holds the tables the server tree walks to build each NAS's category items, plus small helpers
 * for item texts. Each table row pairs a string id with a pointer to the CServer counter shown in
 * its text, a category id and an icon, so one loop can build the items of any generation by
 * reading `server.*count`.
 */
#include "App/Core/Tree/TreeCategories.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/TextHelpers.h"

wxString CountedText(int stringId, uint32_t count)
{
    // The count is passed to the format as an int.
    return wxString::Format(GuiString(stringId), static_cast<int>(count));
}

// One counter per list. The pause row uses the same TRVCAT_PAUSED id as the 3.0 paused row.
const CategoryDef kOldCategories[] = {
    {IDS_CAT_RUN_LIST, &CServer::m_dwRunCount, TRVCAT_RUN, ICON_RUN_LIST},
    {IDS_CAT_PAUSE_LIST, &CServer::m_dwPauseCount, TRVCAT_PAUSED, ICON_PAUSE_LIST},
    {IDS_CAT_FINISH_LIST, &CServer::m_dwFinishCount, TRVCAT_FINISHED, ICON_FINISH_LIST},
};

// Same counters and category ids as the 3.0 table without its paused row; only the icons differ.
const CategoryDef kV2BTCategories[] = {
    {IDS_CAT_ALL, &CServer::m_dwBTAllCount, TRVCAT_ALL, ICON_V2_ALL},
    {IDS_CAT_DOWNLOADING, &CServer::m_dwDownloadingCount, TRVCAT_DOWNLOADING, ICON_V2_DOWNLOADING},
    {IDS_CAT_COMPLETED, &CServer::m_dwCompletedCount, TRVCAT_COMPLETED, ICON_V2_COMPLETED},
    {IDS_CAT_ACTIVE, &CServer::m_dwActiveCount, TRVCAT_ACTIVE, ICON_V2_ACTIVE},
    {IDS_CAT_INACTIVE, &CServer::m_dwInactiveCount, TRVCAT_INACTIVE, ICON_V2_INACTIVE},
};

const CategoryDef kV3TaskCategories[] = {
    {IDS_CAT_ALL, &CServer::m_dwBTAllCount, TRVCAT_ALL, ICON_V3_ALL},
    {IDS_CAT_DOWNLOADING, &CServer::m_dwDownloadingCount, TRVCAT_DOWNLOADING, ICON_V3_DOWNLOADING},
    {IDS_CAT_PAUSED, &CServer::m_dwPausedCount, TRVCAT_PAUSED, ICON_V3_PAUSED},
    {IDS_CAT_COMPLETED, &CServer::m_dwCompletedCount, TRVCAT_COMPLETED, ICON_V3_COMPLETED},
    {IDS_CAT_ACTIVE, &CServer::m_dwActiveCount, TRVCAT_ACTIVE, ICON_V3_ACTIVE},
    {IDS_CAT_INACTIVE, &CServer::m_dwInactiveCount, TRVCAT_INACTIVE, ICON_V3_INACTIVE},
};

// The text of a server item before its "[" (empty when there is none or it comes first).
wxString NameOfItemText(const wxString& text)
{
    // For "Box[host:8080]" the result is "Box"; a text starting with "[" gives an empty name, the
    // same as one with no "[".
    const size_t open = text.find('[');
    if (open == wxString::npos || open == 0)
        return wxString();
    return text.Left(open);
}

wxString FeedItemText(const tagRSSUser_Title& feed)
{
    // For example "News (4)": the title, then how many of its items are filled.
    return wxString::Format("%s (%d)", GetRecordText(feed.User_Title),
                            static_cast<int>(feed.FilledItemCount()));
}

// Wraps the out-parameter getter so callers can use the name inline.
wxString DisplayName(const CServer& server)
{
    wxString name;
    server.GetDisplayName(name);
    return name;
}
