// The commands on a NAS's site accounts, RSS feeds and download filters, torrent search, and the
// protocol 3.0 operations on all tasks at once. Every request is answered, with the values read,
// also when an argument was missing, the NAS is unknown or a list could not be read (the list
// replies then carry no records and the failure's result).
#include "TrevloServer/Service/ListHandlers.h"

#include "Common/IpcCommands.h"
#include "TrevloServer/Service/HandlerArgs.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/NodeListReplies.h"
#include "TrevloServer/Service/TrevloServerDlg.h"

#include <vector>

namespace {

// A list command: the node array's wrapper reads the list (SvrResult), then the node's cached
// list goes out when it succeeded. An unknown NAS or a missing argument is answered with an
// empty list in the same shape, as a list that cannot be read is.
template <typename Read, typename Fetch>
IpcAnswer ListCommand(CTrevloServerDlg& dlg, const CIPCCmd& request, Read read, Fetch fetch)
{
    int code = SVR_RESULT_DISCONNECTED;
    NasCommand c(dlg, request);
    c.Ipc(read, [&](CSvrNodeBase&) {
        code = fetch(c.Target().node);
        return IpcResultFromWrapper(code);
    });
    CSvrNodeBase* node = code == SVR_RESULT_OK ? c.Target().node.get() : nullptr;
    return AnswerWhole(c.Result(), [&](CIPCCmd& reply) {
        return BuildNodeListReply(reply, c.VendorKey(), c.Command(), c.Result(), c.Target().host,
                                  c.Target().port, node);
    });
}

// The texts and numbers of a download filter, in the order the commands carry them.
struct FilterArgs {
    RssJobValues values;
    void Read(IpcArgs& a)
    {
        uint32_t quality = 0, interval = 0, enableEpisode = 0;
        a.Text(values.name);
        a.Text(values.filter);
        a.Text(values.exclusion);
        a.Text(values.urlApplied);
        a.UInt(quality);
        a.UInt(interval);
        a.UInt(enableEpisode);
        a.Text(values.episode);
        values.quality = SignedArg(quality);
        values.interval = SignedArg(interval);
        values.enableEpisode = SignedArg(enableEpisode);
    }
};

// The texts and numbers of a site account, in the order the commands carry them.
struct AccountArgs {
    SiteAccountValues values;
    void Read(IpcArgs& a)
    {
        a.Text(values.host);
        a.Text(values.user);
        a.Text(values.password);
        a.UInt(values.enable);
    }
};

// The feed changes named by address and title (generations 2.0 and 3.0; any other generation
// is answered as a lost NAS without a request).
IpcAnswer FeedChange(CTrevloServerDlg& dlg, const CIPCCmd& request,
                     int (CSvrNodeBase::*change)(const wxString&, const wxString&, int*))
{
    wxString url, title;
    int err = 0;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.Text(url);
            a.Text(title);
        },
        [&](CSvrNodeBase& node) { return IpcResultFromNode((node.*change)(url, title, &err)); });
    return c.ReplyDetail(err);
}

// The commands on a list of entries the user keeps on the NAS (its site accounts, its download
// filters; generations 2.0 and 3.0): read the list, add an entry, delete one by its id, change
// one by its id. `Args` reads an entry's values in the order the commands carry them.
template <class Args, auto query, auto add, auto remove, auto update> struct EntryListCommands {
    static IpcAnswer Query(CTrevloServerDlg& dlg, const CIPCCmd& request)
    {
        int err = 0;
        return ListCommand(
            dlg, request, [](IpcArgs&) {},
            [&](const CSvrNodeBaseArray::NodePtr& node) {
                return (dlg.GetNodeArray().*query)(node, &err);
            });
    }

    static IpcAnswer Add(CTrevloServerDlg& dlg, const CIPCCmd& request)
    {
        Args args;
        return NasCommand(dlg, request)
            .Node([&](IpcArgs& a) { args.Read(a); },
                  [&](CSvrNodeBase& node, int* err) { return (node.*add)(args.values, err); })
            .ReplyDetail();
    }

    static IpcAnswer Delete(CTrevloServerDlg& dlg, const CIPCCmd& request)
    {
        uint32_t id = 0;
        return NasCommand(dlg, request)
            .Node([&](IpcArgs& a) { a.UInt(id); },
                  [&](CSvrNodeBase& node, int* err) { return (node.*remove)(SignedArg(id), err); })
            .ReplyDetail();
    }

    static IpcAnswer Update(CTrevloServerDlg& dlg, const CIPCCmd& request)
    {
        uint32_t id = 0;
        Args args;
        auto read = [&](IpcArgs& a) {
            a.UInt(id);
            args.Read(a);
        };
        auto write = [&](CSvrNodeBase& node, int* err) {
            return (node.*update)(SignedArg(id), args.values, err);
        };
        return NasCommand(dlg, request).Node(read, write).ReplyDetail();
    }
};

using AccountCommands =
    EntryListCommands<AccountArgs, &CSvrNodeBaseArray::QueryAccount, &CSvrNodeBase::AddHttpAccount,
                      &CSvrNodeBase::DeleteHttpAccount, &CSvrNodeBase::UpdateHttpAccount>;
using FilterCommands =
    EntryListCommands<FilterArgs, &CSvrNodeBaseArray::QueryRSSManager, &CSvrNodeBase::AddRSSFilter,
                      &CSvrNodeBase::DeleteRSSFilter, &CSvrNodeBase::UpdateRSSFilterSettings>;

} // namespace

IpcAnswer OnEntryListCommand(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    switch (request.GetCommand()) {
    case IPCCMD_QUERY_ACCOUNT: return AccountCommands::Query(dlg, request);
    case IPCCMD_ADD_ACCOUNT: return AccountCommands::Add(dlg, request);
    case IPCCMD_DEL_ACCOUNT: return AccountCommands::Delete(dlg, request);
    case IPCCMD_UPDATE_ACCOUNT: return AccountCommands::Update(dlg, request);
    case IPCCMD_QUERY_RSS_MANAGER: return FilterCommands::Query(dlg, request);
    case IPCCMD_ADD_RSS_FILTER: return FilterCommands::Add(dlg, request);
    case IPCCMD_DEL_RSS_FILTER: return FilterCommands::Delete(dlg, request);
    default: // UpdateRSSFilterSettings: the table gives this handler no other id
        return FilterCommands::Update(dlg, request);
    }
}

IpcAnswer OnAddRSSFeed(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString url, title, keyword;
    int err = 0;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.Text(url);
            a.Text(title);
            a.Text(keyword);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.AddRSSFeed(url, title, keyword, &err));
        });
    return c.ReplyDetail(err);
}

IpcAnswer OnDelRSSFeed(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    return FeedChange(dlg, request, &CSvrNodeBase::DeleteFeed);
}

IpcAnswer OnEditRSSFeed(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString title;
    std::vector<int32_t> ids;
    int err = 0;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            uint32_t count = 0;
            a.Text(title);
            a.UInt(count);
            if (!a.ok)
                return;
            // The ids run until the first missing one; the count cannot make the list longer
            // than the item keys reach.
            for (uint32_t i = 0; i < count && IPCKEY_ID_ITEM + i < IPCKEY_SEARCH_ITEM; ++i) {
                uint32_t id = 0;
                if (!request.GetParamUInt(IPCKEY_ID_ITEM + i, id))
                    break;
                ids.push_back(SignedArg(id));
            }
        },
        [&](CSvrNodeBase& node) { return IpcResultFromNode(node.EditRSSFeed(ids, title, &err)); });
    return c.ReplyDetail(err);
}

IpcAnswer OnUpdateRSSFeed(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    return FeedChange(dlg, request, &CSvrNodeBase::UpdateFeed);
}

IpcAnswer OnUpdateRSSFilterName(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    uint32_t id = 0;
    wxString name;
    int err = 0;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.UInt(id);
            a.Text(name);
        },
        [&](CSvrNodeBase&) {
            return IpcResultFromWrapper(
                c.Nodes().UpdateRSSFilterName(c.Target().node, SignedArg(id), name, &err));
        });
    return c.ReplyDetail(err);
}

IpcAnswer OnResumeAllV3(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    NasCommand c(dlg, request);
    c.Ipc([](IpcArgs&) {}, [](CSvrNodeBase& node) { return IpcResultFromNode(node.ResumeAll()); });
    return c.ReplyDetail(0);
}

IpcAnswer OnPauseAllV3(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    uint32_t minutes = 0;
    NasCommand c(dlg, request);
    c.Ipc([&](IpcArgs& a) { a.UInt(minutes); },
          [&](CSvrNodeBase& node) { return IpcResultFromNode(node.PauseAll(minutes)); });
    return c.ReplyDetail(0);
}

IpcAnswer OnRemoveAllV3(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    uint32_t deleteData = 0;
    NasCommand c(dlg, request);
    c.Ipc([&](IpcArgs& a) { a.UInt(deleteData); },
          [&](CSvrNodeBase& node) { return IpcResultFromNode(node.RemoveAll(deleteData)); });
    return c.ReplyDetail(0);
}

IpcAnswer OnChangePriorityV3(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    uint32_t task = 0, move = 0;
    wxString priority, type;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.UInt(task);
            a.Text(type);
            a.Text(priority);
            a.UInt(move);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.ChangePriority(task, type, priority, SignedArg(move)));
        });
    return c.ReplyDetail(0);
}

IpcAnswer OnGetSearchEnginesV3(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    return ListCommand(
        dlg, request, [](IpcArgs&) {},
        [&](const CSvrNodeBaseArray::NodePtr& node) {
            return dlg.GetNodeArray().GetSearchEngines(node);
        });
}

IpcAnswer OnSetSearchEnginesV3(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString enabled, disabled;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.Text(enabled);
            a.Text(disabled);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.SetSearchEngines(enabled, disabled));
        });
    return c.ReplyDetail(0);
}

IpcAnswer OnDoBTSearchV3(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString engine, keyword;
    // A failed search is reported as failed, never with the results of an earlier one.
    return ListCommand(
        dlg, request,
        [&](IpcArgs& a) {
            a.Text(engine);
            a.Text(keyword);
        },
        [&](const CSvrNodeBaseArray::NodePtr& node) {
            return dlg.GetNodeArray().DoBTSearch(node, engine, keyword);
        });
}

IpcAnswer OnDownloadSearchedBT(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString link, echo;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.Text(link);
            a.Text(echo);
        },
        [&](CSvrNodeBase& node) { return IpcResultFromNode(node.DownloadSearchedBT(link)); });
    return c.Reply({c.Result(), 0, echo});
}
