// The NAS-list count both client programs read through the reply's shape before they take a list.
#include "App/Core/Session/ReplyReaders.h"
#include "tests/app/AppTestSupport.h"

#include "Common/IpcCommands.h"
#include "Common/IpcReplyShape.h"
#include "Common/VendorKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace apptest;

namespace {

// One row: a label printed when the row fails, the command the reply is built for, its arguments
// in the order they are sent, and the count expected, or nullopt where the reader must give
// nothing.
struct CountCase {
    const char* what;
    uint32_t command;
    std::vector<IpcArg> args;
    std::optional<uint32_t> expected;
};

// A count is given only when the reply holds a success result, a server count and at least that
// many records, and only for a server-list command. "count beyond the reply" claims 1000000 with
// one record and gets nullopt, and a share-folder reply gets nullopt even though its result is a
// success.
TEST(ReplyReaders, NasListCountIsReadOnlyFromASuccessfulListTheReplyCanHold)
{
    // The records' bytes are never looked at by these rows; only how many record arguments the
    // reply carries counts.
    const uint8_t record[4] = {};
    const IpcArg one = IpcArg::B(IPCKEY_SERVER_RECORD, record, sizeof record);
    // The second record takes the key one past the first, so a list of n records runs from
    // IPCKEY_SERVER_RECORD to IPCKEY_SERVER_RECORD + n - 1.
    const IpcArg two = IpcArg::B(IPCKEY_SERVER_RECORD + 1, record, sizeof record);
    const IpcArg ok = IpcArg::U(IPCKEY_RESULT, IPCRESULT_SUCCESS);
    const std::vector<CountCase> cases = {
        {"full list", IPCCMD_QUERY_SERVER, {IpcArg::U(IPCKEY_SERVER_COUNT, 2), one, two, ok}, 2},
        {"short list", IPCCMD_QUERY_SERVER2, {IpcArg::U(IPCKEY_SERVER_COUNT, 1), one, ok}, 1},
        {"no NAS", IPCCMD_QUERY_SERVER, {IpcArg::U(IPCKEY_SERVER_COUNT, 0), ok}, 0},
        {"failed",
         IPCCMD_QUERY_SERVER2,
         {IpcArg::U(IPCKEY_SERVER_COUNT, 0), IpcArg::U(IPCKEY_RESULT, IPCRESULT_OPERATION_FAILED)},
         std::nullopt},
        {"no result", IPCCMD_QUERY_SERVER, {IpcArg::U(IPCKEY_SERVER_COUNT, 0)}, std::nullopt},
        {"no count", IPCCMD_QUERY_SERVER2, {ok}, std::nullopt},
        {"count beyond the reply",
         IPCCMD_QUERY_SERVER,
         {IpcArg::U(IPCKEY_SERVER_COUNT, 1000000), one, ok},
         std::nullopt},
        {"not a NAS list",
         IPCCMD_GET_SHARE_FOLDER,
         {IpcArg::U(IPCKEY_TEXT_COUNT, 0), ok},
         std::nullopt},
    };
    for (const CountCase& c : cases) {
        // Each reply is built with the vendor key and freed below; EXPECT_EQ does not leave the
        // loop when it fails, so every reply is deleted.
        CIPCCmd* reply = BuildMessage(ReadVendorKey(), c.command, c.args);
        EXPECT_EQ(NasListCount(*reply), c.expected) << c.what;
        DeleteIpcCmd(reply);
    }
}

// The longest text lists the server sends are read whole; a count the reply's arguments cannot
// hold gives nothing, and a missing item ends the list there.
TEST(ReplyReaders, TextListsAreReadWholeUpToWhatTheReplyHolds)
{
    // items is how many texts are put in the reply, count is the number the reply claims, and
    // expected is the size ReadTextList must return.
    struct TextCase {
        uint32_t command;
        uint32_t items; // sent
        uint32_t count; // claimed
        size_t expected;
    };
    // The first two rows send the largest lists whole. A claim of 1000000 over three items gives
    // 0, because the reply's arguments cannot hold it. A claim of 5 over three items gives 3,
    // because the list ends at the first missing item, item 3.
    const TextCase cases[] = {
        {IPCCMD_ADD_BT_TASK, kMaxTorrentFiles, kMaxTorrentFiles, kMaxTorrentFiles},
        {IPCCMD_GET_SHARE_FOLDER, kMaxShareFolders, kMaxShareFolders, kMaxShareFolders},
        {IPCCMD_GET_SHARE_FOLDER, 3, 1000000, 0},
        {IPCCMD_ADD_BT_TASK, 3, 5, 3},
    };
    for (const TextCase& c : cases) {
        std::vector<IpcArg> args{IpcArg::U(IPCKEY_RESULT, IPCRESULT_SUCCESS),
                                 IpcArg::U(IPCKEY_TEXT_COUNT, c.count)};
        // The texts, and padding that lets the short lists' counts pass the argument count.
        for (uint32_t i = 0; i < c.items; ++i)
            args.push_back(IpcArg::S(IPCKEY_TEXT_ITEM + i, wxString::Format("item %u", i)));
        // Padding is added only where the claim is meant to pass the argument count. For {ADD_BT,
        // 3, 5}, keys IPCKEY_RESULT + 103 and + 104 are added: the count now fits the arguments,
        // but items 3 and 4 are still missing.
        if (c.count < 1000000)
            for (uint32_t i = c.items; i < c.count; ++i)
                args.push_back(IpcArg::U(IPCKEY_RESULT + 100 + i, 0));
        CIPCCmd* reply = BuildMessage(ReadVendorKey(), c.command, args);
        const std::vector<wxString> texts = ReadTextList(*reply);
        EXPECT_EQ(texts.size(), c.expected) << c.command << " " << c.count;
        // The last text shows that items are read in key order. Three texts must end with "item
        // 2".
        if (!texts.empty()) {
            EXPECT_EQ(texts.back(), wxString::Format("item %zu", texts.size() - 1));
        }
        DeleteIpcCmd(reply);
    }
}

} // namespace
