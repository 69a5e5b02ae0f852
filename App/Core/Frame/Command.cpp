/*
 * Collects one command's requests against a single chosen NAS, then sends them and reports what
 * became of them. Add and AddFollowUp each take a reply slot from the command's queue run and hold
 * the request until Start. Start queues them only if Find locates the NAS again; otherwise every
 * slot is failed as NotSent. When the run ends, NoteWhy records the reason and `done` runs. FateOf
 * maps slot states to fates, and NotSent, Answered, Result and End all read through it, so they
 * are meaningful only after `done`.
 */
#include "App/Core/Frame/Command.h"

#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"

#include <utility>

CCommand::CCommand(const FrameParts& parts, int commandText, const CServer& nas)
    : CCommand(parts, commandText, ChooseNas(parts, nas))
{
}

CCommand::CCommand(const FrameParts& parts, int commandText, ChosenNas nas)
    : m_Parts(parts), m_nCommandText(commandText), m_Nas(std::move(nas))
{
}

CServer* CCommand::Find() { return FindChosenNas(m_Parts, m_Nas, m_nCommandText); }

size_t CCommand::Add(SendCmd_Info info, const wxString& what)
{
    // The slot comes from m_Run, so the run started in Start waits on it. The returned index
    // counts only the command's own requests.
    info.pSlot = m_Run.NewSlot();
    m_Requests.push_back({what, info.pSlot});
    m_Held.push_back(std::move(info));
    return m_Requests.size() - 1;
}

void CCommand::AddFollowUp(SendCmd_Info info)
{
    // The follow-up gets a slot in the run but no Request entry, so FateOf, Answered, Result and
    // End never see it.
    info.pSlot = m_Run.NewSlot();
    m_Held.push_back(std::move(info));
}

bool CCommand::Send()
{
    std::vector<SendCmd_Info> held;
    // Swapping empties m_Held first, so a second Send cannot queue the same requests again.
    held.swap(m_Held);
    if (!Find()) {
        m_bGone = true;
        // Follow-ups are failed too, since their slots belong to the same run. End returns true
        // for a gone command without a box of its own.
        for (const SendCmd_Info& info : held)
            info.pSlot->Fail(SlotState::NotSent);
        return false;
    }
    for (SendCmd_Info& info : held)
        m_Parts.session.AppendCommand(std::move(info));
    return true;
}

void CCommand::NoteWhy()
{
    // Why the requests that were not answered were not, from the first of them.
    for (const Request& request : m_Requests) {
        // The first request in order whose state is unanswered decides. If none is unanswered,
        // m_Why stays Answered.
        switch (request.slot->state) {
        case SlotState::Stopped:
        case SlotState::Dropped: m_Why = RequestEnd::Stopped; return;
        case SlotState::Lost: m_Why = RequestEnd::Lost; return;
        case SlotState::NotSent:
        case SlotState::Queued: m_Why = RequestEnd::NotSent; return;
        default: break;
        }
    }
}

void CCommand::Start(Done done, WaitParent parent, WaitOwner* requester)
{
    // Held until its end has been told, whoever else lets go of it meanwhile.
    std::shared_ptr<CCommand> self = shared_from_this();
    // When the NAS is gone, `done` runs synchronously, before Start returns.
    if (!Send()) {
        if (done)
            done(*self);
        return;
    }
    // The run's requests live in the command, which the completion holds.
    m_Parts.session.StartQueue(m_Run, parent, requester,
                               [self, done = std::move(done)](RunOutcome) {
                                   self->NoteWhy();
                                   if (done)
                                       done(*self);
                               });
}

CCommand::Fate CCommand::FateOf(size_t index) const
{
    const ReplySlot& slot = *m_Requests.at(index).slot;
    switch (slot.state) {
    case SlotState::Answered: return slot.Succeeded() ? Fate::CarriedOut : Fate::Refused;
    case SlotState::Outstanding:
    case SlotState::Lost:
    // Queued and Dropped fall to the default branch and count as NotSent here, though NoteWhy
    // reports Dropped as Stopped.
    case SlotState::Stopped: return Fate::MayHave;
    // A request refused before sending was told by nothing else: it was not carried out.
    default: return Fate::NotSent;
    }
}

std::vector<size_t> CCommand::NotSent() const
{
    std::vector<size_t> out;
    for (size_t i = 0; i < m_Requests.size(); ++i)
        if (FateOf(i) == Fate::NotSent)
            out.push_back(i);
    return out;
}

bool CCommand::Answered() const
{
    for (size_t i = 0; i < m_Requests.size(); ++i)
        if (FateOf(i) == Fate::MayHave || FateOf(i) == Fate::NotSent)
            return false;
    return true;
}

uint32_t CCommand::Result() const
{
    if (!Answered())
        return kRequestNotCarriedOut;
    // Suppose the replies are success, refused with 5, then refused with 7: the result is 5.
    for (const Request& request : m_Requests)
        if (!request.slot->Succeeded())
            return request.slot->nResult;
    return IPCRESULT_SUCCESS;
}

namespace {

// The things of one fate, as the user knows them; a few, then how many more.
wxString NameList(const std::vector<wxString>& names)
{
    constexpr size_t kNamed = 5;
    wxString text;
    for (size_t i = 0; i < names.size() && i < kNamed; ++i)
        text += (i ? wxS(", ") : wxString()) + "\"" + ShownLinkText(names[i], 120) + "\"";
    if (names.size() > kNamed)
        text += wxS(", ") + wxString::Format(GuiString(IDS_COMMAND_PART_MORE),
                                             static_cast<unsigned long>(names.size() - kNamed));
    return text;
}

void ShowAlert(const FrameParts& parts, const wxString& text)
{
    parts.dialogs.ShowMessageBox(nullptr, text, GuiString(IDS_ALERT), BoxIcon::Warning,
                                 BoxButtons::Ok);
}

} // namespace

bool CCommand::End()
{
    if (m_bGone)
        return true;
    if (Answered())
        return false;
    // Named as the tree showed the NAS when the command was asked for: a lost connection has
    // emptied the tree by now.
    const wxString& nas = m_Nas.name;
    // The array is indexed by Fate's underlying value, which relies on Fate having exactly four
    // members, numbered 0 to 3.
    std::vector<wxString> names[4];
    for (size_t i = 0; i < m_Requests.size(); ++i)
        names[static_cast<size_t>(FateOf(i))].push_back(m_Requests[i].what);
    const auto count = [&names](Fate fate) { return names[static_cast<size_t>(fate)].size(); };
    const size_t answered = count(Fate::CarriedOut) + count(Fate::Refused);
    // One fate for the whole command: the box of the command as one.
    if (answered == 0 && count(Fate::NotSent) == 0) {
        TellNotCarriedOut(m_Parts.dialogs, RunOutcome(m_Why, IPCRESULT_UNKNOWN), m_nCommandText,
                          nas);
        return true;
    }
    if (answered == 0 && count(Fate::MayHave) == 0) {
        TellNothingSent(m_Parts, m_nCommandText, nas, m_Why);
        return true;
    }
    // A reason of NotSent, or a left-over Answered, falls to the not-connected text.
    const int why = m_Why == RequestEnd::Stopped ? IDS_COMMAND_WHY_STOPPED
                    : m_Why == RequestEnd::Lost  ? IDS_COMMAND_WHY_LOST
                                                 : IDS_COMMAND_WHY_NOT_CONNECTED;
    wxString text = wxString::Format(GuiString(IDS_COMMAND_PARTS), CommandNameOf(m_nCommandText),
                                     nas, GuiString(why));
    static constexpr struct {
        Fate fate;
        int text;
    } kLines[] = {{Fate::CarriedOut, IDS_COMMAND_PART_DONE},
                  {Fate::Refused, IDS_COMMAND_PART_REFUSED},
                  {Fate::MayHave, IDS_COMMAND_PART_MAY_HAVE},
                  {Fate::NotSent, IDS_COMMAND_PART_NOT_SENT}};
    // Fates are listed in this fixed order and empty ones are skipped. With 2 carried out and 1
    // that may have been, the box holds the heading and then two paragraphs.
    for (const auto& line : kLines)
        if (count(line.fate) != 0)
            text << "\n\n"
                 << wxString::Format(GuiString(line.text),
                                     NameList(names[static_cast<size_t>(line.fate)]));
    ShowAlert(m_Parts, text);
    return true;
}
