#include "Common/IpcCommandTable.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

TEST(IpcCommandTable, EveryIdOnceInOrderAndFoundByItsId)
{
    std::set<uint32_t> ids;
    uint32_t expected = IPCCMD_FIRST;
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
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
    ASSERT_EQ(std::size(names), std::size(ipc_table::kIpcCommands));
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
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
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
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
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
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
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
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

// ----- the table against the protocol, written out by hand

// A key as the protocol names it: the result keys by their names, every other by its number.
std::string KeyName(uint32_t key)
{
    switch (key) {
    case IPCKEY_RESULT: return "R";
    case IPCKEY_DETAIL: return "R2";
    case IPCKEY_ERROR_TEXT: return "R3";
    default: return std::to_string(key);
    }
}

// "key+kind" per argument ("1s 2u 10b"); a list of ids is its count, then "12032+i:u".
std::string RequestSignature(const IpcCommandInfo& row)
{
    std::ostringstream out;
    if (row.target == IpcTarget::Nas)
        out << " 1s 2u";
    for (const IpcArgField& field : row.args.Fields()) {
        switch (field.kind) {
        case IpcArgKind::UInt: out << ' ' << field.key << 'u'; break;
        case IpcArgKind::Text: out << ' ' << field.key << 's'; break;
        case IpcArgKind::Block: out << ' ' << field.key << 'b'; break;
        case IpcArgKind::IdList: out << ' ' << field.key << "u " << IPCKEY_ID_ITEM << "+i:u"; break;
        }
    }
    return out.str().empty() ? std::string() : out.str().substr(1);
}

// The same for a reply shape; a list is its count, then "base+i:s" (texts) or "base+i:b"
// (records).
std::string ReplySignature(const IpcReplyFields& shape)
{
    std::ostringstream out;
    for (const IpcReplyField& field : shape.Fields()) {
        out << ' ' << KeyName(field.key);
        switch (field.kind) {
        case IpcReplyKind::UInt:
        case IpcReplyKind::NasPort: out << 'u'; break;
        case IpcReplyKind::Text:
        case IpcReplyKind::NasHost: out << 's'; break;
        case IpcReplyKind::Block: out << 'b'; break;
        case IpcReplyKind::TextList: out << "u " << field.itemBase << "+i:s"; break;
        case IpcReplyKind::RecordList: out << "u " << field.itemBase << "+i:b"; break;
        }
    }
    return out.str().empty() ? std::string() : out.str().substr(1);
}

// Every command as the protocol's description of requests and replies gives it: its id, its name,
// the arguments a client writes in the order written (host and port first for a command on one
// NAS), and the arguments of its reply in their order. The results stand without a kind.
TEST(IpcCommandTable, EveryRowAsTheProtocolDescribesIt)
{
    struct Command {
        uint32_t id;
        const char* name;
        const char* request;
        const char* reply;
    };
    // The replies of the protocol, by their shape.
    const char* const result = "Ru";
    const char* const detail = "Ru R2u";
    const char* const serverList = "1u 272+i:b Ru";
    const char* const task = "Ru R2u 6s 86s 84u";
    const char* const op = "1s 2u 6s 83s 84u";
    const Command expected[] = {
        {1, "AddServer", "1s 2u 49u 3s 4s", "1s 2u Ru"},
        {2, "DelServer", "1s 2u", result},
        {3, "ModifyServer", "1s 2u 7s 8u 49u", "Ru R2u 1s 2u 7s 8u 6s 49u"},
        {4, "QueryServer", "", serverList},
        {5, "AddBTTask", "1s 2u 80s 81s 82s 112u", "Ru R2u 1s 33u 11520+i:s"},
        {6, "AddV1HttpTask", "1s 2u 88s 89s 90s 91s", "Ru R2u R3s"},
        {7, "ConfirmPass", "1s 2u 3s 4s 5u", result},
        {8, "EnableGMill", "1s 2u 3s 4s 5u", result},
        {9, "DelTask", "1s 2u 83s 84u 85u", "Ru R2u 84u"},
        {10, "Startv1Task", op, task},
        {11, "PauseTask", op, task},
        {12, "StopTask", op, task},
        {13, "UPTask", op, task},
        {14, "DownTask", op, task},
        {15, "QuerySettings", "1s 2u", "Ru R2u 1s 2u 10b"},
        {16, "SetV0Settings", "1s 2u 11s 12s 13s 16s 17s 15u", result},
        {17, "SetV1Settings",
         "1s 2u 11s 12s 13s 16s 17s 15u 18u 19u 20u 21u 22u 23u 24u 25u 26u 27u 28u 29u 30u",
         result},
        {18, "SetV2Settings", "1s 2u 11s 12s 13s 14s 15u", result},
        {19, "ResetBSD", "1s 2u", result},
        {20, "AccessShare", "1s 2u 31u 83s 84u 14s", "Ru R2u 1s 2u 31u 14s"},
        {21, "AccessDHT", "1s 2u 31u 83s 84u 32u", "Ru R2u 1s 2u 31u 32u"},
        {22, "QueryJobFolder", "1s 2u 83s 84u", "Ru 1s 2u 87s"},
        {23, "GetShareFolder", "1s 2u", "Ru 1s 2u 33u 11520+i:s"},
        {24, "TaskDiagnosis", "1s 2u 83s 84u", "Ru R3s"},
        {25, "DownFeed", "1s 2u 94s 98u", detail},
        {26, "StartV2Task", op, task},
        {27, "QueryAccount", "1s 2u", "3s 4u 30u 9984+i:b Ru"},
        {28, "AddV2HttpTask", "1s 2u 88s 90s 91s 92s 93u", "Ru R2u R3s"},
        {29, "AddRSSFeed", "1s 2u 95s 96s 97s", detail},
        {30, "DelRSSFeed", "1s 2u 95s 96s", detail},
        {31, "EditRSSFeed", "1s 2u 96s 108u 12032+i:u", detail},
        {32, "UpdateRSSFeed", "1s 2u 95s 96s", detail},
        {33, "QueryRSSManager", "1s 2u", "3s 4u 31u 11008+i:b Ru"},
        {34, "AddRSSFilter", "1s 2u 99s 97s 100s 95s 101u 102u 103u 104s", detail},
        {35, "DelRSSFilter", "1s 2u 98u", detail},
        {36, "UpdateRSSFilterName", "1s 2u 98u 99s", detail},
        {37, "UpdateRSSFilterSettings", "1s 2u 98u 99s 97s 100s 95s 101u 102u 103u 104s", detail},
        {38, "SetGlobalSettings", "1s 2u 20u 21u 22u 23u 24u 25u 26u 27u 28u 29u 30u", detail},
        {39, "SetBTSettings",
         "1s 2u 11s 35s 36u 37s 38s 15u 16s 17s 13s 12s 48s 39s 40s 41s 32u 19u 42s", detail},
        {40, "SetHttpSettings", "1s 2u 11s 36u 37s 38s 12s", detail},
        {41, "AddAccount", "1s 2u 44s 45s 46s 47u", detail},
        {42, "DelAccount", "1s 2u 43u", detail},
        {43, "UpdateAccount", "1s 2u 43u 44s 45s 46s 47u", detail},
        {44, "SetBTFileState", "1s 2u 84u 105u 106u", detail},
        {45, "QueryBTFiles", "1s 2u 84u 9u", detail},
        {46, "QueryBTDetail", "1s 2u 84u 83s 107u", detail},
        {47, "RefreshServer", "1s 2u", serverList},
        {48, "RefreshAllServers", "", serverList},
        {49, "QueryServer2", "", serverList},
        {50, "TrevloAppConnected", "", result},
        {51, "SetV3Settings", "1s 2u 50u 10b", result},
        {52, "SetBTFilestateV3", "1s 2u 84u 109s 110s 111s", detail},
        {53, "ResumeAllV3", "1s 2u", detail},
        {54, "PauseAllV3", "1s 2u 192u", detail},
        {55, "RemoveAllV3", "1s 2u 192u", detail},
        {56, "ChangePriorityV3", "1s 2u 84u 83s 32s 36u", detail},
        {57, "QueryTrevloUpdate", "", "Ru 114s 113s"},
        {58, "GetSearchEnginesV3", "1s 2u", "3s 4u 196u 12544+i:b Ru"},
        {59, "SetSearchEnginesV3", "1s 2u 110s 111s", detail},
        {60, "DoBTSearchV3", "1s 2u 195s 194s", "3s 4u 196u 12544+i:b Ru"},
        {61, "DownloadSearchedBT", "1s 2u 94s 99s", "Ru R2u 99s"},
    };
    ASSERT_EQ(std::size(expected), std::size(ipc_table::kIpcCommands));
    for (const Command& c : expected) {
        const IpcCommandInfo* row = FindIpcCommand(c.id);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(std::string(row->pszName), c.name) << c.id;
        EXPECT_EQ(RequestSignature(*row), c.request) << c.name;
        EXPECT_EQ(ReplySignature(IpcReplyOf(c.id)), c.reply) << c.name;
    }
    // A command outside the protocol is answered with its result alone.
    EXPECT_EQ(ReplySignature(IpcReplyOf(IPCCMD_LAST + 1)), result);
}

} // namespace
