#pragma once
// The frame's settings command (Set Config) for the NAS selected in the tree: the lists a
// protocol 2.0 or 3.0 settings dialog shows are read again first (share folders, accounts and,
// where the NAS offers BT search, its search engines), then the generation's dialog runs.
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Settings/SettingsLegacy.h"

#include <wx/string.h>

#include <functional>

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

    // The settings block of a 0.0, 0.5 or 1.0 NAS, read at once outside the queue; the reply's
    // result.
    static uint32_t QuerySettings(const FrameParts& parts, const ServerRequest& request);

    // The queue run before a 2.0 or 3.0 dialog: its result (0 when every list came).
    uint32_t RefreshLists(const CServer& server);

    // A 0.0, 0.5 or 1.0 dialog's OK: its set command and ResetBSD, under the dialog's wait
    // (`requester`; the frame's without one). The run's result, or kRequestNotCarriedOut when
    // the connection failed it (the user was told; the dialog stays).
    uint32_t ApplyLegacy(NasGeneration generation, const wxString& host, int port,
                         const LegacyValues& values, WaitOwner* requester = nullptr);

    // After a 2.0 or 3.0 dialog's OK or Apply: its changed pages' set commands, the account
    // changes, then a refresh of the NAS, in one queue run under the dialog's wait; the run's
    // result (0 when nothing changed), or kRequestNotCarriedOut as ApplyLegacy's.
    static uint32_t ApplyV2(const FrameParts& parts, const V2SettingsRequest& request);
    static uint32_t ApplyV3(const FrameParts& parts, const V3SettingsRequest& request);

    // ISettingsRequests over the frame's parts.
    uint32_t QuerySettings(const ServerRequest& request) override
    {
        return QuerySettings(m_Parts, request);
    }
    uint32_t ApplyV2Settings(const V2SettingsRequest& request) override
    {
        return ApplyV2(m_Parts, request);
    }
    uint32_t ApplyV3Settings(const V3SettingsRequest& request) override
    {
        return ApplyV3(m_Parts, request);
    }

private:
    const FrameParts m_Parts;
    DialogRunner m_RunV3, m_RunV2, m_RunLegacy;
};
