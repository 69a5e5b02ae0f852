#include "App/Core/Frame/TaskFolderOpener.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Desktop/FolderLocation.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Session/ReplyCompletion.h"
#include "Common/IpcCommands.h"

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Busy = CFrameBusy;

} // namespace

CTaskFolderOpener::CTaskFolderOpener(const FrameParts& parts, IDialogs& dialogs,
                                     std::shared_ptr<IShareAccess> share)
    : m_Parts(parts), m_Dialogs(dialogs), m_pShare(std::move(share))
{
}

void CTaskFolderOpener::Open(CServer& server, const wxString& listText, uint32_t id,
                             const wxString& source, const wxString& title, int commandText)
{
    // The NAS of the task, found again after the wait: its host and credentials make the path.
    auto asked = std::make_shared<FolderAsked>();
    asked->chosen = ChooseNas(m_Parts, server);
    asked->source = source;
    asked->title = title;
    asked->nCommandText = commandText;
    auto busy = std::make_shared<Busy>(m_Parts.state);
    const wxString host = server.m_strHost;
    const uint32_t port = static_cast<uint32_t>(server.m_nPort);
    ReplyCompletion folder;
    folder.data = [asked](const ReplyInput& in) {
        if (in.Ok())
            in.reply.GetParamString(IPCKEY_FOLDER, asked->jobFolder);
    };
    m_Parts.session.StartDirect(
        IPCCMD_QUERY_JOB_FOLDER, WaitParent::Frame, nullptr,
        [&](CTrevloIpcClient& ipc) { return ipc.QueryJobFolder(host, port, listText, id); }, folder,
        [this, asked, busy](RunOutcome outcome, int) {
            // The connection failed it, or the user stopped it: told so once, rather than as a
            // folder the NAS refused.
            if (!outcome.Answered())
                TellNotCarriedOut(m_Dialogs, outcome, asked->nCommandText, asked->chosen.name);
            else
                OpenFoundFolder(*asked, outcome.Result());
        });
}

void CTaskFolderOpener::OpenFoundFolder(const FolderAsked& asked, uint32_t result)
{
    const wxString& title = asked.title;
    CServer* server = nullptr;
    if (result == 0) {
        server = FindChosenNas(m_Parts, asked.chosen, asked.nCommandText);
        if (!server)
            return;
    }
    if (result != 0) {
        m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_JOB_EXPLORE_FAILED),
                                 result == IPCRESULT_OPERATION_FAILED ? wxString() : title,
                                 BoxIcon::Error, BoxButtons::Ok);
        return;
    }

    FolderLocation location;
    if (!BuildFolderLocation(server->m_strHost, asked.jobFolder, FolderNamePart(asked.source),
                             server->m_strUserName, location)) {
        m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_JOB_EXPLORE_FAILED), title, BoxIcon::Error,
                                 BoxButtons::Ok);
        return;
    }

    // The share's checks and the file manager's start take seconds on a slow network: they run
    // off the GUI thread, on copies, while the wait dialog keeps the window alive.
    struct Outcome {
        bool bShareOpen = false; // the share answered with these credentials
        bool bOpened = false;
        wxString strTarget;
        wxString strNotOpened; // what the user is told when no file manager opens the target
    };
    auto outcome = std::make_shared<Outcome>();
    std::vector<wxString> candidates;
    if (!location.strTask.empty())
        candidates.push_back(location.strTask);
    candidates.insert(candidates.end(), location.folders.begin(), location.folders.end());
    const wxString shareRoot = location.strShare;
    const wxString user = server->m_strUserName;
    const wxString password = server->m_strPassword;
    std::shared_ptr<IShareAccess> share = m_pShare;
    // The texts are looked up here, on the GUI thread.
    const wxString failed = GuiString(IDS_JOB_EXPLORE_FAILED);
    const wxString noFileManager = GuiString(IDS_JOB_NO_FILE_MANAGER);
    auto busy = std::make_shared<Busy>(m_Parts.state);
    StartUnderWait(
        [=](const std::function<bool()>& stillWanted) {
            if (share->Stat(shareRoot, user, password) != 0)
                return;
            outcome->bShareOpen = true;
            // The nearest folder that is there and open to the user, as the server sees it; the
            // share at worst (the candidates end with it).
            for (const wxString& candidate : candidates) {
                const int found = share->Stat(candidate, user, password);
                if (found == 0) {
                    outcome->strTarget = candidate;
                    break;
                }
                const bool climb =
                    found == IShareAccess::kNotFound || found == IShareAccess::kNoAccess;
                if (!climb || !stillWanted())
                    return;
            }
            if (outcome->strTarget.empty() || !stillWanted())
                return;
            outcome->strNotOpened =
                failed + wxS("\n\n") + wxString::Format(noFileManager, outcome->strTarget);
            outcome->bOpened = share->Open(outcome->strTarget, outcome->strNotOpened);
        },
        [&dialogs = m_Dialogs, outcome, busy, title] {
            if (outcome->strTarget.empty()) {
                dialogs.ShowMessageBox(nullptr, GuiString(IDS_JOB_EXPLORE_FAILED), title,
                                       BoxIcon::Error, BoxButtons::Ok);
                return;
            }
            if (!outcome->bOpened)
                dialogs.ShowMessageBox(nullptr, outcome->strNotOpened, wxString(), BoxIcon::Error,
                                       BoxButtons::Ok);
        });
}

void CTaskFolderOpener::StartUnderWait(std::function<void(const std::function<bool()>&)> work,
                                       std::function<void()> then)
{
    struct Shared {
        std::mutex lock;
        IWaitDialog* pWait = nullptr; // null once the wait has ended
        bool bFinished = false;
    };
    auto shared = std::make_shared<Shared>();
    // The wait is the GUI thread's: the worker only asks it to close.
    auto wait = std::make_shared<std::unique_ptr<IWaitDialog>>(
        m_Dialogs.CreateWaitDialog(WaitParent::Frame, nullptr));
    if (!*wait)
        return;
    shared->pWait = wait->get();
    try {
        std::thread([shared, work = std::move(work)] {
            work([&shared] {
                std::lock_guard lock(shared->lock);
                return shared->pWait != nullptr;
            });
            std::lock_guard lock(shared->lock);
            shared->bFinished = true;
            if (shared->pWait)
                shared->pWait->PostClose(WAIT_END_OK);
        }).detach();
    } catch (const std::exception&) {
        return;
    }
    // The wait only shows; its end comes back from the loop: the work's, or the user's Stop.
    (*wait)->Show([shared, wait, then = std::move(then)](int code) {
        bool finished = false;
        {
            std::lock_guard lock(shared->lock);
            shared->pWait = nullptr;
            finished = shared->bFinished;
        }
        if (std::unique_ptr<IWaitDialog> ended = std::move(*wait))
            ended->Close(code);
        if (finished && then)
            then();
    });
}
