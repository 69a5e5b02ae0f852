/*
 * Keeps the built-in English texts of the GUI's outcome message numbers in one constant table and
 * finds a text by scanning that table for its number. The table sits in an unnamed namespace, so
 * OutcomeStringText is the only way to reach it. A compile-time check refuses a table that lists a
 * number twice. Lookup goes by number alone, so the order of the rows does not matter.
 */
#include "App/Core/Base/OutcomeStrings.h"

namespace {

// The placeholders are printf-style, so formatting a text needs arguments of the count and types
// they name: IDS_NAS_GONE_LINKS takes a string and then a long long, and IDS_LINK_TOO_LONG takes
// two unsigned longs and then a string. For example, IDS_TASK_LIST_CUT with 5000 and 2000 reads
// "The NAS holds 5000 tasks; 2000 of them are shown." The rows follow neither the enumerators'
// order nor their numbers (4590 stands before 4580). The linear lookup allows this. Texts without
// a placeholder, such as IDS_COMMAND_LOG_IN, are used as they stand.
constexpr GuiStringEntry kOutcomeStrings[] = {
    {IDS_JOB_NO_FILE_MANAGER, "No file manager could open %s."},
    {IDS_NAS_GONE, "The NAS %s is no longer in Trevlo. %s was not added."},
    {IDS_NAS_GONE_LINKS, "The NAS %s is no longer in Trevlo. %lld links were not added."},
    {IDS_NAS_GONE_TORRENTS,
     "The NAS %s is no longer in Trevlo. %lld torrent files were not added."},
    {IDS_FILTER_NOT_SAVED, "The changes to the RSS filter %s could not be saved."},
    {IDS_FILTERS_NOT_SAVED, "The changes to the RSS filters %s could not be saved."},
    {IDS_SERVER_PROGRAM_LOST,
     "The connection to Trevlo's background program was lost. The task was not added."},
    {IDS_NAS_LEFT, "The NAS is no longer in Trevlo. The task was not added."},
    {IDS_NAS_LIST_NOT_SAVED_UNDONE,
     "The NAS list could not be saved in %s: %s. The NAS was not added."},
    {IDS_NAS_LIST_NOT_SAVED_KEPT,
     "The NAS list could not be saved in %s: %s. The change holds only until TrevloServer "
     "ends; after that the NAS list is as it was saved before."},
    {IDS_NAS_LIST_UNREAD,
     "The saved NAS list could not be read completely. A copy of it is kept in %s."},
    {IDS_NAS_LIST_UNREADABLE,
     "The saved NAS list in %s could not be read: %s. It is left as it is, and no change to the "
     "NAS list is saved until TrevloServer is started again with the file readable."},
    {IDS_UPDATE_NO_HOST, "Could not check for updates: no release host is set (the setting "
                         "\"ReleaseHost\" of TrevloServer)."},
    {IDS_UPDATE_CHECK_FAILED,
     "Could not check for updates: the release host could not be reached, or its list of "
     "releases could not be read."},
    {IDS_HELP_NO_BROWSER, "No web browser could open the help page. The page is at:\n%s"},
    {IDS_SERVER_LOST, "The connection to the background program TrevloServer is lost. "
                      "Reconnecting..."},
    {IDS_SERVER_FULL, "The background program TrevloServer serves ten programs already. Trying "
                      "again..."},
    {IDS_SERVER_ENDED, "The background program TrevloServer ended as soon as it started:\n%s"},
    {IDS_SERVER_ENDED_SILENT, "The background program TrevloServer ended as soon as it started "
                              "(exit status %d), without saying why."},
    {IDS_LINK_TOO_LONG, "A link of %lu bytes is too long, and was not added: Trevlo takes links of "
                        "at most %lu bytes. The link begins \"%s\"."},
    {IDS_ADD_HTTP_FAILED_PLAIN,
     "Failed to create a new HTTP/FTP download. Please check the settings and try again."},
    {IDS_UPDATE_NOT_CONNECTED,
     "Could not check for updates: Trevlo is not connected to its background program "
     "TrevloServer."},
    {IDS_UPDATE_CONNECTION_LOST,
     "Could not check for updates: the connection to the background program TrevloServer was "
     "lost before it answered."},
    {IDS_NOT_DONE_NO_CONNECTION,
     "\"%s\" was not carried out on the NAS %s: Trevlo is not connected to its background "
     "program TrevloServer."},
    {IDS_NOT_DONE_LOST,
     "\"%s\" may not have been carried out on the NAS %s: the connection to the background "
     "program TrevloServer was lost before the NAS answered."},
    {IDS_NOT_DONE_NAS_GONE, "The NAS %s is no longer in Trevlo. \"%s\" was not carried out."},
    {IDS_NOT_DONE_CHOICE_GONE, "\"%s\" is no longer on the NAS %s. \"%s\" was not carried out."},
    {IDS_NOT_DONE_STOPPED,
     "\"%s\" may still be carried out on the NAS %s: the wait for its answer was stopped after "
     "its request had gone to the background program TrevloServer."},
    {IDS_BATCH_NOT_TAKEN,
     "The NAS %s does not take numbered batch links (Wildcard Setting). No task was added: add "
     "the links one by one, or choose another NAS for the batch."},
    {IDS_TASK_LIST_CUT, "The NAS holds %u tasks; %u of them are shown."},
    {IDS_FEED_URL_TOO_LONG, "The feed URL has %lu characters; a feed URL may have at most %lu."},
    {IDS_LINK_LINE_LEFT_OUT, "Line %lu of the text was left out; the other lines were kept. %s"},
    {IDS_LINK_LINES_LEFT_OUT, "Lines %s of the text were left out; the other lines were kept. %s"},
    {IDS_LINKS_ADDED_BEFORE_LOST,
     "The connection to the background program TrevloServer was lost while links were added to "
     "the NAS %s: %lld of the %lld links were added."},
    {IDS_LINK_MAY_BE_ADDED, "This link may or may not have been added: %s"},
    {IDS_LINKS_COME_BACK, "The links not sent yet (%lld) come back in the dialog."},
    {IDS_NOT_DONE_STOPPED_UNSENT,
     "\"%s\" was not carried out on the NAS %s: the wait was stopped before its request went to "
     "the background program TrevloServer."},
    {IDS_COMMAND_PARTS, "\"%s\" on the NAS %s: %s"},
    {IDS_COMMAND_WHY_STOPPED, "the wait for the answers was stopped."},
    {IDS_COMMAND_WHY_LOST,
     "the connection to the background program TrevloServer was lost before the NAS answered."},
    {IDS_COMMAND_WHY_NOT_CONNECTED,
     "Trevlo is not connected to its background program TrevloServer."},
    {IDS_COMMAND_PART_DONE, "Carried out: %s."},
    {IDS_COMMAND_PART_REFUSED, "Refused by the NAS: %s."},
    {IDS_COMMAND_PART_MAY_HAVE,
     "May still be carried out, or may not have been, as its request had gone out: %s."},
    {IDS_COMMAND_PART_NOT_SENT, "Not carried out, as its request was never sent: %s."},
    {IDS_COMMAND_PART_MORE, "%lu more"},
    {IDS_COMMAND_LOG_IN, "Log In"},
    {IDS_COMMAND_ENABLE_SERVICE, "Enable Gathermill"},
    {IDS_LINKS_ADDED_BEFORE_STOPPED,
     "The wait was stopped while links were added to the NAS %s: %lld of the %lld links were "
     "added."},
    {IDS_BT_FILES_NOT_KNOWN,
     "The files of the task %s are not known yet: they show on its Files tab once Trevlo has "
     "read them from the NAS. Please try again then."},
};

// Runs at compile time over every pair of rows, which is 1225 comparisons for these 50 rows, and
// stops the build on a repeated number. OutcomeStringText returns the first match, so a second row
// with the same number would never be reached.
static_assert(EachStringIdOnce(kOutcomeStrings), "a string number is listed twice");

} // namespace

// Returns the first row whose number matches, as a pointer into the static table that stays valid
// for the whole run. Any number without a row, such as one from the inherited string table, gives
// null, and a caller must check for null before formatting.
const char* OutcomeStringText(int id)
{
    for (const GuiStringEntry& e : kOutcomeStrings)
        if (e.id == id)
            return e.text;
    return nullptr;
}
