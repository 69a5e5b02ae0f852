/*
 * Builds, for the task-property dialog of a NAS before 2.0, one command holding a share-time
 * request, a DHT request or both, and runs it while the frame is busy. The dialog gets one result
 * per request it asked for. Those results are read back from the command's fate for each request,
 * by the index Add returned.
 */
#include "App/Core/Frame/TaskPropertyRequests.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/Command.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Session/SendCmdInfo.h"
#include "Common/IpcCommands.h"

#include <memory>
#include <optional>
#include <utility>

// Gives "run" for TRVCAT_RUN, "pause" for TRVCAT_PAUSED, and `otherwise` for any other category.
// AccessTaskProperties passes an empty string, so a task of another category is sent with an empty
// list.
wxString LegacyListOf(int category, const wxString& otherwise)
{
    return category == TRVCAT_RUN      ? wxS("run")
           : category == TRVCAT_PAUSED ? wxS("pause")
                                       : otherwise;
}

namespace {

// What the dialog reads of one request of the command: success, a refusal (which its reply
// rule or the dialog tells), or kRequestNotCarriedOut when it was not answered.
uint32_t ResultOf(const CCommand& command, size_t index)
{
    // MayHave, and any fate other than CarriedOut or Refused, reads as kRequestNotCarriedOut.
    switch (command.FateOf(index)) {
    case CCommand::Fate::CarriedOut: return IPCRESULT_SUCCESS;
    case CCommand::Fate::Refused: return IPCRESULT_OPERATION_FAILED;
    default: return kRequestNotCarriedOut;
    }
}

} // namespace

void AccessTaskProperties(const FrameParts& parts, const ShareTimeRequest& r,
                          const ShareTimeAsk& ask, ShareTimeDone done)
{
    auto command = std::make_shared<CCommand>(
        parts, IDS_TB_BT_PROPERTY,
        ChosenNas{r.strHost, r.nPort, NasNameOf(parts, r.strHost, r.nPort)});
    const auto access = static_cast<uint32_t>(r.nGet);
    const wxString list = LegacyListOf(r.nCategory, wxString());
    const auto task = static_cast<uint32_t>(r.nTaskId);
    // Each holds its request's index in the command, and stays empty when that request was not
    // asked. The callback then leaves that result at its default.
    std::optional<size_t> shareAt, dhtAt;
    if (ask.share)
        shareAt = command->Add(QueuedRequest<IPCCMD_ACCESS_SHARE>(r.strHost, r.nPort, access, list,
                                                                  task, r.strShareTime),
                               GuiString(IDS_JOB_SHARE_TIME));
    if (ask.dht)
        dhtAt = command->Add(QueuedRequest<IPCCMD_ACCESS_DHT>(r.strHost, r.nPort, access, list,
                                                              task, static_cast<uint32_t>(r.nDHT)),
                             GuiString(IDS_JOB_DHT));
    auto busy = std::make_shared<CFrameBusy>(parts.state);
    // The wait hangs on the requester window when the dialog gave one, else on the frame.
    command->Start(
        [busy, shareAt, dhtAt, done = std::move(done)](CCommand& ended) mutable {
            // The frame's busy state is released before End reports and before `done` runs.
            busy.reset();
            // Told here, once, whatever of it was not answered; the dialog adds no box of its own.
            static_cast<void>(ended.End());
            ShareTimeResults results;
            if (shareAt) {
                results.share = ResultOf(ended, *shareAt);
                // Set only for MayHave: the request may have reached the NAS though no answer
                // came.
                results.shareWent = ended.FateOf(*shareAt) == CCommand::Fate::MayHave;
            }
            if (dhtAt) {
                results.dht = ResultOf(ended, *dhtAt);
                results.dhtWent = ended.FateOf(*dhtAt) == CCommand::Fate::MayHave;
            }
            if (done)
                done(results);
        },
        ask.requester ? WaitParent::Requester : WaitParent::Frame, ask.requester);
}
