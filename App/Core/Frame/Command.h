#pragma once
// A command's road. When the user asks, the command takes the identity of the NAS it was asked
// about (host and port, and the name the tree shows); the tasks and feeds on it keep theirs in
// the task commands' picks. Find() is the one way back to the NAS: Run calls it when OK comes,
// after any inner dialog and just before the requests go, and when the NAS is gone it says so
// once and the command sends nothing. What the user gave stays with the command (its requests
// carry it, each with what it acts on, held until Start), never with the dialog. Each request keeps
// its own state in its reply slot: not sent, sent and not answered, answered with a result; Stop, a
// lost connection and the background program's end change only those states. End() is the one place
// a command ends: from the states it tells, in one box naming the NAS and the things as the tree
// shows them, what was carried out, what may have been (sent, not answered) and what was not (not
// sent); NotSent() names what goes back into the dialog, so that OK again sends only that and
// nothing twice.
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Session/SendCmdInfo.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCommand : public std::enable_shared_from_this<CCommand> {
public:
    // What became of one request.
    enum class Fate : uint8_t {
        CarriedOut, // answered with success
        Refused,    // answered with a failure, which its reply's message told
        MayHave,    // sent, and not answered: the wait was stopped or the connection went
        NotSent,    // never went out: no connection, stopped or lost before its turn
    };

    // Takes the NAS's identity now, while it is the one the user chose.
    CCommand(const FrameParts& parts, int commandText, const CServer& nas);
    CCommand(const FrameParts& parts, int commandText, ChosenNas nas);

    // The chosen NAS as the tree holds it now; null when it is gone (or there is no
    // connection), told once: the command then sends nothing.
    CServer* Find();
    const ChosenNas& Nas() const { return m_Nas; }
    int CommandText() const { return m_nCommandText; }

    // A request of the command acting on `what` (a task's name, a link, an account; empty for
    // the command as a whole), held until Start; its index among the command's requests.
    size_t Add(SendCmd_Info info, const wxString& what = wxString());
    // A request that follows the command's own (a refresh): it goes with them, and what becomes
    // of it is not the command's outcome.
    void AddFollowUp(SendCmd_Info info);
    size_t GetCount() const { return m_Requests.size(); }
    // The road every command takes: finds the chosen NAS again, queues the requests and returns
    // while their wait shows, the loop it came from going on; `done` runs from that loop once
    // every request has ended (or at once, told, when the NAS is gone: Gone()). The command is
    // held (make it with std::make_shared) until `done` has run.
    using Done = std::function<void(CCommand&)>;
    void Start(Done done, WaitParent parent = WaitParent::Frame, WaitOwner* requester = nullptr);
    // Start found the chosen NAS gone and said so; nothing was sent.
    bool Gone() const { return m_bGone; }

    Fate FateOf(size_t index) const;
    // The indices of the requests that never went out, in order: what goes back to the dialog.
    std::vector<size_t> NotSent() const;
    // Every request was answered (carried out or refused).
    bool Answered() const;
    // The replies' result: the first failure's, else success; kRequestNotCarriedOut when a
    // request was not answered.
    uint32_t Result() const;

    // The command's one end: tells in one box, when a request was not answered, what was
    // carried out, what may have been and what was not. True when anything was not answered
    // (the caller keeps what NotSent() names); nothing is shown otherwise, as each reply showed
    // its own message.
    bool End();

private:
    // Finds the chosen NAS again and queues what is held; false, every request not sent, when
    // it is gone.
    bool Send();
    // Keeps why the first request that was not answered was not.
    void NoteWhy();

    struct Request {
        wxString what;
        std::shared_ptr<ReplySlot> slot;
    };

    FrameParts m_Parts;
    int m_nCommandText;
    ChosenNas m_Nas;
    CQueueRun m_Run;
    std::vector<Request> m_Requests;
    // What Run sends, in order (the command's own requests and the follow-ups).
    std::vector<SendCmd_Info> m_Held;
    // Run found the chosen NAS gone, and said so.
    bool m_bGone = false;
    // Why requests were not answered, as the wait ended: the first that was not, in order.
    RequestEnd m_Why = RequestEnd::Answered;
};
