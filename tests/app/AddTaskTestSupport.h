#pragma once
// The add-task flows inside the GUI logic for tests: the dialogs played by functions of the test,
// NAS records in the tree, and a scripted server that answers every request with success.
#include "tests/app/AppTestSupport.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/FrameTaskDialogHost.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"

#include <functional>
#include <memory>
#include <vector>

namespace apptest {

using Links = std::vector<wxString>;

// What an add of tasks ended with (AddTasksDone), once it has.
struct AddEnd {
    bool ended = false;
    uint32_t result = 0;
    Links back;
    AddTasksDone Done()
    {
        return [this](uint32_t r, const Links& links) {
            ended = true;
            result = r;
            back = links;
        };
    }
};

// The dialogs, each played by a function of the test (none: the dialog is cancelled).
struct ScriptedUi final : IAddTaskUi {
    bool ChooseNewJob(int& choice) override
    {
        ++choosers;
        if (whileChoosing)
            std::exchange(whileChoosing, nullptr)();
        if (choices.empty())
            return false;
        choice = choices.front();
        choices.erase(choices.begin());
        return true;
    }
    bool ChooseTorrentFiles(std::vector<wxString>& paths) override
    {
        ++fileDialogs;
        if (whileChoosing)
            std::exchange(whileChoosing, nullptr)();
        if (whileChoosingFiles)
            std::exchange(whileChoosingFiles, nullptr)();
        paths = torrents;
        return !torrents.empty();
    }
    bool RunBTTaskDialog(CBTTaskDlgCore& d) override { return bt && bt(d); }
    bool RunUrlTaskDialog(CUrlTaskDlgCore& d) override
    {
        ++urlDialogs;
        return url && url(d);
    }
    bool RunUrlTaskDialog2(CUrlTaskDlg2Core& d) override { return url2 && url2(d); }
    bool RunAddTaskDialog(CAddTaskDlgCore& d) override { return add && add(d); }
    bool RunBTFileDialog(CBTFileChoice& c) override
    {
        offered.push_back(c.Entries().size());
        for (const BT_File_Info& e : c.Entries())
            offeredNames.push_back(e.strName);
        return files && files(c);
    }
    void ShowMessage(const wxString& text, BoxIcon) override { messages.push_back(text); }

    std::vector<int> choices;
    int choosers = 0, fileDialogs = 0, urlDialogs = 0;
    std::vector<wxString> torrents;
    // What happens while the next chooser (of a kind, or of files) is up.
    std::function<void()> whileChoosing;
    // Once, while the open-file dialog is up.
    std::function<void()> whileChoosingFiles;
    std::function<bool(CBTTaskDlgCore&)> bt;
    std::function<bool(CUrlTaskDlgCore&)> url;
    std::function<bool(CUrlTaskDlg2Core&)> url2;
    std::function<bool(CAddTaskDlgCore&)> add;
    std::function<bool(CBTFileChoice&)> files;
    std::vector<size_t> offered;
    std::vector<wxString> offeredNames;
    std::vector<wxString> messages;
};

struct Nas {
    const char* name;
    const char* version;
};

// Connected, with NAS records in the tree and the first one selected; the scripted server
// answers every request with success (share folders, and a torrent's name and files for
// AddBTTask).
struct AddFixture : Harness {
    explicit AddFixture(const std::vector<Nas>& nas) : m_Nas(nas)
    {
        Create();
        link.TakeCommands();
        SyncTree(nas);
        Select(0);
        link.onRequest = [this](const SentRequest& r) { Answer(r); };
    }

    // The tree's copy takes these NAS (records it lacks are freed).
    void SyncTree(const std::vector<Nas>& nas)
    {
        CServerArray list;
        list.SetCount(static_cast<int>(nas.size()));
        for (size_t i = 0; i < nas.size(); ++i) {
            CServer* s = list.GetAt(static_cast<int>(i));
            s->m_strName = nas[i].name;
            s->m_strHost = wxString(nas[i].name) + ".lan";
            s->m_nPort = 8080;
            s->m_strVersion = nas[i].version;
            s->m_nState = 1;
            s->m_strShareFolder = "Download";
            s->m_V1Setting[24] = 1; // no task limit
        }
        core->GetTreeModel().SyncServers(list);
    }
    // The connection is lost and comes back: every record is freed and made anew.
    void Reconnect()
    {
        SyncTree({});
        SyncTree(m_Nas);
    }
    std::vector<Nas> m_Nas;

    void Select(int index)
    {
        CServer* s = core->GetTreeModel().GetAt(index);
        core->GetTreeModel().SetSelection(TREE_LEVEL_SERVER, s, CSvrTreeModel::FirstCategoryOf(*s));
    }
    CServer& At(int index) { return *core->GetTreeModel().GetAt(index); }

    void Answer(const SentRequest& r)
    {
        switch (r.command) {
        case IPCCMD_GET_SHARE_FOLDER:
            link.Reply(r.command,
                       {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(IPCKEY_HOST, r.Text(IPCKEY_HOST)),
                        IpcArg::U(IPCKEY_PORT, r.UInt(IPCKEY_PORT)), IpcArg::U(33, 2),
                        IpcArg::S(IPCKEY_TEXT_ITEM, "Public"),
                        IpcArg::S(IPCKEY_TEXT_ITEM + 1, "Download")});
            break;
        case IPCCMD_ADD_BT_TASK: {
            const wxString path = r.Text(81);
            const wxString name = path.AfterLast('/').BeforeLast('.');
            std::vector<IpcArg> args{IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(1, name),
                                     IpcArg::U(33, 3)};
            for (uint32_t i = 0; i < 3; ++i)
                args.push_back(IpcArg::S(IPCKEY_TEXT_ITEM + i, name + wxString::Format("/f%u", i)));
            link.Reply(r.command, args);
            break;
        }
        case IPCCMD_QUERY_SERVER: break; // the tree keeps what the test put there
        default: link.ReplyResult(r.command, 0); break;
        }
    }

    // The requests of these commands, in order.
    std::vector<SentRequest> Sent(std::initializer_list<uint32_t> commands) const
    {
        std::vector<SentRequest> out;
        for (const SentRequest& r : link.sent)
            for (uint32_t c : commands)
                if (r.command == c)
                    out.push_back(r);
        return out;
    }

    ScriptedUi ui;
    std::unique_ptr<CFrameTaskDialogHost> host =
        std::make_unique<CFrameTaskDialogHost>(*core, &commands);
    CAddTaskCommands commands{*core, ui, *host};
};

// What a user does in the link dialog: waits for the layout, types, presses OK.
inline std::function<bool(CUrlTaskDlgCore&)> TypeLink(const wxString& link, int digits = 0,
                                                      int start = 0, int end = 0)
{
    return [=](CUrlTaskDlgCore& d) {
        d.OnInitDialog("");
        if (d.OnDeferredInit().step != DialogStep::Continue)
            return false;
        d.SetUrl(link);
        if (digits > 0) {
            d.SetBatch(true);
            d.Batch().SetDigits(digits);
            d.Batch().SetEnd(end);
            d.Batch().SetStart(start);
        }
        return d.IsOkEnabled() && d.OnOK().step == DialogStep::EndOk;
    };
}

} // namespace apptest
