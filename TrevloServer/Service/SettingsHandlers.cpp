// The settings and folder commands: read or change the download service's settings of each
// generation, a task's share time and DHT use, reset the service, and list task and share
// folders. Every reply is sent, with the values read, also when an argument was missing or the
// NAS is unknown.
#include "Common/IpcCommands.h"
#include "Common/TaskRecords.h"
#include "TrevloServer/Service/HandlerArgs.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/NasHandlers.h"
#include "TrevloServer/Service/TrevloServerDlg.h"

#include <vector>

namespace {

constexpr uint32_t KEY_SETTINGS_BLOCK = 10;
constexpr uint32_t KEY_MAX_NUM = 11;
constexpr uint32_t KEY_MAX_DOWN_RATE = 12;
constexpr uint32_t KEY_MAX_UP_RATE = 13;
constexpr uint32_t KEY_SHARE_TIME = 14;
constexpr uint32_t KEY_UPNP = 15;
constexpr uint32_t KEY_PORT_FROM = 16;
constexpr uint32_t KEY_PORT_TO = 17;
constexpr uint32_t KEY_OVERWRITE_LIST = 18;
constexpr uint32_t KEY_ENCRYPT = 19;
constexpr uint32_t KEY_SCHEDULE = 20; // 20 to 30: the schedule in ScheduleSetting's order
constexpr uint32_t KEY_ACCESS = 31;
constexpr uint32_t KEY_DHT = 32;
constexpr uint32_t KEY_RATIO = 35;
constexpr uint32_t KEY_MOVE_FILE = 36;
constexpr uint32_t KEY_DL_FOLDER = 37;
constexpr uint32_t KEY_MOVE_FOLDER = 38;
constexpr uint32_t KEY_MAX_CONN = 39;
constexpr uint32_t KEY_TORRENT_MAX_CONN = 40;
constexpr uint32_t KEY_TORRENT_MAX_UP = 41;
constexpr uint32_t KEY_DHT_PORT = 42;
constexpr uint32_t KEY_TORRENT_UPLOAD_RATE = 48;
constexpr uint32_t KEY_BLOCK_SIZE = 50;
constexpr uint32_t KEY_LIST = 83;
constexpr uint32_t KEY_TASK = 84;

void ReadSchedule(IpcArgs& a, CSvrNodeBase::ScheduleSetting& s)
{
    uint32_t* fields[] = {&s.schedule,   &s.s1,        &s.s1StartHour, &s.s1StartMin,
                          &s.s1EndHour,  &s.s1EndMin,  &s.s2,          &s.s2StartHour,
                          &s.s2StartMin, &s.s2EndHour, &s.s2EndMin};
    uint32_t key = KEY_SCHEDULE;
    for (uint32_t* field : fields)
        a.UInt(key++, *field);
}

// The texts and the UPnP value the three settings writes of generations 0.0 to 1.0 share.
struct V1Texts {
    wxString maxNum, maxDownRate, maxUpRate, portFrom, portTo;
    uint32_t upnp = 0;
    void Read(IpcArgs& a)
    {
        a.Text(KEY_MAX_NUM, maxNum);
        a.Text(KEY_MAX_DOWN_RATE, maxDownRate);
        a.Text(KEY_MAX_UP_RATE, maxUpRate);
        a.Text(KEY_PORT_FROM, portFrom);
        a.Text(KEY_PORT_TO, portTo);
        a.UInt(KEY_UPNP, upnp);
    }
};

} // namespace

uint32_t OnQuerySettings(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    std::vector<uint8_t> block;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t, [](IpcArgs&) {},
        [&](CSvrNodeBase& node) { return IpcResultFromNode(node.QuerySettings(block, &err)); });
    return ReplyOutcome(BuildSettingsReply(reply, dlg.GetVendorKey(), request.GetCommand(), result,
                                           static_cast<uint32_t>(err), t.host, t.port, block.data(),
                                           static_cast<uint32_t>(block.size())),
                        result);
}

uint32_t OnSetV0Settings(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    V1Texts v;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t, [&](IpcArgs& a) { v.Read(a); },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.SetV0Settings(v.maxNum, v.maxDownRate, v.maxUpRate,
                                                        v.portFrom, v.portTo, v.upnp, &err));
        });
    return ReplyResultOnly(reply, dlg, request, result);
}

uint32_t OnSetV1Settings(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    V1Texts v;
    uint32_t overwrite = 0, encrypt = 0;
    CSvrNodeBase::ScheduleSetting schedule;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            v.Read(a);
            a.UInt(KEY_OVERWRITE_LIST, overwrite);
            a.UInt(KEY_ENCRYPT, encrypt);
            ReadSchedule(a, schedule);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.SetV1Settings(v.maxNum, v.maxDownRate, v.maxUpRate,
                                                        v.portFrom, v.portTo, v.upnp, overwrite,
                                                        encrypt, schedule, &err));
        });
    return ReplyResultOnly(reply, dlg, request, result);
}

uint32_t OnSetV2Settings(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    wxString maxNum, maxDownRate, maxUpRate, shareTime;
    uint32_t upnp = 0;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_MAX_NUM, maxNum);
            a.Text(KEY_MAX_DOWN_RATE, maxDownRate);
            a.Text(KEY_MAX_UP_RATE, maxUpRate);
            a.Text(KEY_SHARE_TIME, shareTime);
            a.UInt(KEY_UPNP, upnp);
        },
        [&](CSvrNodeBase& node) {
            // This command carries the settings of generation 0.5.
            return IpcResultFromNode(
                node.SetV05Settings(maxNum, maxDownRate, maxUpRate, shareTime, upnp, &err));
        });
    return ReplyResultOnly(reply, dlg, request, result);
}

uint32_t OnResetBSD(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    NasTarget t;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t, [](IpcArgs&) {},
        [&](CSvrNodeBase& node) { return IpcResultFromNode(node.ResetBTD(&err)); });
    return ReplyResultOnly(reply, dlg, request, result);
}

uint32_t OnAccessShare(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                       CSocketManager*)
{
    NasTarget t;
    uint32_t access = 0, task = 0;
    wxString list, shareTime;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.UInt(KEY_ACCESS, access);
            a.Text(KEY_LIST, list);
            a.UInt(KEY_TASK, task);
            a.Text(KEY_SHARE_TIME, shareTime);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(
                node.AccessShareTime(access, list, SignedArg(task), shareTime, &err));
        });
    return ReplyOutcome(BuildShareTimeReply(reply, dlg.GetVendorKey(), request.GetCommand(), result,
                                            static_cast<uint32_t>(err), t.host, t.port, access,
                                            shareTime),
                        result);
}

uint32_t OnAccessDHT(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    NasTarget t;
    uint32_t access = 0, task = 0, dht = 0;
    wxString list;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.UInt(KEY_ACCESS, access);
            a.Text(KEY_LIST, list);
            a.UInt(KEY_TASK, task);
            a.UInt(KEY_DHT, dht);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.AccessDHT(access, list, SignedArg(task), dht, &err));
        });
    return ReplyOutcome(BuildDhtReply(reply, dlg.GetVendorKey(), request.GetCommand(), result,
                                      static_cast<uint32_t>(err), t.host, t.port, access, dht),
                        result);
}

uint32_t OnQueryJobFolder(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                          CSocketManager*)
{
    NasTarget t;
    wxString type, folder;
    uint32_t task = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_LIST, type);
            a.UInt(KEY_TASK, task);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.QueryJobFolder(type, SignedArg(task), folder));
        });
    return ReplyOutcome(BuildJobFolderReply(reply, dlg.GetVendorKey(), request.GetCommand(), result,
                                            t.host, t.port, folder),
                        result);
}

uint32_t OnGetShareFolder(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                          CSocketManager*)
{
    NasTarget t;
    std::vector<wxString> folders;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t, [](IpcArgs&) {},
        [&](CSvrNodeBase& node) { return IpcResultFromNode(node.GetShareFolder(folders, &err)); });
    // The text items end where the next item keys begin.
    if (folders.size() > IPCKEY_ID_ITEM - IPCKEY_TEXT_ITEM)
        folders.resize(IPCKEY_ID_ITEM - IPCKEY_TEXT_ITEM);
    return ReplyOutcome(BuildShareFolderReply(reply, dlg.GetVendorKey(), request.GetCommand(),
                                              result, t.host, t.port, folders),
                        result);
}

uint32_t OnSetGlobalSettings(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                             CSocketManager*)
{
    NasTarget t;
    CSvrNodeBase::ScheduleSetting schedule;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t, [&](IpcArgs& a) { ReadSchedule(a, schedule); },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.SetGlobalSetting(schedule, &err));
        });
    return ReplyResultDetail(reply, dlg, request, result, err);
}

uint32_t OnSetBTSettings(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    CSvrNodeBase::V2BTSetting s;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_MAX_NUM, s.maxNum);
            a.Text(KEY_RATIO, s.ratio);
            a.UInt(KEY_MOVE_FILE, s.moveFile);
            a.Text(KEY_DL_FOLDER, s.dlFolder);
            a.Text(KEY_MOVE_FOLDER, s.moveFolder);
            a.UInt(KEY_UPNP, s.upnpPortForward);
            a.Text(KEY_PORT_FROM, s.portFrom);
            a.Text(KEY_PORT_TO, s.portTo);
            a.Text(KEY_MAX_UP_RATE, s.maxUpRate);
            a.Text(KEY_MAX_DOWN_RATE, s.maxDownRate);
            a.Text(KEY_TORRENT_UPLOAD_RATE, s.torrentUploadRate);
            a.Text(KEY_MAX_CONN, s.maxConn);
            a.Text(KEY_TORRENT_MAX_CONN, s.torrentMaxConn);
            a.Text(KEY_TORRENT_MAX_UP, s.torrentMaxUp);
            a.UInt(KEY_DHT, s.dht);
            a.UInt(KEY_ENCRYPT, s.encrypt);
            a.Text(KEY_DHT_PORT, s.dhtPort);
        },
        [&](CSvrNodeBase& node) { return IpcResultFromNode(node.SetBTSetting(s, &err)); });
    return ReplyResultDetail(reply, dlg, request, result, err);
}

uint32_t OnSetHttpSettings(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                           CSocketManager*)
{
    NasTarget t;
    wxString maxNum, dlFolder, moveFolder, maxDownRate;
    uint32_t moveFile = 0;
    int err = 0;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_MAX_NUM, maxNum);
            a.UInt(KEY_MOVE_FILE, moveFile);
            a.Text(KEY_DL_FOLDER, dlFolder);
            a.Text(KEY_MOVE_FOLDER, moveFolder);
            a.Text(KEY_MAX_DOWN_RATE, maxDownRate);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(
                node.SetHttpSetting(maxNum, moveFile, dlFolder, moveFolder, maxDownRate, &err));
        });
    return ReplyResultDetail(reply, dlg, request, result, err);
}

uint32_t OnSetV3Settings(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    tagV3SettingInfo settings{};
    uint32_t declared = 0;
    bool blockOk = false;
    uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.UInt(KEY_BLOCK_SIZE, declared);
            if (!a.ok)
                return;
            // The block is the settings record, whole: nothing shorter or longer is taken.
            uint32_t size = sizeof settings;
            blockOk = declared == sizeof settings &&
                      request.GetParamBytes(KEY_SETTINGS_BLOCK, &settings, size) &&
                      size == sizeof settings;
            if (!blockOk)
                a.ok = false;
        },
        [&](CSvrNodeBase& node) { return IpcResultFromNode(node.SetPreference3(settings)); });
    return ReplyResultOnly(reply, dlg, request, result);
}
