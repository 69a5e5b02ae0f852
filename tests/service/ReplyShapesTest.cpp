// Every command of the table as the server dispatches it: whatever the outcome, its reply
// carries exactly the keys of its row's reply shape, in their order.
#include "Common/IpcCommandTable.h"
#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "platform/MessageLoop.h"
#include "tests/service/DispatchedReply.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/PrivateServerStore.h"

#include <gtest/gtest.h>

#include <vector>

using trevlo::test::MakeRequest;
using trevlo::test::TestArg;

namespace {

// The keys of a reply's arguments, in the order they travel.
std::vector<uint32_t> KeysOf(const CIPCCmd& reply)
{
    std::vector<uint32_t> keys;
    for (const auto& arg : trevlo::test::ArgsOf(reply))
        keys.push_back(arg.first);
    return keys;
}

// The keys the shape of the command's row gives a reply: a list's count, then as many items as
// the reply's count says.
std::vector<uint32_t> ShapeKeys(const CIPCCmd& reply)
{
    std::vector<uint32_t> keys;
    for (const IpcReplyField& field : IpcReplyOf(reply.GetCommand()).Fields()) {
        keys.push_back(field.key);
        uint32_t count = 0;
        if (field.IsList() && reply.GetParamUInt(field.key, count))
            for (uint32_t i = 0; i < count && i < field.maxItems; ++i)
                keys.push_back(field.itemBase + i);
    }
    return keys;
}

// The row's own arguments, each zero or empty.
std::vector<TestArg> EmptyArgs(const IpcCommandInfo& row)
{
    std::vector<TestArg> args;
    for (const IpcArgField& field : row.args.Fields())
        args.push_back(field.kind == IpcArgKind::Text ? TestArg::S(field.key, wxString())
                                                      : TestArg::U(field.key, 0));
    return args;
}

TEST(ReplyShapes, EveryCommandIsAnsweredInItsRowsShape)
{
    trevlo::MessageLoop loop;
    PrivateServerStore store;
    CTrevloServerDlg dlg{loop, store};
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
        // Without any argument, and with every argument for a NAS the server does not know (an
        // added NAS would stay).
        std::vector<std::vector<TestArg>> runs{{}};
        if (row.id != IPCCMD_ADD_SERVER) {
            std::vector<TestArg> args{TestArg::S(IPCKEY_HOST, "nas.invalid"),
                                      TestArg::U(IPCKEY_PORT, 8080)};
            for (const TestArg& arg : EmptyArgs(row))
                args.push_back(arg);
            runs.push_back(args);
        }
        for (size_t run = 0; run < runs.size(); ++run) {
            SCOPED_TRACE(testing::Message() << row.pszName << " run " << run);
            auto request = MakeRequest(row.id, runs[run]);
            ASSERT_TRUE(request);
            CIPCCmd reply;
            DispatchWhole(reply, dlg, *request, nullptr);
            ASSERT_TRUE(reply.HasHeader());
            EXPECT_EQ(reply.GetCommand(), row.id);
            EXPECT_EQ(KeysOf(reply), ShapeKeys(reply));
        }
    }
    // A command outside the table is answered with its result alone.
    auto request = MakeRequest(IPCCMD_LAST + 1);
    CIPCCmd reply;
    DispatchWhole(reply, dlg, *request, nullptr);
    EXPECT_EQ(KeysOf(reply), std::vector<uint32_t>{IPCKEY_RESULT});
}

} // namespace
