// The settings and folder commands: read or change the download service's settings of each
// generation, a task's share time and DHT use, reset the service, and list task and share
// folders. Every reply is sent, with the values read, also when an argument was missing or the
// NAS is unknown.
#include "TrevloServer/Service/SettingsHandlers.h"

#include "Common/IpcCommands.h"
#include "Common/TaskRecords.h"
#include "TrevloServer/Service/HandlerArgs.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/TrevloServerDlg.h"

#include <vector>

namespace {

// Reads eleven unsigned values in the order of the array: the overall switch, then for each of the
// two slots its switch and its start and end hour and minute. The array order is the order the
// client must send them.
void ReadSchedule(IpcArgs& a, ScheduleSetting& s)
{
    uint32_t* fields[] = {&s.schedule,   &s.s1,        &s.s1StartHour, &s.s1StartMin,
                          &s.s1EndHour,  &s.s1EndMin,  &s.s2,          &s.s2StartHour,
                          &s.s2StartMin, &s.s2EndHour, &s.s2EndMin};
    for (uint32_t* field : fields)
        a.UInt(*field);
}

// The texts and the UPnP value the three settings writes of generations 0.0 to 1.0 share.
struct V1Texts {
    wxString maxNum, maxDownRate, maxUpRate, portFrom, portTo;
    uint32_t upnp = 0;
    // Reads the five texts and then the UPnP value. OnSetV1Settings continues reading right after
    // this, so the order is part of both commands' layout.
    void Read(IpcArgs& a)
    {
        a.Text(maxNum);
        a.Text(maxDownRate);
        a.Text(maxUpRate);
        a.Text(portFrom);
        a.Text(portTo);
        a.UInt(upnp);
    }
};

} // namespace

IpcAnswer OnQuerySettings(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    // Declared outside the lambdas so the node step can fill it and the reply can still carry it
    // afterwards.
    std::vector<uint8_t> block;
    NasCommand c(dlg, request);
    // The first lambda reads the request's arguments and the second acts on the node; this command
    // has no arguments, so its reader does nothing.
    c.Node([](IpcArgs&) {},
           [&](CSvrNodeBase& node, int* err) { return node.QuerySettings(block, err); });
    // Sends the result, the error code, the target's host and port, then the settings as one block
    // whose length is the vector's size.
    return c.Reply({c.Result(), c.Err(), c.Target().host, c.Target().port,
                    ReplyValue::Block(block.data(), static_cast<uint32_t>(block.size()))});
}

IpcAnswer OnSetV0Settings(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    // Filled by the reading lambda and used by the node lambda, so it must outlive both.
    V1Texts v;
    return NasCommand(dlg, request)
        .Node([&](IpcArgs& a) { v.Read(a); },
              [&](CSvrNodeBase& node, int* err) {
                  return node.SetV0Settings(v.maxNum, v.maxDownRate, v.maxUpRate, v.portFrom,
                                            v.portTo, v.upnp, err);
              })
        .ReplyResult();
}

IpcAnswer OnSetV1Settings(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    V1Texts v;
    // These follow the shared texts in the request; the schedule comes after them.
    uint32_t overwrite = 0, encrypt = 0;
    ScheduleSetting schedule;
    return NasCommand(dlg, request)
        .Node(
            [&](IpcArgs& a) {
                v.Read(a);
                a.UInt(overwrite);
                a.UInt(encrypt);
                ReadSchedule(a, schedule);
            },
            [&](CSvrNodeBase& node, int* err) {
                return node.SetV1Settings(v.maxNum, v.maxDownRate, v.maxUpRate, v.portFrom,
                                          v.portTo, v.upnp, overwrite, encrypt, schedule, err);
            })
        .ReplyResult();
}

IpcAnswer OnSetV2Settings(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    // Same order as the shared texts, except that a share time takes the place of the port range.
    wxString maxNum, maxDownRate, maxUpRate, shareTime;
    uint32_t upnp = 0;
    return NasCommand(dlg, request)
        .Node(
            [&](IpcArgs& a) {
                a.Text(maxNum);
                a.Text(maxDownRate);
                a.Text(maxUpRate);
                a.Text(shareTime);
                a.UInt(upnp);
            },
            [&](CSvrNodeBase& node, int* err) {
                // This command carries the settings of generation 0.5.
                return node.SetV05Settings(maxNum, maxDownRate, maxUpRate, shareTime, upnp, err);
            })
        .ReplyResult();
}

IpcAnswer OnResetBSD(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    // Takes no arguments and calls the node's ResetBTD.
    return NasCommand(dlg, request)
        .Node([](IpcArgs&) {}, [](CSvrNodeBase& node, int* err) { return node.ResetBTD(err); })
        .ReplyResult();
}

IpcAnswer OnAccessShare(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    uint32_t access = 0, task = 0;
    wxString list, shareTime;
    NasCommand c(dlg, request);
    c.Node(
        [&](IpcArgs& a) {
            a.UInt(access);
            a.Text(list);
            a.UInt(task);
            a.Text(shareTime);
        },
        [&](CSvrNodeBase& node, int* err) {
            // The task number is read unsigned and passed through SignedArg before the node sees
            // it.
            return node.AccessShareTime(access, list, SignedArg(task), shareTime, err);
        });
    // Access and share time are sent as they stand after the node call.
    return c.Reply({c.Result(), c.Err(), c.Target().host, c.Target().port, access, shareTime});
}

IpcAnswer OnAccessDHT(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    uint32_t access = 0, task = 0, dht = 0;
    wxString list;
    NasCommand c(dlg, request);
    c.Node(
        [&](IpcArgs& a) {
            a.UInt(access);
            a.Text(list);
            a.UInt(task);
            a.UInt(dht);
        },
        [&](CSvrNodeBase& node, int* err) {
            return node.AccessDHT(access, list, SignedArg(task), dht, err);
        });
    // Sends access and dht as they stand after the node call.
    return c.Reply({c.Result(), c.Err(), c.Target().host, c.Target().port, access, dht});
}

IpcAnswer OnQueryJobFolder(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString type, folder;
    uint32_t task = 0;
    NasCommand c(dlg, request);
    // Ipc rather than Node: the node step takes no error pointer, its return goes through
    // IpcResultFromNode, and the reply has no error field.
    c.Ipc(
        [&](IpcArgs& a) {
            a.Text(type);
            a.UInt(task);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.QueryJobFolder(type, SignedArg(task), folder));
        });
    // Result, host, port and the folder the node wrote; the folder stays empty if the node step
    // did not set it.
    return c.Reply({c.Result(), c.Target().host, c.Target().port, folder});
}

IpcAnswer OnGetShareFolder(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    std::vector<wxString> folders;
    NasCommand c(dlg, request);
    c.Node([](IpcArgs&) {},
           [&](CSvrNodeBase& node, int* err) { return node.GetShareFolder(folders, err); });
    // No error code here; the folder list goes out as one list of texts.
    return c.Reply({c.Result(), c.Target().host, c.Target().port, ReplyValue::Texts(folders)});
}

IpcAnswer OnSetGlobalSettings(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    ScheduleSetting schedule;
    return NasCommand(dlg, request)
        .Node([&](IpcArgs& a) { ReadSchedule(a, schedule); },
              [&](CSvrNodeBase& node, int* err) { return node.SetGlobalSetting(schedule, err); })
        .ReplyDetail();
}

IpcAnswer OnSetBTSettings(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    // Seventeen arguments, four unsigned (moveFile, upnpPortForward, dht, encrypt) and the rest
    // texts, read in exactly this order.
    CSvrNodeBase::BTSetting s;
    return NasCommand(dlg, request)
        .Node(
            [&](IpcArgs& a) {
                a.Text(s.maxNum);
                a.Text(s.ratio);
                a.UInt(s.moveFile);
                a.Text(s.dlFolder);
                a.Text(s.moveFolder);
                a.UInt(s.upnpPortForward);
                a.Text(s.portFrom);
                a.Text(s.portTo);
                a.Text(s.maxUpRate);
                a.Text(s.maxDownRate);
                a.Text(s.torrentUploadRate);
                a.Text(s.maxConn);
                a.Text(s.torrentMaxConn);
                a.Text(s.torrentMaxUp);
                a.UInt(s.dht);
                a.UInt(s.encrypt);
                a.Text(s.dhtPort);
            },
            [&](CSvrNodeBase& node, int* err) { return node.SetBTSetting(s, err); })
        .ReplyDetail();
}

IpcAnswer OnSetHttpSettings(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString maxNum, dlFolder, moveFolder, maxDownRate;
    uint32_t moveFile = 0;
    // The read order here is maxNum, moveFile, dlFolder, moveFolder, maxDownRate, which differs
    // from the node call's parameter order only in name, not in position.
    return NasCommand(dlg, request)
        .Node(
            [&](IpcArgs& a) {
                a.Text(maxNum);
                a.UInt(moveFile);
                a.Text(dlFolder);
                a.Text(moveFolder);
                a.Text(maxDownRate);
            },
            [&](CSvrNodeBase& node, int* err) {
                return node.SetHttpSetting(maxNum, moveFile, dlFolder, moveFolder, maxDownRate,
                                           err);
            })
        .ReplyDetail();
}

IpcAnswer OnSetV3Settings(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    // Value-initialised, so every field is zero before the block is copied in.
    tagV3SettingInfo settings{};
    uint32_t declared = 0;
    return NasCommand(dlg, request)
        .Ipc(
            [&](IpcArgs& a) {
                // The declared length comes first; if it cannot be read, the block is never
                // touched.
                a.UInt(declared);
                if (!a.ok)
                    return;
                // The block is the settings record, whole: nothing shorter or longer is taken.
                uint32_t size = sizeof settings;
                // All three checks must pass. For a record of N bytes, the declared value must be
                // N, the copy must succeed, and size must still be N afterwards; a declared N-1,
                // or a shorter stored block, marks the arguments as bad.
                if (declared != sizeof settings ||
                    !request.GetParamBytes(IPCKEY_SETTINGS, &settings, size) ||
                    size != sizeof settings)
                    a.ok = false;
            },
            [&](CSvrNodeBase& node) { return IpcResultFromNode(node.SetPreference(settings)); })
        .ReplyResult();
}
