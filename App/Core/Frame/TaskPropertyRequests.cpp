#include "App/Core/Frame/TaskPropertyRequests.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "Common/IpcCommands.h"

wxString LegacyListOf(int category, const wxString& otherwise)
{
    return category == TRVCAT_RUN      ? wxS("run")
           : category == TRVCAT_PAUSED ? wxS("pause")
                                       : otherwise;
}

namespace {

// A request of the task-property dialog, sent at once outside the queue; the reply's result. A
// write (not `read`) not answered is told, the Stop of its wait too, and kept in the dialog.
// Still waited for in a modal loop: the share-time dialog reads the result where it asks.
uint32_t RunPropertyRequest(const FrameParts& parts, const IpcRequest& request, bool read)
{
    const RunOutcome outcome =
        parts.session.RunDirect(request.nCommand, WaitParent::None, nullptr,
                                [&](CTrevloIpcClient& ipc) { return ipc.Send(request); });
    return read ? ToldResult(parts, outcome, IDS_TB_BT_PROPERTY, request.strHost, request.nPort)
                : WriteResult(parts, outcome, IDS_TB_BT_PROPERTY, request.strHost, request.nPort);
}

} // namespace

uint32_t AccessTaskShareTime(const FrameParts& parts, const ShareTimeRequest& r)
{
    return RunPropertyRequest(
        parts,
        MakeIpcRequest<IPCCMD_ACCESS_SHARE>(r.strHost, r.nPort, static_cast<uint32_t>(r.nGet),
                                            LegacyListOf(r.nCategory, wxString()),
                                            static_cast<uint32_t>(r.nTaskId), r.strShareTime),
        r.nGet != 0);
}

uint32_t AccessTaskDHT(const FrameParts& parts, const ShareTimeRequest& r)
{
    return RunPropertyRequest(parts,
                              MakeIpcRequest<IPCCMD_ACCESS_DHT>(
                                  r.strHost, r.nPort, static_cast<uint32_t>(r.nGet),
                                  LegacyListOf(r.nCategory, wxString()),
                                  static_cast<uint32_t>(r.nTaskId), static_cast<uint32_t>(r.nDHT)),
                              r.nGet != 0);
}
