#pragma once
// The browser menu program's logic driven headless: a scripted server behind the link, waits and
// message boxes that record what they were asked to show, and the URL task dialog's logic driven
// as the dialog drives it.

#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "BrowserMenu/Core/IEMenuExtStrings.h"
#include "BrowserMenu/Core/NotAddedLinks.h"
#include "BrowserMenu/Core/TrevloIEMenuExtCore.h"
#include "Common/IpcCommands.h"
#include "Common/MorvaneRegistry.h"
#include "Common/Server.h"
#include "Common/ServerRecordTags.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace iemenutest {

// The link dialog's answer for a batch of three parts, part1.rar to part3.rar.
inline bool ThreePartBatch(CUrlTaskDlgCore& d)
{
    d.SetUrl("http://files.lan/part(*).rar");
    d.SetBatch(true);
    d.Batch().SetDigits(1);
    d.Batch().SetEnd(3);
    d.Batch().SetStart(1);
    return true;
}

using apptest::FakeDialogs;
using apptest::FakeLink;
using apptest::FakeLoop;
using apptest::FakeTimers;
using apptest::SentRequest;

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutText(std::vector<uint8_t>& b, uint32_t tag, const wxString& text)
{
    Put32(b, tag);
    Put32(b, static_cast<uint32_t>((text.length() + 1) * 2));
    for (wxUniChar c : text) {
        b.push_back(static_cast<uint8_t>(c.GetValue() & 0xFF));
        b.push_back(static_cast<uint8_t>(c.GetValue() >> 8));
    }
    b.push_back(0);
    b.push_back(0);
}

inline void PutInt(std::vector<uint8_t>& b, uint32_t tag, uint32_t value)
{
    Put32(b, tag);
    Put32(b, 4);
    Put32(b, value);
}

struct Nas {
    wxString host = "10.0.0.2";
    uint32_t port = 8080;
    uint32_t state = 1;
    wxString version = "3.0";
};

// The short record of a QueryServer2 reply, in the server's order.
inline std::vector<uint8_t> ShortRecord(const Nas& nas)
{
    std::vector<uint8_t> b;
    PutText(b, SRT_NAME, "NAS-" + nas.version);
    PutText(b, SRT_HOST, nas.host);
    PutInt(b, SRT_PORT, nas.port);
    PutInt(b, SRT_STATE, nas.state);
    PutText(b, SRT_VERSION, nas.version);
    PutText(b, SRT_SHARE_FOLDER, "Download");
    if (nas.version == "2.0" || nas.version == "3.0") {
        PutInt(b, SRT_HTTP_COUNT, 0);
        Put32(b, SRT_HTTP_BLOCK);
        Put32(b, kHttpSettingSize);
        b.insert(b.end(), kHttpSettingSize, 0);
    } else {
        Put32(b, SRT_V1_BLOCK);
        Put32(b, kV1SettingSize);
        std::vector<uint8_t> block(kV1SettingSize, 0);
        block[24] = 1; // no task limit
        b.insert(b.end(), block.begin(), block.end());
    }
    return b;
}

// What the URL task dialog is told to do once it is laid out; true for OK.
using DialogScript = std::function<bool(CUrlTaskDlgCore&)>;

class FakeUi final : public IIEMenuExtUi {
public:
    bool RunUrlTaskDialog(CUrlTaskDlgCore& dialog) override
    {
        ++shown;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // As the window does: initialisation, then the deferred layout, then the user.
        dialog.OnInitDialog(wxString());
        links.push_back(dialog.m_strUrl);
        bool ok = false;
        const DialogOutcome laidOut = dialog.OnDeferredInit();
        if (laidOut.step == DialogStep::Continue) {
            ok = script ? script(dialog) : true;
            if (ok)
                ok = dialog.OnOK().step == DialogStep::EndOk;
        }
        --depth;
        return ok;
    }
    void ApplyLanguage() override { ++languages; }
    bool IsBoxUp() override { return boxUp; }
    void OnIdle() override { ++idles; }

    DialogScript script;
    std::vector<wxString> links; // the link each dialog showed
    int shown = 0;
    int depth = 0;
    int maxDepth = 0;
    int languages = 0;
    int idles = 0;
    bool boxUp = false;
};

class IEMenuExtFlow : public ::testing::Test {
protected:
    IEMenuExtFlow()
    {
        core = std::make_unique<CTrevloIEMenuExtCore>(link, timers, dialogs, loop, ui);
        core->SetListFolder([this](wxString*) { return wxString::FromUTF8(listDir.Path()); });
        loop.handler = [this](const apptest::Posted& p) {
            intptr_t result = 0;
            core->OnFrameMessage(p.message, p.wParam, p.lParam, result);
        };
        timers.onTimer = [this](int id) { core->OnTimer(id); };
        timers.loop = &loop;
        // The scripted server: the NAS list, share folders, no accounts, and the add requests'
        // results in order (success when none is left).
        script = [this](const SentRequest& r) {
            if (!answering)
                return;
            switch (r.command) {
            case IPCCMD_QUERY_SERVER2: ReplyList(); break;
            case IPCCMD_GET_SHARE_FOLDER:
                link.Reply(r.command, {IpcArg::U(IPCKEY_RESULT, 0),
                                       IpcArg::S(IPCKEY_HOST, r.Text(IPCKEY_HOST)),
                                       IpcArg::U(IPCKEY_PORT, r.UInt(IPCKEY_PORT)),
                                       IpcArg::U(33, 2), IpcArg::S(IPCKEY_TEXT_ITEM, "Public"),
                                       IpcArg::S(IPCKEY_TEXT_ITEM + 1, "Download")});
                break;
            case IPCCMD_QUERY_ACCOUNT:
                link.Reply(r.command, {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(3, r.Text(1)),
                                       IpcArg::U(4, r.UInt(2)), IpcArg::U(30, 0)});
                break;
            case IPCCMD_ADD_V1_HTTP_TASK:
            case IPCCMD_ADD_V2_HTTP_TASK: {
                added.push_back(r);
                if (dropOnAdd) {
                    link.Drop();
                    break;
                }
                uint32_t result = 0;
                if (!addResults.empty()) {
                    result = addResults.front();
                    addResults.erase(addResults.begin());
                }
                link.Reply(r.command, {IpcArg::U(IPCKEY_RESULT, result),
                                       IpcArg::S(IPCKEY_ERROR_TEXT, addRefusal)});
                break;
            }
            default: break;
            }
        };
        link.onRequest = script;
    }

    ~IEMenuExtFlow() override
    {
        loop.queue.clear();
        core.reset();
    }

    void ReplyList()
    {
        std::vector<std::vector<uint8_t>> records;
        for (const Nas& n : listed)
            records.push_back(ShortRecord(n));
        link.Reply(IPCCMD_QUERY_SERVER2, apptest::ServerListArgs(records));
        if (listsBeforeNext > 0 && --listsBeforeNext == 0)
            listed = nextListed;
    }

    void Start()
    {
        core->OnInitDialog();
        loop.RunAll();
    }

    // A link handed to the program; everything it brings about runs.
    void AddUrl(const wxString& link_)
    {
        core->AddUrl(link_);
        loop.RunAll();
    }

    // The NAS list asked for under its wait; whether it came.
    bool Refresh()
    {
        std::optional<bool> answered;
        core->RefreshServers([&answered](bool got) { answered = got; });
        loop.RunAll();
        return answered.value_or(false);
    }

    std::vector<wxString> AddedLinks() const
    {
        std::vector<wxString> links;
        for (const SentRequest& r : added)
            links.push_back(r.Text(88));
        return links;
    }

    std::vector<wxString> Shown() const
    {
        std::vector<wxString> texts;
        for (const apptest::ShownMessage& m : dialogs.shown)
            texts.push_back(m.text);
        return texts;
    }

    // Where links not added for want of a connection are listed.
    trevlo::test::TempDir listDir;
    FakeLoop loop;
    FakeTimers timers;
    FakeLink link{loop};
    FakeDialogs dialogs{loop};
    FakeUi ui;
    std::unique_ptr<CTrevloIEMenuExtCore> core;

    // The scripted server, kept for cases that start afresh.
    std::function<void(const SentRequest&)> script;
    bool answering = true;
    bool dropOnAdd = false;
    std::vector<Nas> listed{Nas{}};
    // After this many list replies, the list becomes nextListed.
    int listsBeforeNext = 0;
    std::vector<Nas> nextListed;
    std::vector<uint32_t> addResults;
    // The NAS's own text of a refusal.
    wxString addRefusal = "The disk is full";
    std::vector<SentRequest> added;
};

} // namespace iemenutest
