#pragma once
// The GUI's own messages, beyond the numbers of the inherited string table: what became of a
// command, a link, an addition or a change that was not simply carried out (the server program's
// connection, the NAS list's file, the update check, a wait the user stopped), and the names the
// boxes about them give. They are numbers of the one string table (GuiStrings.h), which looks
// their built-in English texts up here; a number is used in one of the two lists only.
#include <cstddef>

// An entry of a built-in list of texts: its number and its English text (UTF-8).
struct GuiStringEntry {
    int id;
    const char* text;
};

// True when no number stands twice in `table`: a number listed twice would give the second text
// to no one.
template <std::size_t N> constexpr bool EachStringIdOnce(const GuiStringEntry (&table)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (table[i].id == table[j].id)
                return false;
    return true;
}

enum OutcomeStringId : int {
    IDS_JOB_NO_FILE_MANAGER = 4001, // "No file manager could open %s."
    IDS_NAS_GONE = 4002,            // formatted with the NAS's name and what was not added
    IDS_NAS_GONE_LINKS = 4003,      // formatted with the NAS's name and how many links
    IDS_NAS_GONE_TORRENTS = 4004,   // formatted with the NAS's name and how many torrent files
    IDS_FILTER_NOT_SAVED = 4005,    // formatted with the RSS filter's name
    IDS_FILTERS_NOT_SAVED = 4006,   // formatted with the RSS filters' names
    IDS_SERVER_PROGRAM_LOST = 4020, // an addition the lost connection kept from the NAS
    IDS_NAS_LEFT = 4021,            // an addition for a NAS that left the list meanwhile
    // The server's NAS list: formatted with its settings file and the system's reason.
    IDS_NAS_LIST_NOT_SAVED_UNDONE = 4530,
    IDS_NAS_LIST_NOT_SAVED_KEPT = 4531,
    IDS_NAS_LIST_UNREAD = 4532,     // formatted with where the copy of the unread list is kept
    IDS_NAS_LIST_UNREADABLE = 4533, // formatted with its settings file and the system's reason
    // The check for a newer release the user asked for, when it could not run.
    IDS_UPDATE_NO_HOST = 4540,
    IDS_UPDATE_CHECK_FAILED = 4541,
    IDS_HELP_NO_BROWSER = 4542, // formatted with the help page's path
    // The server program: its connection lost, and a copy the GUI started that ended at once
    // (formatted with what it wrote on standard error, or with its exit status).
    IDS_SERVER_LOST = 4543,
    IDS_SERVER_ENDED = 4544,
    IDS_SERVER_ENDED_SILENT = 4545,
    // A connection the server program closed before it answered: it serves ten programs already.
    IDS_SERVER_FULL = 4546,
    // A link longer than any dialog holds: formatted with its bytes, the limit and its beginning.
    IDS_LINK_TOO_LONG = 4550,
    // A link the NAS refused without a text of its own (IDS_ADD_HTTP_FAILED carries the text).
    IDS_ADD_HTTP_FAILED_PLAIN = 4551,
    // The check for a newer release the user asked for found no server program to ask, or lost
    // it before the answer.
    IDS_UPDATE_NOT_CONNECTED = 4552,
    IDS_UPDATE_CONNECTION_LOST = 4553,
    // A command the connection to the server program failed: formatted with the command's name
    // and the NAS's; not sent at all, or sent and not answered.
    IDS_NOT_DONE_NO_CONNECTION = 4554,
    IDS_NOT_DONE_LOST = 4555,
    // The NAS a confirmed command was for has left the list: formatted with its name and the
    // command's.
    IDS_NOT_DONE_NAS_GONE = 4556,
    // What a confirmed command or a dialog's OK was for (a task, a feed) has left its NAS:
    // formatted with its name, the NAS's name and the command's.
    IDS_NOT_DONE_CHOICE_GONE = 4590,
    // A command whose wait the user stopped after its request had gone out: formatted with the
    // command's name and the NAS's.
    IDS_NOT_DONE_STOPPED = 4580,
    // A numbered batch for a NAS that takes none: formatted with the NAS's name.
    IDS_BATCH_NOT_TAKEN = 4570,
    // The selected NAS holds more tasks than its lists carry (the server cut them): formatted
    // with the tasks it holds and those shown.
    IDS_TASK_LIST_CUT = 4557,
    // A feed URL longer than the feed dialogs take: formatted with its length and the limit.
    IDS_FEED_URL_TOO_LONG = 4591,
    // Lines of a box of links left out for a link too long, the others kept: formatted with the
    // line's number (or the lines' numbers) and the message of the first such link.
    IDS_LINK_LINE_LEFT_OUT = 4592,
    IDS_LINK_LINES_LEFT_OUT = 4593,
    // Links of one add the lost connection cut short: the NAS's name, the links added and all
    // of them; the link whose request had gone out; how many come back in the dialog.
    IDS_LINKS_ADDED_BEFORE_LOST = 4594,
    IDS_LINK_MAY_BE_ADDED = 4595,
    IDS_LINKS_COME_BACK = 4596,
    // A command whose wait the user stopped before its request went out: formatted with the
    // command's name and the NAS's.
    IDS_NOT_DONE_STOPPED_UNSENT = 4620,
    // A command of several requests not all of which were answered: formatted with the
    // command's name, the NAS's and why (one of the three after it); then a line for each fate,
    // formatted with the things of that fate (and, past the few named, how many more).
    IDS_COMMAND_PARTS = 4621,
    IDS_COMMAND_WHY_STOPPED = 4622,
    IDS_COMMAND_WHY_LOST = 4623,
    IDS_COMMAND_WHY_NOT_CONNECTED = 4624,
    IDS_COMMAND_PART_DONE = 4625,
    IDS_COMMAND_PART_REFUSED = 4626,
    IDS_COMMAND_PART_MAY_HAVE = 4627,
    IDS_COMMAND_PART_NOT_SENT = 4628,
    IDS_COMMAND_PART_MORE = 4629,
    // The names of the commands a NAS's prompts send, as the boxes about them name them.
    IDS_COMMAND_LOG_IN = 4630,
    IDS_COMMAND_ENABLE_SERVICE = 4631,
    // Links of one add the user's Stop cut short, as IDS_LINKS_ADDED_BEFORE_LOST.
    IDS_LINKS_ADDED_BEFORE_STOPPED = 4632,
    // BT File for a task whose files the NAS has not told yet (or could not): formatted with the
    // task's name.
    IDS_BT_FILES_NOT_KNOWN = 4633,
};

// The built-in English text (UTF-8) of a number of this list; null for any other number.
const char* OutcomeStringText(int id);
