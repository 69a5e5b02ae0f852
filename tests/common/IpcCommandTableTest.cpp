#include "Common/IpcCommandTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(IpcCommandTable, EveryIdOnceInOrderAndFoundByItsId)
{
    std::set<uint32_t> ids;
    uint32_t expected = IPCCMD_FIRST;
    for (const IpcCommandInfo& row : IpcCommandTable()) {
        EXPECT_TRUE(ids.insert(row.id).second) << row.pszName;
        EXPECT_EQ(row.id, expected++) << row.pszName;
        EXPECT_EQ(FindIpcCommand(row.id), &row) << row.pszName;
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(IPCCMD_LAST));
    EXPECT_EQ(FindIpcCommand(0), nullptr);
    EXPECT_EQ(FindIpcCommand(IPCCMD_LAST + 1), nullptr);
}

// The names the log and the reply rules have always used, spelling included.
TEST(IpcCommandTable, NamesAsTheLogAndTheReplyRulesSpellThem)
{
    const char* const names[] = {
        "AddServer",
        "DelServer",
        "ModifyServer",
        "QueryServer",
        "AddBTTask",
        "AddV1HttpTask",
        "ConfirmPass",
        "EnableGMill",
        "DelTask",
        "Startv1Task",
        "PauseTask",
        "StopTask",
        "UPTask",
        "DownTask",
        "QuerySettings",
        "SetV0Settings",
        "SetV1Settings",
        "SetV2Settings",
        "ResetBSD",
        "AccessShare",
        "AccessDHT",
        "QueryJobFolder",
        "GetShareFolder",
        "TaskDiagnosis",
        "DownFeed",
        "StartV2Task",
        "QueryAccount",
        "AddV2HttpTask",
        "AddRSSFeed",
        "DelRSSFeed",
        "EditRSSFeed",
        "UpdateRSSFeed",
        "QueryRSSManager",
        "AddRSSFilter",
        "DelRSSFilter",
        "UpdateRSSFilterName",
        "UpdateRSSFilterSettings",
        "SetGlobalSettings",
        "SetBTSettings",
        "SetHttpSettings",
        "AddAccount",
        "DelAccount",
        "UpdateAccount",
        "SetBTFileState",
        "QueryBTFiles",
        "QueryBTDetail",
        "RefreshServer",
        "RefreshAllServers",
        "QueryServer2",
        "TrevloAppConnected",
        "SetV3Settings",
        "SetBTFilestateV3",
        "ResumeAllV3",
        "PauseAllV3",
        "RemoveAllV3",
        "ChangePriorityV3",
        "QueryTrevloUpdate",
        "GetSearchEnginesV3",
        "SetSearchEnginesV3",
        "DoBTSearchV3",
        "DownloadSearchedBT",
    };
    ASSERT_EQ(std::size(names), IpcCommandTable().size());
    for (const IpcCommandInfo& row : IpcCommandTable()) {
        EXPECT_EQ(std::string(row.pszName), names[row.id - 1]) << row.id;
        // Only the two refreshes go unnamed in the log.
        EXPECT_EQ(row.bLogged,
                  row.id != IPCCMD_REFRESH_SERVER && row.id != IPCCMD_REFRESH_ALL_SERVERS)
            << row.pszName;
    }
}

// The verbs the server hands to the node and echoes in the reply, and the names the 3.0 global
// operations' error texts give, spelling included; every other command has neither.
TEST(IpcCommandTable, VerbsAndOperationNamesAsTheyHaveAlwaysBeenSpelt)
{
    struct Named {
        uint32_t id;
        const char* verb;
        const char* operation;
    };
    const Named named[] = {
        {IPCCMD_START_V1_TASK, "restart", nullptr},
        {IPCCMD_PAUSE_TASK, "pause", nullptr},
        {IPCCMD_STOP_TASK, "stop", nullptr},
        {IPCCMD_UP_TASK, "up", nullptr},
        {IPCCMD_DOWN_TASK, "down", nullptr},
        {IPCCMD_START_V2_TASK, "resume", nullptr},
        {IPCCMD_RESUME_ALL_V3, nullptr, "Resume All"},
        {IPCCMD_PAUSE_ALL_V3, nullptr, "Pause All"},
        {IPCCMD_REMOVE_ALL_V3, nullptr, "Remove All"},
        {IPCCMD_CHANGE_PRIORITY_V3, nullptr, "Change Priority"},
    };
    auto text = [](const char* p) { return p ? std::string(p) : std::string("(none)"); };
    for (const IpcCommandInfo& row : IpcCommandTable()) {
        const Named* expected = nullptr;
        for (const Named& n : named)
            if (n.id == row.id)
                expected = &n;
        EXPECT_EQ(text(IpcTaskVerbText(row.verb)), text(expected ? expected->verb : nullptr))
            << row.pszName;
        EXPECT_EQ(text(row.pszOperation), text(expected ? expected->operation : nullptr))
            << row.pszName;
    }
}

// A key read twice in one request would make the second read find the first value.
TEST(IpcCommandTable, NoKeyTwiceInARequest)
{
    for (const IpcCommandInfo& row : IpcCommandTable()) {
        std::set<uint32_t> keys;
        if (row.target == IpcTarget::Nas) {
            keys.insert(IPCKEY_HOST);
            keys.insert(IPCKEY_PORT);
        }
        for (const IpcArgField& field : row.args.Fields())
            EXPECT_TRUE(keys.insert(field.key).second) << row.pszName << " key " << field.key;
    }
}

// A key twice in one reply would make the second read find the first value; a list's items must
// not reach the keys of the shape's other arguments either.
TEST(IpcCommandTable, NoKeyTwiceInAReplyShape)
{
    for (const IpcCommandInfo& row : IpcCommandTable()) {
        const std::span<const IpcReplyField> fields = IpcReplyOf(row.id).Fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            for (size_t j = 0; j < fields.size(); ++j) {
                if (i == j)
                    continue;
                EXPECT_NE(fields[i].key, fields[j].key) << row.pszName;
                if (fields[i].IsList()) {
                    EXPECT_FALSE(fields[j].key >= fields[i].itemBase &&
                                 fields[j].key - fields[i].itemBase < fields[i].maxItems)
                        << row.pszName << " key " << fields[j].key;
                }
            }
        }
    }
}

} // namespace
