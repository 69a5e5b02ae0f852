#pragma once
// The logic of the generation 3.0 add-task dialog (dialog 282): the links page with its link
// check, the torrent files, the options page (destination, credentials, "Show torrent files"),
// the request it hands to the main frame, and the background fetch of the NAS's share folders
// and site accounts.
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "platform/Event.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CServer;

// The link check of the links page.
struct LinkCheck {
    std::vector<wxString> valid; // trimmed, in the case typed
    int nInvalid = 0;
    // Clear only with no invalid line and 1 to 30 valid ones.
    bool bInvalid = true;
};
inline constexpr int kMaxLinksAtOnce = 30;
// Each line, its blanks around it removed, is a link when it begins with a scheme the 3.0 NAS
// takes and holds no control character (HasControlCharacter), as on every other road a link
// takes.
LinkCheck CheckLinkLines(const wxString& text);

class CAddTaskDlgCore {
public:
    CAddTaskDlgCore() = default;

    // ----- inputs
    // The NAS data given directly (ready at once).
    void SetServer(const wxString& host, int port, const std::vector<wxString>& folders,
                   const std::vector<AccountChoice>& accounts, const wxString& defaultFolder);
    // Takes the NAS data from its record (the fetch's last step, on the GUI thread).
    void TakeServerData(const CServer& server);
    // Appends a non-empty path; the dialog then opens on the options page.
    void AddTorrentPath(const wxString& path);
    // The NAS the dialog adds to, before its data is fetched.
    void SetAddress(const wxString& host, int port)
    {
        m_strHost = host;
        m_nPort = port;
    }
    // The NAS's name as the user knows it (its request names it when the NAS has left).
    void SetNasName(const wxString& name) { m_strNasName = name; }
    void SetReady(bool ready) { m_bReady = ready; }
    bool IsReady() const { return m_bReady; }
    int GetPageState() const { return m_nPageState; }

    // ----- links page
    // Texts of the two count labels and whether the invalid one shows.
    void OnLinksChanged(const wxString& text);
    wxString GetValidCountText() const;
    wxString GetInvalidCountText() const;
    bool ShowsInvalidCount() const { return m_Check.nInvalid > 0; }
    // "Add" on the links page: Continue when the dialog may go to the options page (after
    // waiting for the fetch when not ready), or the message to show.
    DialogOutcome OnAddLinks(const wxString& text);
    // After an add the connection cut short: the links page holds only these (those not sent),
    // and the dialog is back on it, where the links were typed, so that they can be seen and
    // edited before OK again. No links (torrents, which the options page holds) change nothing.
    void KeepLinks(const std::vector<wxString>& links);
    // The links page's text for these links, one a line.
    static wxString LinksText(const std::vector<wxString>& links);
    // "Upload": appends the chosen paths.
    void OnUpload(const std::vector<wxString>& paths);
    // The switch to the options page.
    void ShowOptionsPage() { m_nPageState = 1; }

    // ----- options page
    const std::vector<wxString>& GetFolders() const { return m_Folders; }
    int GetFolderSelection() const { return m_nFolderSel; }
    const std::vector<AccountChoice>& GetAccounts() const { return m_Accounts; }
    int GetAccountSelection() const { return m_nAccountSel; }
    void SelectFolder(int index) { m_nFolderSel = index; }
    void SelectAccount(int index) { m_nAccountSel = index; }
    void SetUseCredentials(bool checked) { m_bUseCredentials = checked; }
    // "Select" (true) or "Manual" (false).
    void SetSelectMethod(bool select) { m_bSelect = select; }
    bool IsSelectMethod() const { return m_bSelect; }
    void SetUser(const wxString& user) { m_strTypedUser = user; }
    void SetPassword(const wxString& password) { m_strTypedPassword = password; }
    void SetShowTorrent(bool show) { m_bShowTorrent = show; }

    // "OK" on the options page: the request for the main frame.
    AddTasksRequest BuildRequest() const;

    const wxString& GetHost() const { return m_strHost; }
    int GetPort() const { return m_nPort; }
    const std::vector<wxString>& GetLinks() const { return m_Links; }
    const std::vector<wxString>& GetTorrents() const { return m_Torrents; }
    bool GetShowTorrent() const { return m_bShowTorrent; }

private:
    void FillLists();

    wxString m_strHost;
    int m_nPort = 0;
    wxString m_strNasName;
    std::vector<wxString> m_Links, m_Torrents;
    std::vector<wxString> m_Folders;
    std::vector<AccountChoice> m_Accounts;
    wxString m_strDefaultFolder;
    int m_nFolderSel = -1, m_nAccountSel = -1;
    bool m_bUseCredentials = false;
    bool m_bSelect = true;
    wxString m_strTypedUser, m_strTypedPassword;
    bool m_bShowTorrent = false;
    bool m_bReady = true;
    int m_nPageState = 0;
    LinkCheck m_Check;
};

// What the 3.0 add-task dialog needs of the window that opened it (the main frame in the GUI
// program): the queue-drained event and the queue's messages for its background fetch, the NAS
// record to take the fetched data from, and the frame's AddTasks request.
class IAddTaskDialogHost {
public:
    virtual ~IAddTaskDialogHost() = default;
    virtual trevlo::Event& GetQueueDrainedEvent() = 0;
    // The frame's command queue posts its next step (any thread).
    virtual void PostSendNext() = 0;
    // Anything still queued is dropped (GUI thread).
    virtual void ClearCommands() = 0;
    virtual CServer* FindServer(const wxString& host, int port) = 0;
    // The frame's AddTasks request with the dialog's request; `done` gets the frame's result
    // once the adds ended, and the links to offer again (AddTasksDone).
    virtual void SubmitAddTasks(const AddTasksRequest& request, AddTasksDone done) = 0;
};

// The background fetch of the 3.0 add-task dialog: a worker that lets the frame's command queue
// run (the share folder and account queries queued for the NAS) and waits up to 30 s for it to
// drain. The worker touches no dialog: it only posts; the posted completion runs on the GUI
// thread and only while the fetch (owned by the dialog) still exists. Destroying the fetch
// stops the worker and joins it.
class CAddTaskFetch {
public:
    // Posts a function to the GUI thread; false when it could not be posted.
    using Post = std::function<bool(std::function<void()>)>;

    // `drained` is the frame's queue-drained event (it outlives the fetch); `sendNext` posts
    // the command queue's next step; `done` runs on the GUI thread when the wait ended.
    CAddTaskFetch(trevlo::Event& drained, Post post, std::function<void()> sendNext,
                  std::function<void()> done, uint32_t waitMs = 30000);
    ~CAddTaskFetch();
    CAddTaskFetch(const CAddTaskFetch&) = delete;
    CAddTaskFetch& operator=(const CAddTaskFetch&) = delete;

    void Start();
    bool IsDone() const { return m_bDone; }

private:
    struct Shared {
        trevlo::Event stop{true};
        std::function<void()> done; // cleared when the fetch goes
    };

    trevlo::Event& m_Drained;
    Post m_Post;
    std::function<void()> m_SendNext;
    std::shared_ptr<Shared> m_pShared;
    uint32_t m_nWaitMs;
    std::thread m_Thread;
    bool m_bDone = false;
};
