/*
 * Turns the slot states of one request or of a whole queue run into a RunOutcome, and tells the
 * user in warning boxes when a command was not, or may not have been, carried out. The run form
 * folds every slot's end into one, so a single lost request marks the whole run. CommandNameOf
 * turns menu text into the name every box shows, so the Tell functions name commands the same way.
 */
#include "App/Core/Session/RunOutcome.h"

#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/GuiStrings.h"

namespace {
// States other than NotSent, Lost and Stopped all count as answered.
RequestEnd EndOfSlot(SlotState state)
{
    switch (state) {
    case SlotState::NotSent: return RequestEnd::NotSent;
    case SlotState::Lost: return RequestEnd::Lost;
    case SlotState::Stopped: return RequestEnd::Stopped;
    default: return RequestEnd::Answered;
    }
}
} // namespace

RunOutcome RunOutcome::Of(const ReplySlot& slot) { return {EndOfSlot(slot.state), slot.nResult}; }

RunOutcome RunOutcome::Of(const CQueueRun& run)
{
    bool lost = false;
    bool stopped = false;
    bool notSent = false;
    for (size_t i = 0; i < run.GetCount(); ++i) {
        const RequestEnd end = EndOfSlot(run.SlotAt(i).state);
        lost = lost || end == RequestEnd::Lost;
        stopped = stopped || end == RequestEnd::Stopped;
        notSent = notSent || end == RequestEnd::NotSent;
    }
    // Lost outranks stopped, which outranks not sent: slots ending Stopped and Lost give Lost. The
    // result is the run's own, whatever the end.
    const RequestEnd end = lost      ? RequestEnd::Lost
                           : stopped ? RequestEnd::Stopped
                           : notSent ? RequestEnd::NotSent
                                     : RequestEnd::Answered;
    return {end, run.Result()};
}

wxString CommandNameOf(int commandText)
{
    wxString name = GuiString(commandText).BeforeFirst('\t');
    // A doubled "&" is a literal ampersand, so it is parked as "\x01" while the single mnemonic
    // "&" are dropped. "&Remove && Clean...\tDel" becomes "Remove & Clean".
    name.Replace("&&", "\x01");
    name.Replace("&", "");
    name.Replace("\x01", "&");
    name.Trim();
    if (name.EndsWith("..."))
        name.RemoveLast(3);
    return name;
}

bool TellNotCarriedOut(IDialogs& dialogs, const RunOutcome& outcome, int commandText,
                       const wxString& nas)
{
    const wxString name = CommandNameOf(commandText);
    // A wait the user stopped ends only the wait: what had gone out still reaches the NAS.
    if (outcome.End() == RequestEnd::Stopped) {
        dialogs.ShowMessageBox(nullptr,
                               wxString::Format(GuiString(IDS_NOT_DONE_STOPPED), name, nas),
                               GuiString(IDS_ALERT), BoxIcon::Warning, BoxButtons::Ok);
        return false;
    }
    // An answered command shows nothing here, whatever its result code.
    if (!outcome.ConnectionFailed())
        return false;
    const int text =
        outcome.End() == RequestEnd::Lost ? IDS_NOT_DONE_LOST : IDS_NOT_DONE_NO_CONNECTION;
    dialogs.ShowMessageBox(nullptr, wxString::Format(GuiString(text), name, nas),
                           GuiString(IDS_ALERT), BoxIcon::Warning, BoxButtons::Ok);
    return true;
}

void TellNasNotListed(IDialogs& dialogs, bool connected, int commandText, const wxString& nas)
{
    if (!connected) {
        // The outcome's result is not read by the not-carried-out path, which only looks at the
        // end.
        TellNotCarriedOut(dialogs, RunOutcome(RequestEnd::NotSent, IPCRESULT_UNKNOWN), commandText,
                          nas);
        return;
    }
    dialogs.ShowMessageBox(
        nullptr,
        wxString::Format(GuiString(IDS_NOT_DONE_NAS_GONE), nas, CommandNameOf(commandText)),
        GuiString(IDS_ALERT), BoxIcon::Warning, BoxButtons::Ok);
}

void TellChoiceGone(IDialogs& dialogs, const wxString& what, const wxString& nas, int commandText)
{
    dialogs.ShowMessageBox(nullptr,
                           wxString::Format(GuiString(IDS_NOT_DONE_CHOICE_GONE), what, nas,
                                            CommandNameOf(commandText)),
                           GuiString(IDS_ALERT), BoxIcon::Warning, BoxButtons::Ok);
}
