/*
 * Builds the texts of a task's detail pages from the server's m_TaskInfoArray. Tasks are found by
 * ID with a linear scan of the BT_LIST_ALL list, where HTTP and FTP tasks sit beside BitTorrent
 * ones. BuildBTJobDetail formats a BitTorrent task and collects its files, which the general and
 * files pages then lay out. The HTTP page reads its task directly, and the remaining lookups fetch
 * a single file list or name.
 */
#include "App/Core/TaskList/JobDetail.h"

#include "App/Core/Base/GuiStrings.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"

namespace {

// Zero is formatted with ByteSize arguments (0, 0, 1) instead of (value, 1, 2).
wxString Amount(uint64_t value) { return value > 0 ? ByteSize(value, 1, 2) : ByteSize(0, 0, 1); }

bool IsHttpTask(const CompactBTTask& task)
{
    return task.type == TASK_TYPE_HTTP || task.type == TASK_TYPE_FTP;
}

} // namespace

CBTJobDetail BuildBTJobDetail(const CServer& server, int taskId, DetailFiles files)
{
    CBTJobDetail detail;
    const wxString dash = wxS("--");
    // Task -1 fills every text with "--" and leaves the files empty.
    if (taskId == -1) {
        for (wxString* text :
             {&detail.strElapsed, &detail.strStartTime, &detail.strDownloaded, &detail.strUploaded,
              &detail.strDownloadRate, &detail.strUploadRate, &detail.strSeeds, &detail.strPeers,
              &detail.strShareRatio, &detail.strSaveAs, &detail.strTorrentSize,
              &detail.strCreatedOn, &detail.strHash, &detail.strComment})
            *text = dash;
        return detail;
    }
    const CTaskInfoArray& tasks = server.m_TaskInfoArray;
    const CompactBTTask* found = nullptr;
    // The scan does not stop at a match, so with a repeated ID the last BitTorrent task wins.
    for (int i = 0; i < tasks.GetBTTaskCount(BT_LIST_ALL); ++i) {
        const CompactBTTask* t = tasks.GetBTTask(i, BT_LIST_ALL);
        if (t && static_cast<int>(t->ID) == taskId && !IsHttpTask(*t))
            found = t;
    }
    // Unlike task -1, an unknown ID leaves the texts empty rather than "--".
    if (!found)
        return detail; // no such task: the pages are emptied
    const CompactBTTask& t = *found;
    detail.nTaskId = taskId;
    FormatDuration(GetRecordText(t.Detail.Active_Time), detail.strElapsed);
    detail.strStartTime = GetRecordText(t.Start_Time);
    detail.strDownloaded = Amount(t.Total_Wanted_Done);
    detail.strUploaded = Amount(t.All_Time_Upload);
    detail.strDownloadRate = RateText(t.DL_Rate);
    detail.strUploadRate = RateText(t.UL_Rate);
    detail.strSeeds = wxString::Format(wxS("%d"), t.Seed);
    detail.strPeers = wxString::Format(wxS("%d"), t.Peer);
    // Example: a Rating of 1.5 is passed to FormatFixed2 as 150.0.
    detail.strShareRatio = FormatFixed2(static_cast<double>(t.Rating) * 100.0);
    const wxString folder = GetRecordText(t.Detail.dl_folder);
    const wxString name = GetRecordText(t.Detail.Name);
    // Example: folder "/share/dl" and name "a.iso" give "/share/dl/a.iso"; an empty name gives
    // "--" whatever the folder.
    detail.strSaveAs = name.empty() ? dash : folder + wxS("/") + name;
    detail.strTorrentSize = ByteSize(t.Size, 1, 2);
    detail.strCreatedOn = DashWhenEmpty(GetRecordText(t.Detail.Creation_Date));
    detail.strHash = DashWhenEmpty(GetRecordText(t.Detail.Infohash));
    detail.strComment = DashWhenEmpty(GetRecordText(t.Detail.Comment));
    // Every file list with this task's ID is appended in order, skipping null entries. Only when
    // none yields a file does eFiles take the caller's value.
    for (int i = 0; i < tasks.GetBTFileListCount(); ++i) {
        const CBTFileInfoArray* list = tasks.GetBTFileList(i);
        if (!list || list->m_nTaskId != taskId)
            continue;
        for (int f = 0; f < list->GetCount(); ++f)
            if (const tagFileInfo* file = list->GetAt(f))
                detail.files.push_back(GetRecordText(file->Path));
    }
    // Every task of the copy comes with a file list, empty until the NAS was asked for the
    // task's files: an empty one says nothing until the detail query that brings them is
    // answered.
    if (detail.files.empty())
        detail.eFiles = files;
    return detail;
}

std::vector<std::pair<wxString, wxString>> FilesTabRows(const CBTJobDetail* detail)
{
    std::vector<std::pair<wxString, wxString>> rows;
    // A null detail gives no rows. A listed one gives numbered rows such as ("1", path), and no
    // row at all when its list is empty.
    if (!detail)
        return rows;
    switch (detail->eFiles) {
    case DetailFiles::Loading:
        rows.emplace_back(wxString(), GuiString(IDS_JOB_FILES_LOADING));
        break;
    case DetailFiles::Failed: rows.emplace_back(wxString(), GuiString(IDS_JOB_FILES_FAILED)); break;
    case DetailFiles::Listed:
        for (size_t i = 0; i < detail->files.size(); ++i)
            rows.emplace_back(wxString::Format(wxS("%zu"), i + 1), detail->files[i]);
        break;
    }
    return rows;
}

const CBTFileInfoArray* FindBTFileList(const CServer& server, int taskId)
{
    // The first list with the ID is returned, unlike BuildBTJobDetail, which gathers them all.
    const CTaskInfoArray& tasks = server.m_TaskInfoArray;
    for (int i = 0; i < tasks.GetBTFileListCount(); ++i) {
        const CBTFileInfoArray* files = tasks.GetBTFileList(i);
        if (files && files->m_nTaskId == taskId)
            return files;
    }
    return nullptr;
}

wxString BTTaskName(const CServer& server, int taskId)
{
    const CTaskInfoArray& tasks = server.m_TaskInfoArray;
    // Any task with the ID counts here, HTTP and FTP ones too; no match gives an empty name.
    for (int i = 0; i < tasks.GetBTTaskCount(BT_LIST_ALL); ++i) {
        const CompactBTTask* t = tasks.GetBTTask(i, BT_LIST_ALL);
        if (t && static_cast<int>(t->ID) == taskId)
            return GetRecordText(t->Name);
    }
    return wxString();
}

const CompactBTTask* FindHttpTask(const CServer& server, int taskId)
{
    // -1 stands for no task and is never searched for.
    if (taskId == -1)
        return nullptr;
    const CTaskInfoArray& tasks = server.m_TaskInfoArray;
    for (int i = 0; i < tasks.GetBTTaskCount(BT_LIST_ALL); ++i) {
        const CompactBTTask* t = tasks.GetBTTask(i, BT_LIST_ALL);
        if (t && static_cast<int>(t->ID) == taskId && IsHttpTask(*t))
            return t;
    }
    return nullptr;
}

std::array<wxString, 14> GeneralPageTexts(const CBTJobDetail* d)
{
    std::array<wxString, 14> texts;
    // Null gives "--" in all 14 cells. Otherwise the cells follow the page's order, not the
    // fields' order in BuildBTJobDetail.
    if (!d) {
        texts.fill(wxS("--"));
        return texts;
    }
    texts = {d->strElapsed,    d->strDownloaded, d->strDownloadRate, d->strSeeds,
             d->strStartTime,  d->strUploaded,   d->strUploadRate,   d->strPeers,
             d->strShareRatio, d->strSaveAs,     d->strTorrentSize,  d->strCreatedOn,
             d->strHash,       d->strComment};
    return texts;
}

std::array<wxString, 12> HttpPageTexts(const CompactBTTask* t)
{
    std::array<wxString, 12> texts;
    if (!t) {
        texts.fill(wxS("--"));
        return texts;
    }
    // Downloaded: whole kilobytes (512 bytes show as 0.00 KB); nothing at all as 0.0 B.
    const uint64_t done = t->Total_Wanted_Done;
    texts[0] = BTStatusText(t->Status, t->Is_Paused != 0, true);
    // Example: 1536 bytes done pass 1 to ByteSize.
    texts[1] = done > 0 ? ByteSize(done / 1024, 1, 2) : ByteSize(0, 0, 1);
    texts[2] = RateText(t->DL_Rate);
    // Example: Progress 42 shows as "42 %".
    texts[3] = wxString::Format(wxS("%d %%"), t->Progress);
    texts[4] = GetRecordText(t->Start_Time);
    texts[5] = GetRecordText(t->Time_Left);
    texts[6] = GetRecordText(t->Finish_Time);
    texts[7] = GuiString(t->Is_Paused ? IDS_JOB_YES : IDS_JOB_NO);
    texts[8] = GetRecordText(t->Name);
    texts[9] = ByteSize(t->Size, 1, 2);
    // The eleventh cell is always empty.
    texts[10] = wxString();
    texts[11] = GetRecordText(t->moveFolder);
    return texts;
}
