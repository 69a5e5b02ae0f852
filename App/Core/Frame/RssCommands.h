#pragma once
// The frame's RSS feed commands for the NAS selected in the tree (generations 2.0 and 3.0 only):
// add a feed, open the RSS download manager, update, rename and delete the selected feed, and
// download the selected feed items.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Session/SendCmdInfo.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CServer;
struct tagRSSUser_Title;

// One selected feed item of the task list.
struct FeedItemRow {
    wxString strTitle;
    wxString strEnclosureUrl;
    uint32_t nId = 0;
};

// The widgets the commands open, and the feed items selected in the visible task list.
class IRssDialogs {
public:
    virtual ~IRssDialogs() = default;
    // Whether a label may be used; when not, the user has been told why.
    using LabelCheck = std::function<bool(const wxString& label)>;
    // The add-feed dialog; false when cancelled. Its OK asks `labelFree`, and a label refused
    // keeps the dialog open with what was typed.
    virtual bool RunAddFeed(wxString& url, wxString& label, const LabelCheck& labelFree) = 0;
    // The edit-feed dialog for a feed; false when cancelled. OK asks `labelFree` as above.
    virtual bool RunEditFeed(const wxString& url, wxString& label, const LabelCheck& labelFree) = 0;
    // The RSS download manager, applying its changes through `requests`.
    virtual void RunManager(const wxString& host, int port, const wxArrayString& feedNames,
                            CServer& server, IRssFilterRequests& requests) = 0;
    // The feed items selected in the visible task list, first selected first.
    virtual std::vector<FeedItemRow> SelectedFeedItems() = 0;
};

class CRssCommands final : public IRssFilterRequests {
public:
    CRssCommands(const FrameParts& parts, IDialogs& dialogs, IRssDialogs& rssDialogs)
        : m_Parts(parts), m_Dialogs(dialogs), m_RssDialogs(rssDialogs)
    {
    }
    void AddFeed();    // 186
    void Manager();    // 255
    void UpdateFeed(); // 256, 196
    void EditFeed();   // 257
    void DeleteFeed(); // 258
    // 32790, 197: the selected items of the visible list, first selected first.
    void DownloadItems(const std::vector<FeedItemRow>& selected);
    // The same for the items the widgets say are selected.
    void DownloadSelectedItems();

    // Runs a command whose row (GuiCommands.h) names these commands its handler, by either of
    // its ids; false for any other id.
    bool Run(int id);

    // The RSS download manager's filter changes, started in one queue run (with a reload of the
    // filters after Apply, or when a change failed); `done` hears, from the loop, which changes
    // the NAS did not take.
    static void ApplyFilters(const FrameParts& parts, const RssFiltersRequest& request,
                             FiltersDone done);
    // IRssFilterRequests over the frame's parts, for the manager it opens.
    void ApplyRssFilters(const RssFiltersRequest& request, FiltersDone done) override
    {
        ApplyFilters(m_Parts, request, std::move(done));
    }

    // True when no feed of the NAS but `skip` has this label (compared as the NAS compares them,
    // letter case included); false for an empty label or no NAS.
    static bool IsFeedNameUnique(const wxString& name, const CServer* server,
                                 const tagRSSUser_Title* skip);

    // "title - URL" per feed of the NAS, in order.
    static wxArrayString FeedNamesOf(const CServer& server);

private:
    // The selected NAS when it is of generation 2.0 or 3.0.
    CServer* SelectedNewServer();
    tagRSSUser_Title* SelectedFeed(CServer& server);
    // A feed chosen before a question or a dialog, kept by what the NAS knows it by.
    struct ChosenFeed {
        ChosenNas nas;
        wxString label;
        wxString url;
    };
    std::optional<ChosenFeed> ChooseFeed();
    // The chosen feed as its NAS holds it now (`server` set to that NAS); null, the user told
    // why, when the NAS or the feed has gone.
    const tagRSSUser_Title* FindChosenFeed(const ChosenFeed& feed, int commandText,
                                           CServer*& server);
    // Starts the requests on the command road (and, with `refresh`, a refresh of the NAS after
    // them), busy until they have ended; then `then` hears false when one of them never went out
    // (the user was told, naming `commandText`): what was given comes back. One that went may
    // have been carried out.
    void StartQueued(const CServer& server, std::vector<SendCmd_Info> requests, bool refresh,
                     int commandText, std::function<void(bool)> then);
    void StartWithRefresh(const CServer& server, SendCmd_Info request, int commandText,
                          std::function<void(bool)> then);
    // What the user typed into a feed's dialog, kept by the command until it was sent.
    struct TypedFeed {
        ChosenNas chosen;
        wxString url;
        wxString label;
    };
    // The manager's reload after its changes: the NAS's feeds and the changes it did not take.
    static void Reloaded(const FrameParts& parts, const RssFiltersRequest& request,
                         const RssFiltersOutcome& outcome);
    // The feed dialogs, again after a command that sent nothing.
    void AskFeedToAdd(const std::shared_ptr<TypedFeed>& typed);
    void AskFeedEdit(const ChosenFeed& chosen, const std::shared_ptr<TypedFeed>& typed);
    // False, after saying so, when another feed of the NAS has the label (or it is empty).
    bool LabelIsFree(const wxString& label, const CServer* server, const tagRSSUser_Title* skip);

    const FrameParts m_Parts;
    IDialogs& m_Dialogs;
    IRssDialogs& m_RssDialogs;
};
