#pragma once
// What a client program does with each reply of the server program, as data: what it keeps of the
// reply's data and where (its data step, ReplyStore.h), how the handling continues (the next
// queued request, the end of the wait of a request sent at once, or nothing), whether a result of
// 0 makes the frame poll the server list again at once, and which message a failure shows. A row
// is the default completion (ReplyCompletion.h) of its command's requests: a request that carries
// a completion of its own replaces the parts it gives. The session runs the rows of its program:
// the GUI's are here, the browser program has its own few.
#include "App/Core/Session/ReplyStore.h"

#include <wx/string.h>

#include <cstdint>

class CIPCCmd;
class IDialogs;
class IWaitDialog;

enum class ReplyBox : uint8_t {
    None,
    Error,       // message box with the error icon
    Warning,     // message box with the warning icon
    Question,    // message box with the question icon
    Plain,       // message box without icon
    ErrorDialog, // the error dialog with "Skip" and "Cancel"; Cancel stops the queue
};

// When a message rule applies, by the reply's result code.
enum class ReplyWhen : uint8_t {
    NonZero,       // any failure
    Equals,        // exactly `value`
    NonZeroExcept, // any failure other than `value`
    Zero,          // success
};

// What fills the message's "%s" (or, for a rule without a string, is the message).
enum class ReplyArg : uint8_t {
    None,
    TaskName,    // the frame's current task name
    HostPort,    // "%s:%d"-style pair of keys 1 and 2
    NewHostPort, // the pair of keys 7 and 8
    NewAddress,  // keys 7 and 8 written as one "host:port" text
    Key6Text,    // the text of key 6
    ErrorText,   // IPCKEY_ERROR_TEXT, the NAS's own text
    EchoedName,  // the text of key 99
    Operation,   // the name of the global operation (resume, pause, remove all, priority)
    Verb,        // the verb of the task operation ("resume")
};

enum class ReplyTitle : uint8_t {
    Always,
    OnlyIfDisconnect, // only when the result is 11 (the NAS cannot be reached)
    UnlessFailed,     // not when the result is 9 (the NAS request failed)
};

struct ReplyMessageRule {
    ReplyWhen when;
    uint32_t value;
    ReplyBox box;
    int nMessageId; // string id; 0: the argument is the message
    ReplyArg arg;
    int nTitleId; // 0: no title
    ReplyTitle titleWhen;
    bool bFrameOwner; // owned by the frame even while a wait dialog runs
};

struct ReplyRule {
    // The command's name and arguments are in Common/IpcCommandTable.h.
    uint32_t nCommand;
    ReplyNext next;
    // The handler reads the result, so a result of 0 brings QueryServer at once.
    bool bRepoll;
    // Detail 901 and 8031 replace the message with the task-limit and task-exists texts.
    bool bAddTaskTexts;
    // Keys without which no message is shown (0: unused).
    uint32_t aRequiredKeys[3];
    // The first rule that applies is shown; a rule with box None ends the list.
    ReplyMessageRule aMessages[3];
    // What the reply's data does, whatever its result (a step looks at the result itself); null
    // when it leaves nothing behind.
    ReplyDataStep data = nullptr;
    // A success without what this says it carries counts as a failure; null: any success is one.
    ReplyPromise promise = nullptr;

    constexpr ReplyRule With(ReplyDataStep step) const
    {
        ReplyRule rule = *this;
        rule.data = step;
        return rule;
    }
    constexpr ReplyRule Promising(ReplyPromise check) const
    {
        ReplyRule rule = *this;
        rule.promise = check;
        return rule;
    }
    // Runs the data step on `target`.
    void RunData(IReplyData& target, const ReplyInput& in) const
    {
        if (data)
            (target.*data)(in);
    }
};

// A reply to a command that changes the server's NAS list, saying that the change could not be
// saved: OperationFailed, with the settings file under the error-text key and the system's error
// number under the detail key. An added NAS was not added; any other change holds until the
// server program ends.
bool IsNasListNotSaved(const CIPCCmd& reply);

// The GUI's rule of a command id; null for ids without a handler (QueryServer2 and unknown ids).
// The one place a reply's command picks what happens to it.
const ReplyRule* FindReplyRule(uint32_t command);
// Where a program looks up its rules.
using ReplyRuleLookup = const ReplyRule* (*)(uint32_t command);

// One message to show.
struct ReplyMessage {
    ReplyBox box = ReplyBox::None;
    wxString text;
    wxString title;
    bool bFrameOwner = false;
};

// The message a reply calls for; box None when it calls for none (success, a missing key, a
// command without messages).
ReplyMessage ChooseReplyMessage(const CIPCCmd& reply, const wxString& currentTaskName);

// Shows the message box or error dialog of a rule's message, over `wait` unless it belongs to the
// frame; the user's choice.
int ShowReplyMessage(IDialogs& dialogs, IWaitDialog* wait, const ReplyMessage& message);
