#pragma once
// The texts of the task detail view: the BitTorrent detail of a task built from the server
// tree's copy of its NAS, and the HTTP/FTP page's texts of a "3.0" HTTP or FTP task.
#include "App/Core/TaskList/JobRowData.h"

#include <wx/string.h>

#include <array>
#include <utility>
#include <vector>

class CBTFileInfoArray;
class CServer;

// The detail of task `taskId` from the NAS's list of all tasks (the last BitTorrent task of that
// id) with the file names of its file lists; for -1 a detail whose texts are all "--". While
// the copy holds none of the task's files the Files tab says `files`: listed (the task has none),
// loading, or failed.
CBTJobDetail BuildBTJobDetail(const CServer& server, int taskId,
                              DetailFiles files = DetailFiles::Listed);
// The rows of the Files tab, each its number and its file's name: the task's files, or while they
// are not known one row that says they are loading, or that they could not be read.
std::vector<std::pair<wxString, wxString>> FilesTabRows(const CBTJobDetail* detail);
// The NAS's file list of task `taskId` (the first of that id); null when it has none.
const CBTFileInfoArray* FindBTFileList(const CServer& server, int taskId);
// The name of task `taskId` in the NAS's list of all tasks; empty when it is not there.
wxString BTTaskName(const CServer& server, int taskId);
// The first HTTP or FTP task of that id in the NAS's list of all tasks; null for -1 or none.
const CompactBTTask* FindHttpTask(const CServer& server, int taskId);

// The General page's values in the page's order: elapsed, downloaded, download rate, seeds,
// start time, uploaded, upload rate, peers, share ratio, save as, torrent size, created on,
// hash, comment.
std::array<wxString, 14> GeneralPageTexts(const CBTJobDetail* detail);
// The HTTP/FTP page's values in the page's order: status, downloaded, download speed, progress,
// start time, time left, finish time, paused, file name, size, type, move-to folder.
std::array<wxString, 12> HttpPageTexts(const CompactBTTask* task);
