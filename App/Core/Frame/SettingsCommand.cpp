#include "App/Core/Frame/SettingsCommand.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/Command.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"

#include <memory>
#include <utility>

void CSettingsCommand::RefreshLists(const CServer& server, std::function<void(CServer&)> then)
{
    const wxString host = server.m_strHost;
    const int port = server.m_nPort;
    const wxString what = CommandNameOf(IDS_MENU_SET_CONFIG);
    auto command = std::make_shared<CCommand>(m_Parts, IDS_MENU_SET_CONFIG, server);
    command->Add(QueuedRequest<IPCCMD_GET_SHARE_FOLDER>(host, port), what);
    command->Add(QueuedRequest<IPCCMD_QUERY_ACCOUNT>(host, port), what);
    if (server.Generation().Is30() && server.m_V3Addon[4] != 0)
        command->Add(QueuedRequest<IPCCMD_GET_SEARCH_ENGINES_V3>(host, port), what);
    auto busy = std::make_shared<CFrameBusy>(m_Parts.state);
    command->Start([busy, then = std::move(then)](CCommand& done) mutable {
        busy.reset();
        if (done.End())
            return;
        // The lists' replies may have merged a new list into the tree: the NAS is found again,
        // and it may also have gone meanwhile.
        if (CServer* found = done.Find())
            then(*found);
    });
}

namespace {

// What a settings dialog's apply answers once its command ended: the replies' result, or
// kRequestNotCarriedOut when a request was not answered or the NAS had gone (the user was
// told), so that the dialog stays with what the user set, on every generation.
uint32_t AppliedResult(CCommand& command)
{
    return command.End() ? kRequestNotCarriedOut : command.Result();
}

// A Set Config command of the NAS at `host`, named as the tree shows it now.
std::shared_ptr<CCommand> SetConfigCommand(const FrameParts& parts, const wxString& host, int port)
{
    return std::make_shared<CCommand>(parts, IDS_MENU_SET_CONFIG,
                                      ChosenNas{host, port, NasNameOf(parts, host, port)});
}

// Starts a settings dialog's command under its wait (the frame's without one); `done` gets
// AppliedResult once the command has ended.
void StartUnderDialog(const FrameParts& parts, const std::shared_ptr<CCommand>& command,
                      WaitOwner* requester, RequestDone done)
{
    auto busy = std::make_shared<CFrameBusy>(parts.state);
    command->Start(
        [busy, done = std::move(done)](CCommand& ended) mutable {
            busy.reset();
            const uint32_t result = AppliedResult(ended);
            if (done)
                done(result);
        },
        requester ? WaitParent::Requester : WaitParent::Frame, requester);
}

} // namespace

void CSettingsCommand::ApplyLegacy(NasGeneration generation, const wxString& host, int port,
                                   const LegacyValues& values, WaitOwner* requester,
                                   RequestDone done)
{
    const std::shared_ptr<CCommand> command = SetConfigCommand(m_Parts, host, port);
    // The set command is what the user asked for; ResetBSD only follows it.
    for (SendCmd_Info& info : LegacySettingsCommands(generation, host, port, values)) {
        if (command->GetCount() == 0)
            command->Add(std::move(info), CommandNameOf(IDS_MENU_SET_CONFIG));
        else
            command->AddFollowUp(std::move(info));
    }
    StartUnderDialog(m_Parts, command, requester, std::move(done));
}

void CSettingsCommand::Execute()
{
    CServer* selected = m_Parts.tree.GetSelectedServer();
    if (!selected)
        return;
    const NasGeneration version = selected->Generation();
    if (version.IsModern()) {
        const DialogRunner& run = version.Is30() ? m_RunV3 : m_RunV2;
        if (run)
            RefreshLists(*selected, run);
        return;
    }
    if (m_RunLegacy)
        m_RunLegacy(*selected);
}

// ----- the 2.0 and 3.0 dialogs' changes

namespace {

// A settings apply: its changes, then the account changes each as a request of its own (what
// never went out stays pending on the account page), then the read-back.
class CSettingsApply {
public:
    CSettingsApply(const FrameParts& parts, const wxString& host, int port)
        : m_Parts(parts), m_Command(SetConfigCommand(parts, host, port)), m_strHost(host),
          m_nPort(port)
    {
    }
    // A change of a page: named by the command, as the dialog names its pages so.
    void Change(SendCmd_Info info)
    {
        m_Command->Add(std::move(info), CommandNameOf(IDS_MENU_SET_CONFIG));
        ++m_nCounted;
    }
    void Accounts(const std::vector<Account_Info>& accounts)
    {
        for (const Account_Info& a : accounts) {
            SendCmd_Info info;
            switch (a.nOperation) {
            case ACCOUNT_OP_ADD:
                info = QueuedRequest<IPCCMD_ADD_ACCOUNT>(m_strHost, m_nPort, a.strHost, a.strUser,
                                                         a.strPassword, a.nEnable);
                break;
            case ACCOUNT_OP_DELETE:
                info = QueuedRequest<IPCCMD_DEL_ACCOUNT>(m_strHost, m_nPort, a.nId);
                break;
            case ACCOUNT_OP_UPDATE:
                info = QueuedRequest<IPCCMD_UPDATE_ACCOUNT>(m_strHost, m_nPort, a.nId, a.strHost,
                                                            a.strUser, a.strPassword, a.nEnable);
                break;
            default: continue;
            }
            m_AccountOf.emplace_back(m_Command->Add(std::move(info), a.strUser + "@" + a.strHost),
                                     a);
            ++m_nCounted;
        }
    }
    // An engine change counts for nothing read back: only the accounts page reloads.
    void Engines(SendCmd_Info info)
    {
        m_Command->Add(std::move(info), CommandNameOf(IDS_MENU_SET_CONFIG));
    }
    int Counted() const { return m_nCounted; }
    size_t GetCount() const { return m_Command->GetCount(); }

    // Starts the changes and, with `readBack`, the NAS's accounts, which the account page
    // reloads from the tree's copy and only an account reply renews, then the NAS's state.
    // `done` gets the result, or kRequestNotCarriedOut when a change was not answered (the user
    // was told; the dialog stays).
    void Start(bool readBack, AccountsApplied onApplied, WaitOwner* requester, RequestDone done)
    {
        if (readBack) {
            m_Command->AddFollowUp(QueuedRequest<IPCCMD_QUERY_ACCOUNT>(m_strHost, m_nPort));
            m_Command->AddFollowUp(QueuedRequest<IPCCMD_REFRESH_SERVER>(m_strHost, m_nPort));
        }
        auto busy = std::make_shared<CFrameBusy>(m_Parts.state);
        const FrameParts parts = m_Parts;
        m_Command->Start(
            [busy, parts, readBack, host = m_strHost, port = m_nPort, accountOf = m_AccountOf,
             onApplied = std::move(onApplied), done = std::move(done)](CCommand& ended) mutable {
                busy.reset();
                // The NAS the dialog was opened on, gone meanwhile (another client removed it,
                // or the connection went while the dialog was up): nothing went, and the dialog
                // stays with everything the user set.
                if (!ended.Gone() && readBack && onApplied) {
                    std::vector<Account_Info> unsent;
                    for (const size_t index : ended.NotSent())
                        for (const auto& [request, account] : accountOf)
                            if (request == index)
                                unsent.push_back(account);
                    onApplied(parts.tree.FindServer(host, port), unsent);
                }
                const uint32_t result = AppliedResult(ended);
                if (done)
                    done(result);
            },
            WaitParent::Requester, requester);
    }

private:
    const FrameParts& m_Parts;
    std::shared_ptr<CCommand> m_Command;
    wxString m_strHost;
    int m_nPort;
    int m_nCounted = 0;
    std::vector<std::pair<size_t, Account_Info>> m_AccountOf;
};

} // namespace

void CSettingsCommand::ApplyV2(const FrameParts& parts, const V2SettingsRequest& r,
                               RequestDone done)
{
    CSettingsApply apply(parts, r.strHost, r.nPort);
    if (r.bGlobalChanged) {
        const ScheduleSetting& s = r.schedule;
        apply.Change(QueuedRequest<IPCCMD_SET_GLOBAL_SETTINGS>(
            r.strHost, r.nPort, s.schedule, s.s1, s.s1StartHour, s.s1StartMin, s.s1EndHour,
            s.s1EndMin, s.s2, s.s2StartHour, s.s2StartMin, s.s2EndHour, s.s2EndMin));
    }
    if (r.bBTChanged)
        apply.Change(QueuedRequest(r.strHost, r.nPort, r.bt));
    if (r.bHttpChanged)
        apply.Change(QueuedRequest(r.strHost, r.nPort, r.http));
    if (r.bAccountsChanged)
        apply.Accounts(r.accounts);
    if (apply.Counted() == 0 && !r.bReloadAccounts) {
        if (done)
            done(IPCRESULT_SUCCESS);
        return;
    }
    apply.Start(true, r.onApplied, r.pRequester, std::move(done));
}

void CSettingsCommand::ApplyV3(const FrameParts& parts, const V3SettingsRequest& r,
                               RequestDone done)
{
    CSettingsApply apply(parts, r.strHost, r.nPort);
    if (r.nSettingsChanged)
        apply.Change(QueuedRequest<IPCCMD_SET_V3_SETTINGS>(
            r.strHost, r.nPort, static_cast<uint32_t>(sizeof r.settings),
            IpcBlock(&r.settings, sizeof r.settings)));
    if (r.bAccountsChanged)
        apply.Accounts(r.accounts);
    if (r.bEnginesChanged) {
        wxString checked, unchecked;
        for (const SearchEngineChoice& engine : r.engines) {
            if (engine.bEnabled)
                AppendQueryPair(checked, "checkedName", engine.strName);
            else
                AppendQueryPair(unchecked, "uncheckedName", engine.strName);
        }
        apply.Engines(
            QueuedRequest<IPCCMD_SET_SEARCH_ENGINES_V3>(r.strHost, r.nPort, checked, unchecked));
    }
    const bool readBack = apply.Counted() > 0 || r.bReloadAccounts;
    // An engine change alone also goes out at once.
    if (!readBack && apply.GetCount() == 0) {
        if (done)
            done(IPCRESULT_SUCCESS);
        return;
    }
    apply.Start(readBack, r.onApplied, r.pRequester, std::move(done));
}

void CSettingsCommand::QuerySettings(const FrameParts& parts, const ServerRequest& request,
                                     WaitOwner* requester, RequestDone done)
{
    const std::shared_ptr<CCommand> command =
        SetConfigCommand(parts, request.strHost, request.nPort);
    command->Add(QueuedRequest<IPCCMD_QUERY_SETTINGS>(request.strHost, request.nPort),
                 CommandNameOf(IDS_MENU_SET_CONFIG));
    StartUnderDialog(parts, command, requester, std::move(done));
}
