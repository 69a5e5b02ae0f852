/*
 * Holds the table of reply rules. For each command, a rule gives its next step, a flag, the keys
 * its reply must carry, an optional data step and promise check, and up to three message rules
 * chosen by the result. constexpr helpers build the rules at compile time. Each task-operation
 * command of the shared command table without an explicit rule gets a generated rule that uses the
 * general text and the command's verb, and static_asserts check the rules against that table.
 * ChooseReplyMessage turns a reply into a box, text and title, and ShowReplyMessage shows it and
 * returns the user's choice.
 */
#include "App/Core/Session/ReplyTable.h"

#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/IPCCmd.h"
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/IpcReplyShape.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

using W = ReplyWhen;
using B = ReplyBox;
using A = ReplyArg;
using T = ReplyTitle;
using N = ReplyNext;

// kNoMessage has the None box, which ends the message walk in ChooseReplyMessage, so a rule's
// unused message places stop the search instead of matching.
constexpr ReplyMessageRule kNoMessage{W::NonZero, 0, B::None, 0, A::None, 0, T::Always, false};

constexpr ReplyMessageRule Fail(B box, int message, A arg = A::None, int title = 0,
                                T titleWhen = T::Always)
{
    // Fail's rule applies to any nonzero result. Its value field stays 0 because NonZero never
    // reads it.
    return {W::NonZero, 0, box, message, arg, title, titleWhen, false};
}

constexpr ReplyRule Rule(uint32_t command, N next, bool repoll, ReplyMessageRule first = kNoMessage,
                         ReplyMessageRule second = kNoMessage, ReplyMessageRule third = kNoMessage)
{
    // A new rule has the task-text flag cleared and no required keys. WithKeys, WithShapeKeys and
    // AddTask each change a copy, and the chained With and Promising calls in the table attach the
    // data step and the promise check.
    return {command, next, repoll, false, {0, 0, 0}, {first, second, third}};
}

constexpr ReplyRule WithKeys(ReplyRule rule, uint32_t a, uint32_t b = 0, uint32_t c = 0)
{
    // Unused places stay 0, and ChooseReplyMessage skips zero keys, so at most three keys can be
    // required.
    rule.aRequiredKeys[0] = a;
    rule.aRequiredKeys[1] = b;
    rule.aRequiredKeys[2] = c;
    return rule;
}

// The rule needs the reply's own data: every key of its command's reply shape but the result and
// the NAS's detail code (a failure may come without a detail).
constexpr ReplyRule WithShapeKeys(ReplyRule rule)
{
    size_t n = 0;
    // Example: a shape of result, detail, host and port puts host and port in places 0 and 1, and
    // place 2 stays 0.
    for (const IpcReplyField& field : IpcReplyFieldsOf(IpcCommandRow(rule.nCommand).reply).Fields())
        if (field.key != IPCKEY_RESULT && field.key != IPCKEY_DETAIL)
            rule.aRequiredKeys[n++] = field.key; // a shape with more keys does not compile here
    return rule;
}

constexpr ReplyRule AddTask(ReplyRule rule)
{
    rule.bAddTaskTexts = true;
    return rule;
}

// A task operation's failure is said by its command; a title only when the NAS cannot be reached.
constexpr ReplyRule TaskOperation(uint32_t command, int message, A arg = A::None, int title = 0)
{
    // A failure shows as an error dialog. Because the rule goes through WithShapeKeys, a reply
    // that lacks any of its shape's data keys shows no message at all.
    return WithShapeKeys(Rule(command, N::Next, true,
                              Fail(B::ErrorDialog, message, arg, title, T::OnlyIfDisconnect)));
}

// Shared by the settings commands: an error box with its title, whatever the failure code.
constexpr ReplyMessageRule kSetConfigFailed =
    Fail(B::Error, IDS_SET_CONFIG_FAILED, A::None, IDS_SET_CONFIG_TITLE);

using D = IReplyData;

// Replies of QueryServer's own list, RefreshServer, RefreshAllServers and SetV3Settings never
// bring an immediate QueryServer: the first three are NAS lists themselves.
constexpr ReplyRule kReplyRules[] = {
    WithShapeKeys(
        Rule(IPCCMD_ADD_SERVER, N::Close, true, Fail(B::Warning, IDS_CONNECT_FAILED, A::HostPort))),
    Rule(IPCCMD_DEL_SERVER, N::Close, true),
    // Only the new address, which the messages name: the rest of the shape is not needed.
    WithKeys(Rule(IPCCMD_MODIFY_SERVER, N::Close, true,
                  {W::Equals, IPCRESULT_SERVER_EXIST, B::Question, IDS_NAS_ALREADY_EXISTS,
                   A::NewAddress, 0, T::Always, false},
                  {W::NonZeroExcept, IPCRESULT_SERVER_EXIST, B::Warning, IDS_CONNECT_FAILED,
                   A::NewHostPort, 0, T::Always, false}),
             IPCKEY_NEW_HOST, IPCKEY_NEW_PORT)
        .With(&D::RenameNas),
    Rule(IPCCMD_QUERY_SERVER, N::None, false).With(&D::TakeNasList),
    AddTask(Rule(IPCCMD_ADD_BT_TASK, N::Next, true,
                 Fail(B::ErrorDialog, IDS_ADD_BT_FAILED, A::TaskName, IDS_ADD_BT_TITLE))),
    AddTask(Rule(IPCCMD_ADD_V1_HTTP_TASK, N::Next, true,
                 Fail(B::ErrorDialog, IDS_ADD_HTTP_FAILED, A::ErrorText, IDS_APP_NAME))),
    Rule(IPCCMD_CONFIRM_PASS, N::Close, true,
         {W::Equals, IPCRESULT_AUTH_FAILED, B::Error, IDS_AUTH_FAILED, A::None, IDS_ERROR,
          T::Always, true}),
    // The NAS's name under the echo key, which this command's reply shape does not carry.
    WithKeys(Rule(IPCCMD_ENABLE_GMILL, N::Close, true,
                  Fail(B::Warning, IDS_ENABLE_SERVICE_FAILED, A::Key6Text)),
             IPCKEY_ECHO),
    WithShapeKeys(Rule(IPCCMD_DEL_TASK, N::Next, true,
                       Fail(B::ErrorDialog, IDS_DELETE_TASK_FAILED, A::TaskName,
                            IDS_DELETE_TASK_TITLE, T::OnlyIfDisconnect))),
    TaskOperation(IPCCMD_START_V1_TASK, IDS_RESTART_FAILED, A::TaskName),
    TaskOperation(IPCCMD_PAUSE_TASK, IDS_PAUSE_FAILED, A::TaskName, IDS_PAUSE_TITLE),
    TaskOperation(IPCCMD_STOP_TASK, IDS_STOP_FAILED),
    TaskOperation(IPCCMD_UP_TASK, IDS_UP_FAILED, A::None, IDS_UP_TITLE),
    TaskOperation(IPCCMD_DOWN_TASK, IDS_DOWN_FAILED, A::None, IDS_DOWN_TITLE),
    Rule(IPCCMD_QUERY_SETTINGS, N::Next, true)
        .With(&D::StoreV1Settings)
        .Promising(&D::HasV1Settings),
    Rule(IPCCMD_SET_V0_SETTINGS, N::Next, true, kSetConfigFailed),
    Rule(IPCCMD_SET_V1_SETTINGS, N::Next, true, kSetConfigFailed),
    Rule(IPCCMD_SET_V2_SETTINGS, N::Next, true, kSetConfigFailed),
    Rule(IPCCMD_RESET_BSD, N::Next, true,
         Fail(B::Error, IDS_SET_CONFIG_FAILED, A::None, IDS_SET_CONFIG_TITLE, T::UnlessFailed)),
    Rule(IPCCMD_ACCESS_SHARE, N::Next, true).With(&D::StoreShareTime),
    Rule(IPCCMD_ACCESS_DHT, N::Next, true).With(&D::StoreDht),
    Rule(IPCCMD_QUERY_JOB_FOLDER, N::Close, true).With(&D::StoreJobFolder),
    Rule(IPCCMD_GET_SHARE_FOLDER, N::Next, true).With(&D::StoreShareFolders),
    Rule(IPCCMD_TASK_DIAGNOSIS, N::Close, true,
         {W::Equals, IPCRESULT_OPERATION_FAILED, B::Error, IDS_DIAGNOSIS_FAILED, A::None, 0,
          T::Always, false},
         {W::NonZero, 0, B::Error, IDS_DIAGNOSIS_FAILED, A::None, IDS_DIAGNOSIS_TITLE, T::Always,
          false},
         {W::Zero, 0, B::Plain, 0, A::ErrorText, IDS_DIAGNOSIS_TITLE, T::Always, false}),
    Rule(IPCCMD_DOWN_FEED, N::Next, true,
         Fail(B::ErrorDialog, IDS_DOWNLOAD_TORRENT_FAILED, A::TaskName)),
    Rule(IPCCMD_QUERY_ACCOUNT, N::Next, true).With(&D::StoreAccounts),
    AddTask(Rule(IPCCMD_ADD_V2_HTTP_TASK, N::Next, true,
                 Fail(B::ErrorDialog, IDS_ADD_HTTP_FAILED, A::ErrorText, IDS_APP_NAME))),
    Rule(IPCCMD_ADD_RSS_FEED, N::Next, true, Fail(B::Error, IDS_ADD_FEED_FAILED)),
    Rule(IPCCMD_DEL_RSS_FEED, N::Next, true, Fail(B::Error, IDS_DELETE_FEED_FAILED)),
    Rule(IPCCMD_EDIT_RSS_FEED, N::Next, true, Fail(B::Error, IDS_EDIT_FEED_FAILED)),
    Rule(IPCCMD_UPDATE_RSS_FEED, N::Next, true, Fail(B::Error, IDS_UPDATE_FEED_FAILED)),
    Rule(IPCCMD_QUERY_RSS_MANAGER, N::Next, true).With(&D::StoreRssFilters),
    Rule(IPCCMD_ADD_RSS_FILTER, N::Next, true),
    Rule(IPCCMD_DEL_RSS_FILTER, N::Next, true),
    Rule(IPCCMD_UPDATE_RSS_FILTER_NAME, N::Next, true),
    Rule(IPCCMD_UPDATE_RSS_FILTER_SETTINGS, N::Next, true),
    Rule(IPCCMD_SET_GLOBAL_SETTINGS, N::Next, true, kSetConfigFailed),
    Rule(IPCCMD_SET_BT_SETTINGS, N::Next, true, kSetConfigFailed),
    Rule(IPCCMD_SET_HTTP_SETTINGS, N::Next, true, kSetConfigFailed),
    Rule(IPCCMD_ADD_ACCOUNT, N::Next, true),
    Rule(IPCCMD_DEL_ACCOUNT, N::Next, true),
    Rule(IPCCMD_UPDATE_ACCOUNT, N::Next, true),
    Rule(IPCCMD_SET_BT_FILE_STATE, N::Next, true,
         Fail(B::ErrorDialog, IDS_FILE_STATE_FAILED, A::TaskName)),
    Rule(IPCCMD_QUERY_BT_FILES, N::Next, true),
    Rule(IPCCMD_QUERY_BT_DETAIL, N::None, true),
    // The list read after the NAS's next cycle: a task operation, which ends with a refresh,
    // shows in its row as soon as the server has it.
    Rule(IPCCMD_REFRESH_SERVER, N::Next, false).With(&D::TakeNasList),
    Rule(IPCCMD_REFRESH_ALL_SERVERS, N::None, false).With(&D::TakeNasList),
    Rule(IPCCMD_TREVLO_APP_CONNECTED, N::None, true),
    // A refused 3.0 settings block is said as the other settings requests say it; a success
    // brings no immediate QueryServer (the refresh queued after it does the work).
    Rule(IPCCMD_SET_V3_SETTINGS, N::Next, false, kSetConfigFailed),
    Rule(IPCCMD_SET_BT_FILE_STATE_V3, N::Next, true,
         Fail(B::ErrorDialog, IDS_FILE_STATE_FAILED, A::TaskName)),
    Rule(IPCCMD_RESUME_ALL_V3, N::Next, true, Fail(B::Error, IDS_OPERATION_FAILED, A::Operation)),
    Rule(IPCCMD_PAUSE_ALL_V3, N::Next, true, Fail(B::Error, IDS_OPERATION_FAILED, A::Operation)),
    Rule(IPCCMD_REMOVE_ALL_V3, N::Next, true, Fail(B::Error, IDS_OPERATION_FAILED, A::Operation)),
    Rule(IPCCMD_CHANGE_PRIORITY_V3, N::Next, true,
         Fail(B::Error, IDS_OPERATION_FAILED, A::Operation)),
    Rule(IPCCMD_QUERY_TREVLO_UPDATE, N::None, true).With(&D::UpdateChecked),
    Rule(IPCCMD_GET_SEARCH_ENGINES_V3, N::Next, true).With(&D::StoreSearchEngines),
    Rule(IPCCMD_SET_SEARCH_ENGINES_V3, N::Next, true,
         Fail(B::Error, IDS_SEARCH_ENGINE_SETUP_FAILED)),
    Rule(IPCCMD_DO_BT_SEARCH_V3, N::Next, true).With(&D::SearchAnswered),
    // What a download marks is the request's (CTaskCommands::OnDownloadSearchResults).
    WithShapeKeys(Rule(IPCCMD_DOWNLOAD_SEARCHED_BT, N::NextNow, true,
                       Fail(B::Error, IDS_DOWNLOAD_TORRENT_FAILED, A::EchoedName))),
};

// Lets the generated rules skip every command that kReplyRules already covers. FindReplyRule would
// reach the explicit rule first in any case.
constexpr bool HasOwnRule(uint32_t command)
{
    for (const ReplyRule& rule : kReplyRules)
        if (rule.nCommand == command)
            return true;
    return false;
}

// A task operation (a row of the command table with the task operation's reply) without a rule
// of its own: its failure is said by the general text, which its verb completes.
constexpr bool TakesTheGeneralRule(const IpcCommandInfo& row)
{
    // A row qualifies only by its reply shape, so a task operation added to the command table
    // without a rule here gets a generated rule on its own.
    return row.reply == IpcReplyShape::TaskOperation && !HasOwnRule(row.id);
}

// Counted at compile time, so the generated array has exactly one place for each qualifying row of
// the command table.
constexpr size_t kGeneralRuleCount = static_cast<size_t>(std::count_if(
    std::begin(ipc_table::kIpcCommands), std::end(ipc_table::kIpcCommands), TakesTheGeneralRule));

constexpr std::array<ReplyRule, kGeneralRuleCount> kGeneralTaskOperationRules = [] {
    // The places are filled in command-table order. All of them are written, because the count
    // above used the same test.
    std::array<ReplyRule, kGeneralRuleCount> rules{};
    size_t n = 0;
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        if (TakesTheGeneralRule(row))
            rules[n++] = TaskOperation(row.id, IDS_OPERATION_FAILED, A::Verb);
    return rules;
}();

// Checked because the general text is completed by the row's verb. A qualifying row without one
// stops the build instead of forming a message without its verb.
constexpr bool GeneralRulesHaveVerbs()
{
    for (const ReplyRule& rule : kGeneralTaskOperationRules)
        if (IpcCommandRow(rule.nCommand).verb == IpcTaskVerb::None)
            return false;
    return true;
}
static_assert(GeneralRulesHaveVerbs(), "a task operation without a text of its own needs a verb");

// Every rule that names an operation in its text is of a command whose row names it.
constexpr bool OperationsAreNamed()
{
    // Walks every message place of every explicit rule. Unused places have the None argument and
    // pass.
    for (const ReplyRule& rule : kReplyRules)
        for (const ReplyMessageRule& m : rule.aMessages)
            if (m.arg == A::Operation && !IpcCommandRow(rule.nCommand).pszOperation)
                return false;
    return true;
}
static_assert(OperationsAreNamed(), "an operation's error text needs its row's operation name");

// The name a global operation of generation 3.0 fails with.
const char* OperationName(uint32_t command)
{
    const IpcCommandInfo* row = FindIpcCommand(command);
    // Gives an empty text instead of a null pointer when the command has no row or the row has no
    // operation name, so the wxString built from it is always valid.
    return row && row->pszOperation ? row->pszOperation : "";
}

bool Applies(const ReplyMessageRule& rule, uint32_t result)
{
    // With Equals and NonZeroExcept on the same value, one rule takes that code and the next takes
    // every other failure. For MODIFY_SERVER, the exists code asks a question, and any other
    // nonzero result warns that the connection failed.
    switch (rule.when) {
    case W::NonZero: return result != 0;
    case W::Equals: return result == rule.value;
    case W::NonZeroExcept: return result != 0 && result != rule.value;
    case W::Zero: return result == 0;
    }
    // Reached only for a value outside the enumeration, which matches nothing.
    return false;
}

bool HasKey(const CIPCCmd& reply, uint32_t key)
{
    uint32_t length = 0;
    // A key counts as present when its length can be read, whatever type its value has.
    return reply.GetParamLength(key, length);
}

wxString TextOf(const CIPCCmd& reply, uint32_t key)
{
    wxString text;
    // A missing argument gives an empty text here and 0 in UIntOf, so a message still forms. The
    // rule's required keys are checked before either is used.
    reply.GetParamString(key, text);
    return text;
}

uint32_t UIntOf(const CIPCCmd& reply, uint32_t key)
{
    uint32_t value = 0;
    reply.GetParamUInt(key, value);
    return value;
}

wxString Format(int messageId, const wxString& arg)
{
    wxString format = GuiString(messageId);
    // The argument is passed only when the text has a %s, so a text without the placeholder shows
    // as it is.
    return format.Contains("%s") ? wxString::Format(format, arg) : format;
}

// What the server says of its own NAS list, which any command that changes the list (or the
// greeting) may carry beside its result: the settings file under the error-text key.
bool NasListNotice(const CIPCCmd& reply, ReplyMessage& out)
{
    wxString file;
    const uint32_t command = reply.GetCommand();
    // Without a file named under the error-text key there is no notice, and the rule's own message
    // is chosen instead.
    if (!reply.GetParamString(IPCKEY_ERROR_TEXT, file))
        return false;
    // For the greeting, a named file always gives a warning, whatever the result. When a detail
    // code is present, the system's text for it is added.
    if (command == IPCCMD_TREVLO_APP_CONNECTED) {
        // With the system's reason: the file could not be read at all, and nothing is kept aside.
        uint32_t error = 0;
        out.box = B::Warning;
        out.text = reply.GetParamUInt(IPCKEY_DETAIL, error)
                       ? wxString::Format(GuiString(IDS_NAS_LIST_UNREADABLE), file,
                                          wxString(std::strerror(static_cast<int>(error))))
                       : wxString::Format(GuiString(IDS_NAS_LIST_UNREAD), file);
        return true;
    }
    // For other commands, the notice applies only when IsNasListNotSaved holds. A file name on any
    // other reply falls through to the rule.
    if (!IsNasListNotSaved(reply))
        return false;
    uint32_t error = 0;
    // A missing detail leaves the error at 0, which is still passed to strerror.
    reply.GetParamUInt(IPCKEY_DETAIL, error);
    // Only an added NAS is taken back; every other change holds until the server ends.
    const int message =
        command == IPCCMD_ADD_SERVER ? IDS_NAS_LIST_NOT_SAVED_UNDONE : IDS_NAS_LIST_NOT_SAVED_KEPT;
    out.box = B::Error;
    out.text = wxString::Format(GuiString(message), file,
                                wxString(std::strerror(static_cast<int>(error))));
    return true;
}

wxString FormatPair(int messageId, const wxString& host, uint32_t port)
{
    wxString format = GuiString(messageId);
    // The host is passed before the port, so the text must take %s before %d. If either
    // placeholder is missing, the text is shown unformatted.
    return format.Contains("%s") && format.Contains("%d")
               ? wxString::Format(format, host, static_cast<int>(port))
               : format;
}

} // namespace

bool IsNasListNotSaved(const CIPCCmd& reply)
{
    static constexpr uint32_t kListCommands[] = {IPCCMD_ADD_SERVER, IPCCMD_DEL_SERVER,
                                                 IPCCMD_MODIFY_SERVER, IPCCMD_CONFIRM_PASS,
                                                 IPCCMD_ENABLE_GMILL};
    uint32_t result = 0;
    uint32_t length = 0;
    // All four conditions must hold: a list command, a readable result, the operation-failed code,
    // and an error-text argument whose length can be read.
    return std::find(std::begin(kListCommands), std::end(kListCommands), reply.GetCommand()) !=
               std::end(kListCommands) &&
           reply.GetParamUInt(IPCKEY_RESULT, result) && result == IPCRESULT_OPERATION_FAILED &&
           reply.GetParamLength(IPCKEY_ERROR_TEXT, length);
}

const ReplyRule* FindReplyRule(uint32_t command)
{
    // Explicit rules are searched before the generated ones, so an explicit rule always wins for
    // its command.
    for (const ReplyRule& rule : kReplyRules)
        if (rule.nCommand == command)
            return &rule;
    for (const ReplyRule& rule : kGeneralTaskOperationRules)
        if (rule.nCommand == command)
            return &rule;
    return nullptr;
}

ReplyMessage ChooseReplyMessage(const CIPCCmd& reply, const wxString& currentTaskName)
{
    ReplyMessage out;
    const uint32_t command = reply.GetCommand();
    const ReplyRule* rule = FindReplyRule(command);
    uint32_t result = 0;
    // No rule, or a reply without a result argument, gives the message exactly as it was
    // constructed.
    if (!rule || !reply.GetParamUInt(IPCKEY_RESULT, result))
        return out;
    // The NAS-list notice takes precedence over every rule message. It is read before the
    // required-key check, so it shows even when the reply lacks the rule's data keys.
    if (NasListNotice(reply, out))
        return out;
    // A reply missing any required key shows nothing, not even a failure message. For example, a
    // MODIFY_SERVER reply without the new port shows no message.
    for (uint32_t key : rule->aRequiredKeys)
        if (key && !HasKey(reply, key))
            return out;

    // The first rule that applies wins, in table order. A TASK_DIAGNOSIS reply with the
    // operation-failed code matches its Equals rule before the NonZero one, so it gets no title. A
    // success falls to the Zero rule, which shows the reply's error text titled.
    for (const ReplyMessageRule& m : rule->aMessages) {
        // A None box marks the end of the used places, so no later place is looked at.
        if (m.box == B::None)
            break;
        if (!Applies(m, result))
            continue;
        wxString text;
        switch (m.arg) {
        case A::None: text = GuiString(m.nMessageId); break;
        // The task name comes from the caller, not from the reply.
        case A::TaskName: text = Format(m.nMessageId, currentTaskName); break;
        case A::HostPort:
            text = FormatPair(m.nMessageId, TextOf(reply, IPCKEY_HOST), UIntOf(reply, IPCKEY_PORT));
            break;
        case A::NewHostPort:
            text = FormatPair(m.nMessageId, TextOf(reply, IPCKEY_NEW_HOST),
                              UIntOf(reply, IPCKEY_NEW_PORT));
            break;
        case A::NewAddress:
            // Formats host:port itself and passes the pair as a single %s argument.
            text = Format(m.nMessageId,
                          wxString::Format("%s:%d", TextOf(reply, IPCKEY_NEW_HOST),
                                           static_cast<int>(UIntOf(reply, IPCKEY_NEW_PORT))));
            break;
        case A::Key6Text: text = Format(m.nMessageId, TextOf(reply, IPCKEY_ECHO)); break;
        case A::ErrorText:
            // A refusal without a text of its own is said without an empty sentence.
            if (m.nMessageId == IDS_ADD_HTTP_FAILED)
                text = AddHttpFailedText(TextOf(reply, IPCKEY_ERROR_TEXT));
            else
                text = m.nMessageId ? Format(m.nMessageId, TextOf(reply, IPCKEY_ERROR_TEXT))
                                    : TextOf(reply, IPCKEY_ERROR_TEXT);
            break;
        case A::EchoedName: text = Format(m.nMessageId, TextOf(reply, IPCKEY_FILTER_NAME)); break;
        case A::Operation: text = Format(m.nMessageId, wxString(OperationName(command))); break;
        // Generated rules use this case: the general text takes the verb text of the command's
        // row.
        case A::Verb:
            text = Format(m.nMessageId, wxString(IpcTaskVerbText(IpcCommandRow(command).verb)));
            break;
        }
        // For add-task rules, two specific detail codes replace the text formed above with fixed
        // messages. Any other detail, or none, keeps that text.
        if (rule->bAddTaskTexts) {
            uint32_t detail = 0;
            if (reply.GetParamUInt(IPCKEY_DETAIL, detail)) {
                if (detail == 901)
                    text = GuiString(IDS_TASK_LIMIT_REACHED);
                else if (detail == 8031)
                    text = GuiString(IDS_TASK_ALREADY_EXISTS);
            }
        }
        // Examples: a pause failing with the disconnect code gets its title, while a pause failing
        // with any other code shows none. RESET_BSD shows its title for every failure except the
        // operation-failed code.
        bool titled = m.nTitleId != 0;
        if (m.titleWhen == T::OnlyIfDisconnect)
            titled = titled && result == IPCRESULT_SERVER_DISCONNECT;
        else if (m.titleWhen == T::UnlessFailed)
            titled = titled && result != IPCRESULT_OPERATION_FAILED;
        out.box = m.box;
        out.text = text;
        out.title = titled ? GuiString(m.nTitleId) : wxString();
        // Copied for ShowReplyMessage, which uses it to pick the owner.
        out.bFrameOwner = m.bFrameOwner;
        return out;
    }
    return out;
}

int ShowReplyMessage(IDialogs& dialogs, IWaitDialog* wait, const ReplyMessage& message)
{
    // A frame-owned message passes a null owner instead of the wait dialog.
    IWaitDialog* owner = message.bFrameOwner ? nullptr : wait;
    BoxIcon icon = BoxIcon::None;
    switch (message.box) {
    // With no message there is nothing to show, and the caller gets OK as if the user had
    // accepted.
    case ReplyBox::None: return kDialogOk;
    // Only the error dialog returns the user's own choice, which may be the cancel that stops a
    // queue's run.
    case ReplyBox::ErrorDialog: return dialogs.ShowErrorDialog(owner, message.text, message.title);
    case ReplyBox::Error: icon = BoxIcon::Error; break;
    case ReplyBox::Warning: icon = BoxIcon::Warning; break;
    case ReplyBox::Question: icon = BoxIcon::Question; break;
    case ReplyBox::Plain: icon = BoxIcon::None; break;
    }
    // Message boxes have only an OK button, so every path through them returns OK.
    dialogs.ShowMessageBox(owner, message.text, message.title, icon, BoxButtons::Ok);
    return kDialogOk;
}
