#pragma once
// What became of a command's requests, as the command reads it when its wait is over. It cannot
// be ignored: a command that drops it would end without a word when the connection to the server
// program went, and lose what the user gave it.
#include "App/Core/Session/CommandQueue.h"

#include <wx/string.h>

#include <cstdint>

class IDialogs;

class [[nodiscard]] RunOutcome {
public:
    RunOutcome() = default;
    RunOutcome(RequestEnd end, uint32_t result) : m_End(end), m_nResult(result) {}
    static RunOutcome Of(const ReplySlot& slot);
    // A run is lost when one of its requests was, else stopped when one was, else not sent when
    // one was not; else answered, with the run's result.
    static RunOutcome Of(const CQueueRun& run);

    RequestEnd End() const { return m_End; }
    bool Answered() const { return m_End == RequestEnd::Answered; }
    // The result code of the replies (CQueueRun::Result); 6 when not answered.
    uint32_t Result() const { return m_nResult; }
    bool Succeeded() const { return Answered() && m_nResult == IPCRESULT_SUCCESS; }
    // The connection to the server program went before the command was carried out, so the user
    // is to be told (a stop the user chose is not).
    bool ConnectionFailed() const
    {
        return m_End == RequestEnd::NotSent || m_End == RequestEnd::Lost;
    }

private:
    RequestEnd m_End = RequestEnd::Answered;
    uint32_t m_nResult = IPCRESULT_SUCCESS;
};

// The name of a command as a box names it: its menu text without mnemonic, accelerator and dots.
wxString CommandNameOf(int commandText);

// When the connection to the server program failed the command (`commandText`: the string of its
// name), tells the user in one box that it was not carried out on the NAS `nas` (nothing had gone
// out) or may not have been (a request had), and answers true: the caller then keeps what the
// user gave. False when it was answered (nothing shown) or the user stopped its wait after a
// request had gone out (told that the NAS may still carry it out: nothing is kept).
bool TellNotCarriedOut(IDialogs& dialogs, const RunOutcome& outcome, int commandText,
                       const wxString& nas);

// A confirmed command whose NAS is not in the list any more: without a connection to the server
// program the NAS is out of reach (told as not carried out), else it has left the list (told
// so). `connected` says which.
void TellNasNotListed(IDialogs& dialogs, bool connected, int commandText, const wxString& nas);
// Tells the user that what the command was chosen for (`what`: a task's or a feed's name) is no
// longer on the NAS `nas`, so it was not carried out.
void TellChoiceGone(IDialogs& dialogs, const wxString& what, const wxString& nas, int commandText);
