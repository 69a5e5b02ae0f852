/*
 * Checks the lookups that turn IPC command and result codes into names, the three mappings from
 * node results to IPC results, and that BuildReply sizes its buffer to exactly the bytes written.
 * Each case calls one function and compares it against fixed values.
 */
#include "TrevloServer/Service/IpcReply.h"
#include "Common/VendorKey.h"
#include "TrevloServer/Records/NodeResult.h"

#include <gtest/gtest.h>

TEST(IpcNames, CommandAndResultNames)
{
    EXPECT_EQ(IpcCommandNameOf(1), "AddServer");
    EXPECT_EQ(IpcCommandNameOf(46), "QueryBTDetail");
    // Codes 47 and 48 sit inside the named range but have no name, so they read as unknown, like 0
    // and 62.
    EXPECT_EQ(IpcCommandNameOf(47), "UnknownCmd");
    EXPECT_EQ(IpcCommandNameOf(48), "UnknownCmd");
    EXPECT_EQ(IpcCommandNameOf(49), "QueryServer2");
    EXPECT_EQ(IpcCommandNameOf(61), "DownloadSearchedBT");
    EXPECT_EQ(IpcCommandNameOf(0), "UnknownCmd");
    EXPECT_EQ(IpcCommandNameOf(62), "UnknownCmd");
    CIPCCmd empty;
    // A command without a header gets its own name, not the unknown one.
    EXPECT_EQ(IpcCommandName(empty), "NoCmdHeader");

    EXPECT_EQ(IpcResultName(0), "Success");
    EXPECT_EQ(IpcResultName(13), "OperationDropped");
    EXPECT_EQ(IpcResultName(14), "UnknownResult");
}

TEST(IpcNames, NodeResultMappings)
{
    struct Case {
        int in;
        uint32_t direct, wrapper, modify;
    } cases[] = {
        {NODE_RESULT_OK, 0, 11, 11},
        {NODE_RESULT_AUTH_FAILED, 10, 9, 9},
        {NODE_RESULT_OPERATION_FAILED, 9, 0, 0},
        {NODE_RESULT_SERVICE_DISABLED, 11, 11, 11},
        {NODE_RESULT_CONNECT_FAILED, 11, 11, 11},
        {SVR_RESULT_AUTH_FAILED, 11, 10, 10},
        {SVR_RESULT_DISABLED, 11, 11, 12},
    };
    for (const auto& c : cases) {
        // Tags each failure with its input, since every case shares the same assertions.
        SCOPED_TRACE(c.in);
        EXPECT_EQ(IpcResultFromNode(c.in), c.direct);
        EXPECT_EQ(IpcResultFromWrapper(c.in), c.wrapper);
        EXPECT_EQ(IpcResultFromModify(c.in), c.modify);
    }
}

TEST(IpcReply, ShapesAreExactlySized)
{
    CIPCCmd reply;
    ASSERT_TRUE(BuildReply(reply, ReadVendorKey(), 62, {IPCRESULT_UNKNOWN_CMD}));
    EXPECT_EQ(reply.GetUsed(), 32u);
    // Used equals capacity, so the buffer holds no spare room.
    EXPECT_EQ(reply.GetCapacity(), 32u);
    uint32_t r = 99;
    EXPECT_TRUE(reply.GetParamUInt(IPCKEY_RESULT, r));
    // Starting at 99 shows that the read really wrote the value.
    EXPECT_EQ(r, 5u);

    CIPCCmd key;
    ASSERT_TRUE(BuildReply(key, ReadVendorKey(), 1, {wxString("nas"), 8080u, 3u}));
    EXPECT_EQ(key.GetUsed(), 20u + (8 + 8) + 12 + 12);
    wxString host;
    EXPECT_TRUE(key.GetParamString(IPCKEY_HOST, host));
    EXPECT_EQ(host, "nas");
}
