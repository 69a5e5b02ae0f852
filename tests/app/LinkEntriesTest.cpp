// What every road that takes links refuses, and where the 3.0 add dialog's links come back: the
// frame's drops and link dialogs, the 3.0 dialog's links page, the feed dialog and the browser
// menu program judge a link alike, and links an add did not send are shown where they were typed.
#include "tests/app/AddTaskTestSupport.h"

#include "App/Core/Dialogs/AddTaskDlgCore.h"
#include "App/Core/Dialogs/RssFeeds.h"
#include "App/Core/Frame/DropCommands.h"
#include "BrowserMenu/Core/NotAddedLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace apptest;

// The link dialog's OK with what it was given or typed; the message its OK showed, 0 none.
std::function<bool(CUrlTaskDlgCore&)> OkWith(const wxString& link, int& told)
{
    return [link, &told](CUrlTaskDlgCore& d) {
        d.OnInitDialog("");
        if (d.OnDeferredInit().step != DialogStep::Continue)
            return false;
        if (!link.empty())
            d.SetUrl(link);
        const DialogOutcome ok = d.OnOK();
        told = ok.nMessage;
        return ok.step == DialogStep::EndOk;
    };
}

// A road a link takes, given it (after one good link, on the roads that take a box of them):
// whether it was taken. Each road that refuses it says so its own way (a box, an OK that stays
// off), which it checks.
struct Road {
    const char* name;
    std::function<bool(const wxString&)> takes;
};

const wxString kGood = "http://a/good.iso";

bool AddedSomething(const AddFixture& f)
{
    return !f.Sent({IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_ADD_V2_HTTP_TASK}).empty();
}

// Whether a link dialog's OK added something; when not, the message its OK showed (`told`) is
// the one that refuses what is no link.
bool AddedByDialog(const AddFixture& f, int told)
{
    if (AddedSomething(f))
        return true;
    EXPECT_EQ(told, IDS_URL_ERROR);
    return false;
}

std::vector<Road> LinkRoads()
{
    return {
        {"a drop of links",
         [](const wxString& link) {
             AddFixture f(std::vector<Nas>{{"two", "2.0"}});
             std::vector<wxString> pending;
             CDropCommands drops{*f.core, f.ui, *f.host, f.commands, nullptr, pending};
             int told = 0;
             f.ui.url = OkWith(wxString(), told);
             drops.OnDropText(kGood + "\n" + link);
             if (AddedSomething(f))
                 return true;
             EXPECT_EQ(f.ui.urlDialogs, 0) << "no dialog for a drop refused whole";
             EXPECT_EQ(f.ui.messages, std::vector<wxString>{GuiString(IDS_URL_ERROR)});
             return false;
         }},
        {"the 2.0 link dialog's box",
         [](const wxString& link) {
             AddFixture f(std::vector<Nas>{{"two", "2.0"}});
             int told = 0;
             f.ui.url2 = [&](CUrlTaskDlg2Core& d) {
                 d.OnInitDialog("");
                 d.OnDeferredInit();
                 d.SetUrlText(kGood + "\n" + link);
                 const DialogOutcome ok = d.OnOK();
                 told = ok.nMessage;
                 return ok.step == DialogStep::EndOk;
             };
             f.commands.AddLinkTasks(0);
             return AddedByDialog(f, told);
         }},
        {"the 3.0 add dialog's links page",
         [](const wxString& link) {
             CAddTaskDlgCore d;
             d.OnLinksChanged(kGood + "\n" + link);
             const bool counted = d.GetValidCountText() == "URL(s):2";
             const int told = d.OnAddLinks(kGood + "\n" + link).nMessage;
             EXPECT_EQ(counted, told == 0) << "the count says what Add takes";
             if (told == 0)
                 return true;
             EXPECT_EQ(told, IDS_URL_ERROR);
             EXPECT_EQ(d.GetInvalidCountText(), "Invalid URL(s):1");
             return false;
         }},
        {"the one-line link dialog",
         [](const wxString& link) {
             AddFixture f(std::vector<Nas>{{"two", "2.0"}});
             int told = 0;
             f.ui.url = OkWith(link, told);
             f.commands.AddLinkTasks(1);
             return AddedByDialog(f, told);
         }},
        {"a feed's URL, typed and from the clipboard",
         [](const wxString& link) {
             CRssFeedDialogCore typed = CRssFeedDialogCore::ForAdd(std::nullopt);
             typed.SetLabel("Feed");
             typed.SetUrl(link);
             const bool pasted = CRssFeedDialogCore::ForAdd(link).Url() == link;
             EXPECT_EQ(typed.OkEnabled(), pasted);
             return typed.OkEnabled();
         }},
        {"the browser menu program's link",
         [](const wxString& link) {
             wxString given = link;
             return RefuseLink(given).empty();
         }},
    };
}

// A link with a control character inside (an escape sequence, a tab, a DEL) is no link: every
// road refuses it, one link of a box refusing the box, rather than one counting it as a good link
// and sending it to the NAS as something else than the user saw.
TEST(LinkEntries, ALinkWithAControlCharacterIsRefusedOnEveryRoad)
{
    const struct {
        const char* what;
        wxString link;
        bool taken;
    } links[] = {
        {"a plain link", "http://a/b.iso", true},
        {"an escape sequence", "http://a/b\x1b[31mc.iso", false},
        {"a tab", "http://a/b\tc.iso", false},
        {"a DEL", "ftp://a/b\x7f.iso", false},
        {"a NUL", wxString("magnet:?xt=1", 12) + wxUniChar(0) + "2", false},
    };
    for (const Road& road : LinkRoads())
        for (const auto& l : links) {
            SCOPED_TRACE(std::string(road.name) + ", " + l.what);
            EXPECT_EQ(road.takes(l.link), l.taken);
        }
}

// The connection to the server program is gone when OK is pressed on the options page: the
// dialog comes back on the links page, where the links were typed, holding them for another OK;
// torrents, which the options page holds, keep the dialog there.
TEST(LinkEntries, LinksThe30DialogDidNotSendComeBackOnTheLinksPage)
{
    AddFixture f(std::vector<Nas>{{"three", "3.0"}});
    const Links links = {"http://a/1.iso", "magnet:?xt=2"};
    CAddTaskDlgCore d;
    d.SetAddress("three.lan", 8080);
    ASSERT_EQ(d.OnAddLinks(CAddTaskDlgCore::LinksText(links)).nMessage, 0);
    d.ShowOptionsPage();
    f.link.listening = false;
    f.link.Drop();
    f.Pump();
    AddTasksRequest request = d.BuildRequest();
    AddEnd end;
    CAddTaskCommands::AddRequested(*f.core, request, true, nullptr, end.Done());
    f.Pump();
    ASSERT_EQ(end.result, kAddTasksNotCarriedOut);
    d.KeepLinks(end.back);
    EXPECT_EQ(d.GetPageState(), 0) << "back where the links can be seen and edited";
    EXPECT_EQ(d.GetLinks(), links);
    EXPECT_EQ(d.GetValidCountText(), "URL(s):2");
    EXPECT_TRUE(f.Sent({IPCCMD_ADD_V2_HTTP_TASK}).empty());

    CAddTaskDlgCore torrents;
    torrents.AddTorrentPath("/t/a.torrent");
    AddTasksRequest sent = torrents.BuildRequest();
    torrents.KeepLinks(sent.links);
    EXPECT_EQ(torrents.GetPageState(), 1);
}

} // namespace
