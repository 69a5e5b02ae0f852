#pragma once
// The frame's settings command (Set Config) for the NAS selected in the tree: the lists a
// protocol 2.0 or 3.0 settings dialog shows are read again first (share folders, accounts and,
// where the NAS offers BT search, its search engines), then the generation's dialog runs.
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Settings/SettingsLegacy.h"

#include <wx/string.h>

#include <functional>
#include <utility>

class CServer;

// The settings dialogs' requests are the command's: it opens them.
class CSettingsCommand final : public ISettingsRequests {
public:
    // The dialog of a generation, run modally for the NAS (the tree's copy, read again after the
    // lists came). Generations without a dialog here get none.
    using DialogRunner = std::function<void(CServer& server)>;

    explicit CSettingsCommand(const FrameParts& parts) : m_Parts(parts) {}
    void SetV3Dialog(DialogRunner runner) { m_RunV3 = std::move(runner); }
    void SetV2Dialog(DialogRunner runner) { m_RunV2 = std::move(runner); }
    void SetLegacyDialog(DialogRunner runner) { m_RunLegacy = std::move(runner); }

    // Runs the command for the selected NAS; nothing without one or with a dialog already open.
    void Execute();

    // The settings block of a 0.0, 0.5 or 1.0 NAS, read for its dialog as a command of that NAS
    // under the dialog's wait (`requester`; the frame's without one). `done` gets the reply's
    // result, or kRequestNotCarriedOut when it was not answered or the NAS is gone: the command's
    // end told the user so, once.
    static void QuerySettings(const FrameParts& parts, const ServerRequest& request,
                              WaitOwner* requester, RequestDone done);

    // The lists a 2.0 or 3.0 dialog shows, read again before it opens; `then` runs with the NAS
    // found again once every list came (not when one did not, or the NAS is gone: told).
    void RefreshLists(const CServer& server, std::function<void(CServer&)> then);

    // A 0.0, 0.5 or 1.0 dialog's OK: its set command and ResetBSD, under the dialog's wait
    // (`requester`; the frame's without one). `done` gets the replies' result, or
    // kRequestNotCarriedOut when one was not answered or the NAS is gone (the user was told;
    // the dialog stays).
    void ApplyLegacy(NasGeneration generation, const wxString& host, int port,
                     const LegacyValues& values, WaitOwner* requester, RequestDone done);

    // After a 2.0 or 3.0 dialog's OK or Apply: its changed pages' set commands, the account
    // changes, then a refresh of the NAS, as one command under the dialog's wait; `done` gets
    // the result (0 when nothing changed), or kRequestNotCarriedOut as ApplyLegacy's.
    static void ApplyV2(const FrameParts& parts, const V2SettingsRequest& request,
                        RequestDone done);
    static void ApplyV3(const FrameParts& parts, const V3SettingsRequest& request,
                        RequestDone done);

    // ISettingsRequests over the frame's parts.
    void QuerySettings(const ServerRequest& request, WaitOwner* requester,
                       RequestDone done) override
    {
        QuerySettings(m_Parts, request, requester, std::move(done));
    }
    void ApplyV2Settings(const V2SettingsRequest& request, RequestDone done) override
    {
        ApplyV2(m_Parts, request, std::move(done));
    }
    void ApplyV3Settings(const V3SettingsRequest& request, RequestDone done) override
    {
        ApplyV3(m_Parts, request, std::move(done));
    }

private:
    const FrameParts m_Parts;
    DialogRunner m_RunV3, m_RunV2, m_RunLegacy;
};
