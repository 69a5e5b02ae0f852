// The NAS-list count both client programs read through the reply's shape before they take a list.
#include "App/Core/Session/ReplyReaders.h"
#include "tests/app/AppTestSupport.h"

#include "Common/IpcCommands.h"
#include "Common/VendorKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace apptest;

namespace {

struct CountCase {
    const char* what;
    uint32_t command;
    std::vector<IpcArg> args;
    std::optional<uint32_t> expected;
};

TEST(ReplyReaders, NasListCountIsReadOnlyFromASuccessfulListTheReplyCanHold)
{
    const uint8_t record[4] = {};
    const IpcArg one = IpcArg::B(IPCKEY_SERVER_RECORD, record, sizeof record);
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
        CIPCCmd* reply = BuildMessage(ReadVendorKey(), c.command, c.args);
        EXPECT_EQ(NasListCount(*reply), c.expected) << c.what;
        DeleteIpcCmd(reply);
    }
}

} // namespace
