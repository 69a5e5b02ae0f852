#pragma once
// The task detail view: the lower pane of the 2.0/3.0 list frame. Two sets of tabs in one place,
// one shown: "Files" and "General" for a BitTorrent task, "HTTP/FTP Info" for an HTTP or FTP task
// of a "3.0" NAS. It only displays what the task list hands it.
#include "App/Core/TaskList/JobListModel.h"

#include <wx/panel.h>

#include <array>
#include <utility>
#include <vector>

class CFrameCommandRouter;
class wxDataViewListCtrl;
class wxDataViewEvent;
class wxNotebook;
class wxStaticText;

class CJobTabView final : public wxPanel, public IJobDetailView {
public:
    CJobTabView(wxWindow* parent, CFrameCommandRouter& router);

    // IJobDetailView
    void SetDetailKind(int kind) override;
    void ShowBTDetail(const CBTJobDetail* detail) override;
    void ShowHttpTask(const CompactBTTask& task) override;
    void ClearDetails() override;

private:
    void ShowFiles(const CBTJobDetail* detail);
    // The Files tab holds these rows already.
    bool ShowsRows(const std::vector<std::pair<wxString, wxString>>& rows) const;
    void OnFileActivated(wxDataViewEvent& event);

    CFrameCommandRouter& m_Router;
    wxNotebook* m_pBTTabs = nullptr;
    wxNotebook* m_pHttpTabs = nullptr;
    wxDataViewListCtrl* m_pFiles = nullptr;
    std::array<wxStaticText*, 14> m_General{};
    std::array<wxStaticText*, 12> m_Http{};
    int m_nKind = 0;
    // The Files tab shows the task's files (not that they are loading).
    bool m_bFilesListed = false;
};
