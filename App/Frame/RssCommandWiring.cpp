/*
 * Connects the RSS feed commands to their widgets. RssDialogs shows the add, edit and manager
 * dialogs, each owned by the frame, and reads the selected feed items from the task list the core
 * shows. RegisterRssCommands hands that class and CRssCommands to RegisterCommandRows, which
 * installs the router's handlers.
 */
#include "App/Frame/RssCommandWiring.h"

#include "App/Core/Frame/RssCommands.h"
#include "App/Core/TaskList/JobListModel.h"
#include "App/Core/TaskList/JobRowData.h"
#include "App/Dialogs/RssDialogs.h"
#include "App/Frame/CommandWiring.h"
#include "App/Frame/MainFrame.h"
#include "App/Toolkit/ModalDialogs.h"
#include "Common/Server.h"

#include <memory>

namespace {

class RssDialogs final : public IRssDialogs {
public:
    explicit RssDialogs(CMainFrame& frame) : m_Frame(frame) {}

    bool RunAddFeed(wxString& url, wxString& label, const LabelCheck& labelFree) override
    {
        CCreateRSSDownloadDlg dialog(&m_Frame, labelFree);
        // When either the url or the label is non-empty, both fill the dialog's fields; when both
        // are empty, the dialog keeps its own blank fields.
        if (!url.empty() || !label.empty())
            dialog.SetTyped(url, label);
        // On cancel, url and label keep the caller's values and false comes back; they are
        // overwritten only on OK.
        if (RunModalDialog(dialog) != wxID_OK)
            return false;
        url = dialog.GetUrl();
        label = dialog.GetLabel();
        return true;
    }
    bool RunEditFeed(const wxString& url, wxString& label, const LabelCheck& labelFree) override
    {
        return RunEditRSSDownloadDlg(&m_Frame, url, label, labelFree);
    }
    void RunManager(const wxString& host, int port, const wxArrayString& feedNames, CServer& server,
                    IRssFilterRequests& requests) override
    {
        CRSSDownloadManagerDlg dialog(&m_Frame, host, port, &requests);
        dialog.SetFeedNames(feedNames);
        dialog.SetFilters(server.m_RSSDownloaderInfoArray);
        dialog.CreateControls();
        RunModalDialog(dialog);
    }

    std::vector<FeedItemRow> SelectedFeedItems() override
    {
        std::vector<FeedItemRow> rows;
        // With no shown task list, the result is an empty vector.
        CJobListModel* list = m_Frame.Core().GetShownTaskList();
        if (!list)
            return rows;
        // Null entries and rows of any kind other than Rss are skipped. The static cast below
        // relies on Kind() reporting Rss, and the item's id is narrowed to uint32_t.
        for (const CJobBaseData* data : list->GetSelectedRowData())
            if (data && data->Kind() == JobRowKind::Rss) {
                const auto* item = static_cast<const CRSSJobData*>(data);
                rows.push_back(
                    {item->strTitle, item->strEnclosureUrl, static_cast<uint32_t>(item->nId)});
            }
        return rows;
    }

private:
    CMainFrame& m_Frame;
};

} // namespace

void RegisterRssCommands(CMainFrame& frame)
{
    RegisterCommandRows<RssDialogs, CRssCommands>(frame, GuiHandler::Rss);
}
