// The GUI on the desktop without a window: which drags a drop target takes, what the frame does
// with dropped links and torrent files, the drop area's rate graph and place, the tray icon's
// looks and its hand-over of torrent files, and the language table and its fallbacks.
#include "tests/app/AddTaskTestSupport.h"

#include "App/Core/Desktop/DropAreaCore.h"
#include "App/Core/Desktop/UiLanguageManager.h"
#include "App/Core/Frame/DropCommands.h"
#include "App/Core/Frame/TrayWorker.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "Common/TaskRecords.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/translation.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

using namespace apptest;

namespace {

using Texts = std::vector<wxString>;

std::string WriteFile(const trevlo::test::TempDir& dir, const std::string& name)
{
    const std::string path = dir.File(name);
    std::ofstream(path) << "d4:infod4:name1:xee";
    return path;
}

wxString U8(const char* text) { return wxString::FromUTF8(text); }

// ----- which drags are taken

// The texts of the boxes shown, in order.
Texts ShownTexts(const FakeDialogs& dialogs)
{
    Texts texts;
    for (const ShownMessage& m : dialogs.shown)
        texts.push_back(m.text);
    return texts;
}

TEST(DropClassification, TextWinsAndFilesMustAllBeTorrents)
{
    trevlo::test::TempDir dir;
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    const wxString b = U8(WriteFile(dir, "Bände.TORRENT").c_str());
    const wxString notes = U8(WriteFile(dir, "notes.txt").c_str());
    const wxString missing = U8(dir.File("gone.torrent").c_str());
    struct Case {
        const char* what;
        DropOffer offer;
        DropKind kind;
    } cases[] = {
        {"text alone", {true, "http://a/b", false, {}}, DropKind::Text},
        {"text with files", {true, "x", true, {notes}}, DropKind::Text},
        {"empty text still counts as text", {true, "", false, {}}, DropKind::Text},
        {"torrents only", {false, "", true, {a, b}}, DropKind::Torrents},
        {"a torrent and a text file", {false, "", true, {a, notes}}, DropKind::Refused},
        {"a torrent that does not exist", {false, "", true, {a, missing}}, DropKind::Refused},
        {"an empty file list", {false, "", true, {}}, DropKind::Refused},
        {"nothing offered", {}, DropKind::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyDrop(c.offer), c.kind) << c.what;
    EXPECT_EQ(TorrentFilesOf({a, notes, b}), (Texts{a, b}));
}

TEST(DropClassification, AddressListsBecomeFilesOrLinksAndStayUnicode)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool text;
        wxString strText;
        Texts files;
    } cases[] = {
        {"local files, escaped UTF-8 and a blank",
         "file:///home/u/B%C3%A4nde%20Live.torrent\r\nfile://localhost/tmp/x.torrent\r\n", false,
         "", Texts{U8("/home/u/Bände Live.torrent"), "/tmp/x.torrent"}},
        {"links with a comment line",
         "# dragged from a browser\r\nhttp://files.lan/a.iso\r\nmagnet:?xt=urn:btih:ab\r\n",
         true,
         "http://files.lan/a.iso\nmagnet:?xt=urn:btih:ab\n",
         {}},
        {"a link with non-ASCII text",
         "http://files.lan/\xe6\x97\xa5\xe6\x9c\xac.iso\n",
         true,
         U8("http://files.lan/日本.iso\n"),
         {}},
        {"a file and a link: neither", "file:///tmp/x.torrent\nhttp://a/b\n", false, "", {}},
        {"a file of another host is a link",
         "file://nas/share/x.torrent\n",
         true,
         "file://nas/share/x.torrent\n",
         {}},
        {"a broken escape is no file",
         "file:///tmp/%zz.torrent\n",
         true,
         "file:///tmp/%zz.torrent\n",
         {}},
        {"an escaped NUL is no file",
         "file:///tmp/a%00b.torrent\n",
         true,
         "file:///tmp/a%00b.torrent\n",
         {}},
        {"nothing", "\r\n# only a comment\n", false, "", {}},
        {"a terminating NUL", std::string("file:///tmp/x.torrent\r\n\0", 24), false, "",
         Texts{"/tmp/x.torrent"}},
    };
    for (const Case& c : cases) {
        const DropOffer offer = OfferFromUriList(c.bytes);
        EXPECT_EQ(offer.bText, c.text) << c.what;
        EXPECT_EQ(offer.strText, c.strText) << c.what;
        EXPECT_EQ(offer.bFiles, !c.files.empty()) << c.what;
        EXPECT_EQ(offer.files, c.files) << c.what;
    }
}

// ----- dropped links

struct DropFixture : AddFixture {
    explicit DropFixture(const std::vector<Nas>& nas) : AddFixture(nas) {}
    int raised = 0;
    std::vector<wxString> pending;
    CDropCommands drops{*core, ui, *host, commands, [this] { ++raised; }, pending};
};

// The link dialog as a user answers it: what it opened with is recorded, then OK on `nas`.
struct UrlAnswer {
    bool ok = true;
    int nas = -1; // the NAS list's entry chosen; -1 keeps the dialog's own choice
};

struct SeenUrlDialog {
    wxString link;
    wxString preferred; // the host of the NAS offered first; empty: none
    wxString user, share;
};

std::function<bool(CUrlTaskDlgCore&)> AnswerUrls(std::vector<UrlAnswer> answers,
                                                 std::vector<SeenUrlDialog>& seen)
{
    return [answers, &seen, n = size_t(0)](CUrlTaskDlgCore& d) mutable {
        seen.push_back({d.m_strUrl, d.m_strPreferredHost, d.m_strLoginUser, d.m_strPresetShare});
        const UrlAnswer a = n < answers.size() ? answers[n] : UrlAnswer{};
        ++n;
        d.OnInitDialog("");
        if (d.OnDeferredInit().step != DialogStep::Continue)
            return false;
        if (a.nas >= 0)
            d.SelectNas(a.nas);
        if (!a.ok)
            return false;
        d.SetLogin(true);
        d.SetUser("joe");
        d.SetPassword("pw");
        return d.OnOK().step == DialogStep::EndOk;
    };
}

TEST(DropText, EachLinkGetsItsDialogAndTheNextOpensWithTheChoiceBefore)
{
    DropFixture f(std::vector<Nas>{{"one", "1.0"}, {"two", "2.0"}});
    std::vector<SeenUrlDialog> seen;
    // The second dialog is cancelled: the third link is still offered.
    f.ui.url = AnswerUrls({{true, 1}, {false, -1}, {true, -1}}, seen);
    f.drops.OnDropText("http://a/1.iso\nFTP://a/2.iso\n\nmagnet:?xt=urn:btih:3");
    EXPECT_EQ(f.raised, 1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].link, "http://a/1.iso");
    EXPECT_EQ(seen[0].preferred, "");
    EXPECT_EQ(seen[1].link, "ftp://a/2.iso");
    EXPECT_EQ(seen[1].preferred, "two.lan");
    EXPECT_EQ(seen[1].user, "joe");
    EXPECT_EQ(seen[2].preferred, "two.lan");

    const auto sent = f.Sent({IPCCMD_ADD_V2_HTTP_TASK, IPCCMD_REFRESH_SERVER});
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].Text(88), "http://a/1.iso");
    EXPECT_EQ(sent[0].Text(92), "add_http_ftp");
    EXPECT_EQ(sent[0].Text(IPCKEY_HOST), "two.lan");
    EXPECT_EQ(sent[1].command, IPCCMD_REFRESH_SERVER);
    EXPECT_EQ(sent[2].Text(88), "magnet:?xt=urn:btih:3");
    EXPECT_EQ(sent[2].Text(92), "add_magnet_link");
    EXPECT_FALSE(f.core->IsBusy());
}

TEST(DropText, TheLinkTheDialogHoldsIsSentNotTheOneDropped)
{
    for (const char* version : {"1.0", "2.0", "3.0"}) {
        SCOPED_TRACE(version);
        DropFixture f(std::vector<Nas>{{"one", version}});
        f.ui.url = [](CUrlTaskDlgCore& d) {
            d.OnInitDialog("");
            if (d.OnDeferredInit().step != DialogStep::Continue)
                return false;
            d.SetUrl("http://edited.example/b.iso");
            return d.OnOK().step == DialogStep::EndOk;
        };
        f.drops.OnDropText("http://dropped.example/a.iso");
        const auto sent = f.Sent({IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_ADD_V2_HTTP_TASK});
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Text(88), "http://edited.example/b.iso");
    }
}

TEST(DropText, WindowsAndMacLineEndsStayOutOfTheLinks)
{
    DropFixture f(std::vector<Nas>{{"two", "2.0"}});
    std::vector<SeenUrlDialog> seen;
    f.ui.url = AnswerUrls({}, seen);
    f.drops.OnDropText("http://a/1.iso\r\nhttp://a/2.iso\rhttp://a/3.iso\r\n");
    ASSERT_EQ(seen.size(), 3u);
    const auto sent = f.Sent({IPCCMD_ADD_V2_HTTP_TASK});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Text(88), "http://a/1.iso");
    EXPECT_EQ(sent[1].Text(88), "http://a/2.iso");
    EXPECT_EQ(sent[2].Text(88), "http://a/3.iso");

    // The link dialog's own paste: the clipboard's line end goes, two lines are no link.
    CUrlTaskDlgCore one(*f.host);
    one.OnInitDialog("http://a/4.iso\r\n");
    EXPECT_EQ(one.m_strUrl, "http://a/4.iso");
    CUrlTaskDlgCore two(*f.host);
    two.OnInitDialog("http://a/5.iso\r\nhttp://a/6.iso");
    EXPECT_EQ(two.m_strUrl, "");
    // Typed (or pasted into the field) with a line end.
    ASSERT_EQ(one.OnDeferredInit().step, DialogStep::Continue);
    one.SetUrl("http://a/7.iso\r\n");
    ASSERT_EQ(one.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(one.m_strUrl, "http://a/7.iso");
    one.SetUrl("http://a/7.iso\rhttp://a/8.iso");
    EXPECT_EQ(one.OnOK().nMessage, IDS_URL_ERROR);
}

TEST(DropText, ALineThatIsNoLinkStopsTheWholeDropAndNoNasStopsItFirst)
{
    DropFixture f(std::vector<Nas>{{"one", "2.0"}});
    std::vector<SeenUrlDialog> seen;
    f.ui.url = AnswerUrls({}, seen);
    f.drops.OnDropText("http://a/1.iso\nhttps://a/2.iso");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(f.ui.messages, (Texts{GuiString(3099)}));

    f.ui.messages.clear();
    f.At(0).m_nState = 4;
    f.drops.OnDropText("http://a/1.iso");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(f.ui.messages, (Texts{GuiString(1557)}));
    EXPECT_TRUE(f.Sent({IPCCMD_ADD_V2_HTTP_TASK}).empty());

    // Nothing at all while a dialog of the frame is open.
    f.At(0).m_nState = 1;
    f.view.modalOpen = true;
    f.drops.OnDropText("http://a/1.iso");
    EXPECT_TRUE(seen.empty());
}

// The dialog's entry keeps at most kMaxLinkBytes of UTF-8 and cuts the rest: a longer link, dropped
// or on the clipboard, is refused whole with its length instead of becoming another link.
TEST(DropText, ALinkLongerThanTheEntryHoldsIsRefusedBeforeItsDialog)
{
    DropFixture f(std::vector<Nas>{{"two", "2.0"}});
    std::vector<SeenUrlDialog> seen;
    f.ui.url = AnswerUrls({}, seen);
    const wxString head = "http://a/";
    const wxString longest = head + wxString('a', kMaxLinkBytes - head.length());
    // Three bytes of UTF-8 to a character: the bytes count, not the characters.
    const wxString wide = head + wxString(wxUniChar(0x65E5), 40000);
    const wxString tooLong = head + wxString('a', 70008);
    f.drops.OnDropText(tooLong + "\n" + wide + "\n" + longest);
    ASSERT_EQ(f.ui.messages.size(), 2u);
    EXPECT_EQ(f.ui.messages[0],
              "A link of 70017 bytes is too long, and was not added: Trevlo takes "
              "links of at most 65534 bytes. The link begins \"" +
                  head + wxString('a', 80 - head.length()) + "...\".");
    EXPECT_NE(f.ui.messages[1].Find("A link of 120009 bytes is too long"), wxNOT_FOUND)
        << f.ui.messages[1];
    ASSERT_EQ(seen.size(), 1u) << "only the link that fits gets its dialog";
    EXPECT_EQ(seen[0].link, longest);
    const auto sent = f.Sent({IPCCMD_ADD_V2_HTTP_TASK});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Text(88), longest);

    // The link dialog's own paste of the clipboard: the entry stays empty, and the dialog says
    // why; the longest is taken.
    CUrlTaskDlgCore pasted(*f.host);
    pasted.OnInitDialog(wide);
    EXPECT_EQ(pasted.m_strUrl, "");
    EXPECT_NE(pasted.RefusedLinkText().Find("A link of 120009 bytes is too long"), wxNOT_FOUND);
    CUrlTaskDlgCore fits(*f.host);
    fits.OnInitDialog(longest);
    EXPECT_EQ(fits.m_strUrl, longest);
    EXPECT_EQ(fits.RefusedLinkText(), "");

    // The box of links of the 2.0 dialog takes the clipboard's lines that fit, and says which
    // one it left out.
    CUrlTaskDlg2Core box(*f.host);
    box.OnInitDialog("http://a/first\r\n" + wide + "\nhttp://a/last");
    EXPECT_EQ(box.m_strUrlText, "http://a/first\r\nhttp://a/last");
    EXPECT_TRUE(box.RefusedLinkText().StartsWith(
        "Line 2 of the text was left out; the other lines were kept. A link of 120009 bytes is "
        "too long"))
        << box.RefusedLinkText();
    CUrlTaskDlg2Core boxAllLong(*f.host);
    boxAllLong.OnInitDialog(wide);
    EXPECT_EQ(boxAllLong.m_strUrlText, "");
    EXPECT_TRUE(boxAllLong.RefusedLinkText().StartsWith("A link of 120009 bytes is too long"));
    CUrlTaskDlg2Core boxFits(*f.host);
    boxFits.OnInitDialog(longest + "\r\n" + longest);
    EXPECT_EQ(boxFits.m_strUrlText, longest + "\r\n" + longest);
    EXPECT_EQ(boxFits.RefusedLinkText(), "");
}

// Whatever enters a link entry (typed, pasted, dropped) is refused whole when the entry would then
// hold a link of more than kMaxLinkBytes of UTF-8, which the one-line entry would cut without a
// word and no NAS request carries. The one-line entry holds one link; a box of links holds one a
// line (lines end at CR or LF), and only its lines count.
TEST(DropText, TextEnteringALinkEntryIsRefusedWhenALinkWouldGrowTooLong)
{
    const wxString head = "http://a/";
    const wxString longest = head + wxString('a', kMaxLinkBytes - head.length());
    const auto one = LinkEntryKind::OneLink;
    const auto box = LinkEntryKind::LinkPerLine;
    const struct {
        LinkEntryKind kind;
        wxString current;
        size_t at;
        wxString inserted;
        const char* refusedLength; // "" when it fits
    } cases[] = {
        {one, "", 0, longest, ""},
        {one, longest, longest.length(), "b", "65535"},
        {one, longest.Left(longest.length() - 1), 4, "b", ""},
        // Three bytes of UTF-8 to a character: the bytes count, not the characters.
        {one, head, head.length(), wxString(wxUniChar(0x65E5), 21842), "65535"},
        {one, head, head.length(), wxString(wxUniChar(0x65E5), 21841), ""},
        // A place past the end is the end.
        {one, longest, 100000, "b", "65535"},
        // The one-line entry takes a line break as part of its one link.
        {one, longest, longest.length(), "\nb", "65536"},

        // A box: the line the text lands in grows, whichever line it is.
        {box, "http://a/1\n", 11, longest, ""},
        {box, "http://a/1\n" + longest, 11, "b", "65535"},
        {box, longest + "\nhttp://a/2", longest.length() + 1, "b", ""},
        {box, "http://a/1\r" + longest.Left(longest.length() - 1) + "\rhttp://a/3", 12, "b", ""},
        {box, "http://a/1\r" + longest + "\rhttp://a/3", 12, "b", "65535"},
        {box, head, head.length(), wxString(wxUniChar(0x65E5), 21842), "65535"},
        // A line break in what enters ends the line there: the rest joins the next part.
        {box, longest, longest.length(), "\r\nb", ""},
        {box, longest, 0, "http://a/1\n", ""},
        // Every line of the text too long: nothing else would enter.
        {box, "", 0, longest + "b\n" + longest + "c", "65535"},
        {box, longest.Left(10), 10, "\n" + longest + "\n", ""},
        {box, longest, 100000, "b", "65535"},
    };
    for (const auto& c : cases) {
        const LinkInsert taken = JudgeLinkInsert(c.current, c.at, c.inserted, c.kind);
        if (*c.refusedLength == 0) {
            EXPECT_EQ(taken.refusal, "") << c.inserted.length();
            EXPECT_EQ(taken.kept, c.inserted);
        } else {
            EXPECT_TRUE(
                taken.refusal.StartsWith(wxString("A link of ") + c.refusedLength + " bytes"))
                << taken.refusal;
            EXPECT_EQ(taken.kept, "");
        }
    }
}

// A text of several lines entering a box of links leaves out only the lines that would make a
// link too long, and the box says which: the other links are kept rather than lost with them.
TEST(DropText, ABoxOfLinksKeepsTheLinesThatFitAndSaysWhichWereLeftOut)
{
    const wxString head = "http://a/";
    const wxString longest = head + wxString('a', kMaxLinkBytes - head.length());
    const wxString over = longest + "b";
    const struct {
        wxString current;
        size_t at;
        wxString inserted;
        wxString kept;
        const char* told; // the beginning of the box's text
    } cases[] = {
        {"", 0, "http://a/1\n" + over + "\nhttp://a/2", "http://a/1\nhttp://a/2",
         "Line 2 of the text was left out; the other lines were kept. A link of 65535 bytes"},
        {"", 0, "http://a/1\r\n" + over + "\r\nhttp://a/2\r\n", "http://a/1\r\nhttp://a/2\r\n",
         "Line 2 of the text was left out"},
        {"", 0, over + "\nhttp://a/2\n" + over + "c", "\nhttp://a/2\n",
         "Lines 1, 3 of the text were left out; the other lines were kept. A link of 65535 bytes"},
        // The first line of the text joins the line it lands in; the last one the rest of it.
        {longest, longest.length(), "b\nhttp://a/2", "\nhttp://a/2", "Line 1 of the text"},
        {"x\n" + longest, 2, "http://a/1\nb", "http://a/1\n", "Line 2 of the text"},
    };
    for (const auto& c : cases) {
        const LinkInsert taken =
            JudgeLinkInsert(c.current, c.at, c.inserted, LinkEntryKind::LinkPerLine);
        EXPECT_EQ(taken.kept, c.kept) << c.told;
        EXPECT_TRUE(taken.refusal.StartsWith(c.told)) << taken.refusal;
    }
}

TEST(DropText, A30NasGetsTheShare)
{
    DropFixture f(std::vector<Nas>{{"three", "3.0"}});
    f.ui.url = [&](CUrlTaskDlgCore& d) {
        d.OnInitDialog("");
        d.OnDeferredInit();
        return d.OnOK().step == DialogStep::EndOk;
    };
    f.drops.OnDropText(U8("http://a/Bände.iso"));
    auto sent = f.Sent({IPCCMD_ADD_V2_HTTP_TASK});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Text(88), U8("http://a/Bände.iso"));
    EXPECT_FALSE(sent[0].Text(92).empty()) << "the share of a 3.0 NAS";
    EXPECT_FALSE(f.core->IsBusy());
}

// "Wildcard Setting" ticked while a 2.0 NAS was chosen stays set when a 3.0 NAS is chosen, which
// hides it: that batch is refused whole and the user told why, rather than its pattern sent as
// one link. The dialog comes back with what was typed, on that NAS, its tick shown so that it can
// be cleared; a drop then offers its later links.
TEST(DropsAndTray, ABatchLeftTickedForA30NasIsRefusedAndComesBackInItsDialog)
{
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "a drop" : "the tray's link dialog");
        DropFixture f(std::vector<Nas>{{"two", "2.0"}, {"three", "3.0"}});
        struct Seen {
            wxString link, nas;
            bool batch, tickShown;
        };
        std::vector<Seen> seen;
        f.ui.url = [&](CUrlTaskDlgCore& d) {
            d.OnInitDialog("");
            d.OnDeferredInit();
            seen.push_back({d.m_strUrl, d.GetTargetHost(), d.m_bBatch, d.ShowsBatchCheck()});
            switch (seen.size()) {
            case 1:
                d.SetUrl("http://a/f(*).bin");
                d.SetBatch(true);
                d.Batch().SetEnd(3);
                d.SelectNas(1);
                break;
            case 2: // back after the refusal: the user clears the tick and names one link
                d.SetBatch(false);
                d.SetUrl("http://a/f1.bin");
                break;
            default: break;
            }
            return d.OnOK().step == DialogStep::EndOk;
        };
        if (drop)
            f.drops.OnDropText("http://a/f(*).bin\nhttp://a/next.bin");
        else
            EXPECT_EQ(f.commands.AddLinkTasks(1), 1);
        ASSERT_EQ(seen.size(), drop ? 3u : 2u);
        EXPECT_EQ(seen[1].link, "http://a/f(*).bin");
        EXPECT_EQ(seen[1].nas, "three.lan");
        EXPECT_TRUE(seen[1].batch && seen[1].tickShown) << "the tick that was refused shows";
        if (drop) {
            EXPECT_EQ(seen[2].link, "http://a/next.bin");
        }
        EXPECT_EQ(f.ui.messages,
                  Texts{"The NAS three[three.lan:8080] does not take numbered batch links "
                        "(Wildcard Setting). No task was added: add the links one by one, or "
                        "choose another NAS for the batch."});
        Texts added;
        for (const SentRequest& r : f.Sent({IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_ADD_V2_HTTP_TASK})) {
            EXPECT_EQ(r.Text(IPCKEY_HOST), "three.lan");
            added.push_back(r.Text(88));
        }
        EXPECT_EQ(added, drop ? (Texts{"http://a/f1.bin", "http://a/next.bin"})
                              : (Texts{"http://a/f1.bin"}));
        EXPECT_FALSE(f.core->IsBusy());
    }
}

// ----- dropped torrent files

TEST(DropTorrents, EachFileGetsTheTorrentDialogAndABadOneStopsTheRest)
{
    trevlo::test::TempDir dir;
    DropFixture f(std::vector<Nas>{{"one", "1.0"}, {"two", "2.0"}});
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    const wxString b = U8(WriteFile(dir, "b.torrent").c_str());
    const wxString gone = U8(dir.File("gone.torrent").c_str());
    std::vector<wxString> preferred;
    f.ui.bt = [&](CBTTaskDlgCore& d) {
        preferred.push_back(d.m_strPreferredHost);
        d.OnDeferredInit();
        if (preferred.size() == 1)
            d.SelectNas(0); // the first file goes to "one", whatever was selected
        return d.OnOK().step == DialogStep::EndOk;
    };
    f.drops.OnDropTorrents("two.lan", 8080, {a, gone, b});
    ASSERT_EQ(preferred.size(), 1u);
    EXPECT_EQ(preferred[0], "two.lan") << "the NAS selected at the drop comes first";
    EXPECT_EQ(f.ui.messages, (Texts{wxString::Format(GuiString(1559), gone)}));
    auto sent = f.Sent({IPCCMD_ADD_BT_TASK});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Text(81), a);
    EXPECT_EQ(sent[0].Text(IPCKEY_HOST), "one.lan");

    // Two good files: the NAS chosen for the first is offered for the second; dropped while no
    // NAS was selected, the first dialog offers its own choice.
    preferred.clear();
    f.link.sent.clear();
    f.drops.OnDropTorrents("", 0, {a, b});
    ASSERT_EQ(preferred.size(), 2u);
    EXPECT_EQ(preferred[0], "");
    EXPECT_EQ(preferred[1], "one.lan");
    EXPECT_EQ(f.Sent({IPCCMD_ADD_BT_TASK}).size(), 2u);
}

// Every record is freed and made anew while a dialog of a drop or of the tray is open (the
// connection is lost and comes back): each dialog names its NAS by address, so the NAS chosen for
// one file or link is offered for the next and receives it.
TEST(DropsAndTray, TheNasListChangesWhileTheirDialogsAreOpen)
{
    trevlo::test::TempDir dir;
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    const wxString b = U8(WriteFile(dir, "b.torrent").c_str());
    enum class Path { Links, Torrents, Tray };
    for (Path path : {Path::Links, Path::Torrents, Path::Tray}) {
        SCOPED_TRACE(static_cast<int>(path));
        DropFixture f(std::vector<Nas>{{"one", "1.0"}, {"two", "2.0"}});
        std::vector<wxString> chosen;
        // Each dialog: the records go before its start and again before the user's choice; the
        // first one chooses "two", the second keeps what it offers.
        auto play = [&](auto& d) {
            f.Reconnect();
            if (d.OnDeferredInit().step != DialogStep::Continue)
                return false;
            chosen.push_back(d.GetTargetHost());
            f.Reconnect();
            if (chosen.size() == 1 && d.SelectNas(1).step != DialogStep::Continue)
                return false;
            return d.OnOK().step == DialogStep::EndOk;
        };
        f.ui.url = [&](CUrlTaskDlgCore& d) {
            d.OnInitDialog("");
            return play(d);
        };
        f.ui.bt = [&](CBTTaskDlgCore& d) { return play(d); };
        std::vector<wxString> pending{a, b};
        CTrayWorker worker(*f.core, f.ui, *f.host, f.commands, pending);
        switch (path) {
        case Path::Links: f.drops.OnDropText("http://x/1.iso\nhttp://x/2.iso"); break;
        case Path::Torrents: f.drops.OnDropTorrents("", 0, {a, b}); break;
        case Path::Tray: worker.Run(true, {}); break;
        }
        EXPECT_EQ(chosen, (Texts{"one.lan", "two.lan"}));
        const auto sent = f.Sent({IPCCMD_ADD_V2_HTTP_TASK, IPCCMD_ADD_BT_TASK});
        ASSERT_EQ(sent.size(), 2u);
        for (const SentRequest& r : sent)
            EXPECT_EQ(r.Text(IPCKEY_HOST), "two.lan");
    }
}

// The NAS chosen in the torrent dialog leaves the list before the torrent is sent: nothing is
// sent for it and the user is told which NAS is gone. A handed-over file is offered again (it
// waits like a file no NAS was chosen for); a dropped one is not, and the NAS that left is not
// offered first for the next file.
TEST(DropsAndTray, ATorrentForANasThatLeftIsNeitherSentNorLostWithoutAWord)
{
    trevlo::test::TempDir dir;
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    const wxString b = U8(WriteFile(dir, "b.torrent").c_str());
    struct Case {
        bool tray;
        Texts offered, preferred, sent;
    } cases[] = {
        {true, {a, a, b}, {"", "", "one.lan"}, {a, b}},
        {false, {a, b}, {"", ""}, {b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tray ? "tray" : "drop");
        DropFixture f(std::vector<Nas>{{"one", "2.0"}, {"two", "2.0"}});
        Texts offered, preferred;
        f.ui.bt = [&](CBTTaskDlgCore& d) {
            offered.push_back(d.m_strTorrentPath);
            preferred.push_back(d.m_strPreferredHost);
            if (offered.size() > c.offered.size() ||
                d.OnDeferredInit().step != DialogStep::Continue)
                return false;
            if (offered.size() == 1 && d.SelectNas(1).step != DialogStep::Continue)
                return false;
            if (d.OnOK().step != DialogStep::EndOk)
                return false;
            if (offered.size() == 1)
                f.SyncTree({{"one", "2.0"}}); // "two" leaves before the dialog has closed
            return true;
        };
        std::vector<wxString> pending{a, b};
        CTrayWorker worker(*f.core, f.ui, *f.host, f.commands, pending);
        if (c.tray)
            worker.Run(true, {});
        else
            f.drops.OnDropTorrents("", 0, {a, b});
        EXPECT_EQ(
            ShownTexts(f.dialogs),
            Texts{"The NAS two[two.lan:8080] is no longer in Trevlo. a.torrent was not added."});
        EXPECT_TRUE(f.ui.messages.empty());
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(preferred, c.preferred) << "the NAS that left is offered first for nothing";
        Texts sent;
        for (const SentRequest& r : f.Sent({IPCCMD_ADD_BT_TASK})) {
            sent.push_back(r.Text(81));
            EXPECT_EQ(r.Text(IPCKEY_HOST), "one.lan");
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_TRUE(pending.empty() || !c.tray);
        EXPECT_FALSE(f.core->IsBusy());
    }
}

// The connection to the server program goes while the torrent dialog of a handed-over or a
// dropped file is open: OK says the torrent was not added, and the file waits with the
// handed-over ones (and those after it), to be offered once a NAS is back, on either road.
TEST(DropsAndTray, ATorrentWhoseNasTheLostConnectionTookIsKeptOnEitherRoad)
{
    trevlo::test::TempDir dir;
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    const wxString b = U8(WriteFile(dir, "b.torrent").c_str());
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "tray" : "drop");
        DropFixture f(std::vector<Nas>{{"one", "2.0"}});
        int shown = 0;
        f.ui.bt = [&](CBTTaskDlgCore& d) {
            ++shown;
            if (d.OnDeferredInit().step != DialogStep::Continue)
                return false;
            f.link.Drop();
            f.Pump();
            return d.OnOK().step == DialogStep::EndOk;
        };
        CTrayWorker worker(*f.core, f.ui, *f.host, f.commands, f.pending);
        if (tray) {
            f.pending = {a, b};
            worker.Run(true, {});
        } else {
            f.drops.OnDropTorrents("one.lan", 8080, {a, b});
        }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(f.pending, (Texts{a, b}));
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_TRUE(f.dialogs.shown[0].text.StartsWith("\"Add\" was not carried out on the NAS "))
            << f.dialogs.shown[0].text;
        EXPECT_TRUE(f.ui.messages.empty());
        EXPECT_TRUE(f.Sent({IPCCMD_ADD_BT_TASK}).empty());
        EXPECT_FALSE(f.core->IsBusy());
    }
}

// The NAS chosen in a link dialog leaves the list before the link is sent, at each way links are
// added: nothing is sent for it, the user is told which NAS is gone and what was not added, a
// chooser does not open again for it, and a drop goes on with its next link without offering that
// NAS first.
TEST(DropsAndTray, LinksForANasThatLeftAreNeitherSentNorLostWithoutAWord)
{
    enum class Entry { Drop, Tray, Chooser };
    struct Case {
        const char* what;
        Entry entry;
        int selected; // the tree's selection when the command starts
        int chosen;   // the NAS the first link dialog chooses; -1 keeps the one it offers
        const char* typed;
        int batchEnd; // > 0: a numbered batch from 1 to this
        Nas stays;    // the NAS left in the list once the first dialog has ended with OK
        wxString message;
        Texts sent; // the links sent, all to the NAS that stays
    } cases[] = {
        {"a dropped link",
         Entry::Drop,
         0,
         1,
         "",
         0,
         {"one", "1.0"},
         "The NAS two[two.lan:8080] is no longer in Trevlo. http://a/1.iso was not added.",
         Texts{"http://a/2.iso"}},
        {"a link from the tray",
         Entry::Tray,
         0,
         1,
         "http://a/1.iso",
         0,
         {"one", "1.0"},
         "The NAS two[two.lan:8080] is no longer in Trevlo. http://a/1.iso was not added.",
         Texts{}},
        {"a batch from the tray",
         Entry::Tray,
         0,
         1,
         "http://a/f(*).bin",
         3,
         {"one", "1.0"},
         "The NAS two[two.lan:8080] is no longer in Trevlo. 3 links were not added.",
         Texts{}},
        {"the chooser's link for a 1.0 NAS",
         Entry::Chooser,
         0,
         -1,
         "http://a/1.iso",
         0,
         {"two", "2.0"},
         "The NAS one[one.lan:8080] is no longer in Trevlo. http://a/1.iso was not added.",
         Texts{}},
        {"the chooser's link for a 2.0 NAS",
         Entry::Chooser,
         1,
         -1,
         "http://a/1.iso",
         0,
         {"one", "1.0"},
         "The NAS two[two.lan:8080] is no longer in Trevlo. http://a/1.iso was not added.",
         Texts{}},
        {"the chooser's links for a 2.0 NAS",
         Entry::Chooser,
         1,
         -1,
         "http://a/1.iso\nhttp://a/2.iso",
         0,
         {"one", "1.0"},
         "The NAS two[two.lan:8080] is no longer in Trevlo. 2 links were not added.",
         Texts{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropFixture f(std::vector<Nas>{{"one", "1.0"}, {"two", "2.0"}});
        f.Select(c.selected);
        int dialogs = 0;
        Texts preferred;
        // The first dialog's NAS leaves after its OK, before the dialog has closed.
        auto ok = [&](DialogOutcome outcome) {
            if (outcome.step != DialogStep::EndOk)
                return false;
            if (dialogs == 1)
                f.SyncTree({c.stays});
            return true;
        };
        f.ui.url = [&](CUrlTaskDlgCore& d) {
            ++dialogs;
            preferred.push_back(d.m_strPreferredHost);
            d.OnInitDialog("");
            if (d.OnDeferredInit().step != DialogStep::Continue)
                return false;
            if (dialogs == 1 && c.chosen >= 0 && d.SelectNas(c.chosen).step != DialogStep::Continue)
                return false;
            if (*c.typed)
                d.SetUrl(c.typed);
            if (c.batchEnd > 0) {
                d.SetBatch(true);
                d.Batch().SetDigits(1);
                d.Batch().SetEnd(c.batchEnd);
                d.Batch().SetStart(1);
            }
            return ok(d.OnOK());
        };
        f.ui.url2 = [&](CUrlTaskDlg2Core& d) {
            ++dialogs;
            d.OnInitDialog("");
            if (d.OnDeferredInit().step != DialogStep::Continue)
                return false;
            d.SetUrlText(c.typed);
            return ok(d.OnOK());
        };
        switch (c.entry) {
        case Entry::Drop: f.drops.OnDropText("http://a/1.iso\nhttp://a/2.iso"); break;
        case Entry::Tray: EXPECT_EQ(f.commands.AddLinkTasks(1), 1); break;
        case Entry::Chooser:
            f.ui.choices = {NEWJOB_LINK};
            f.commands.OnAddDownloadTask();
            EXPECT_EQ(f.ui.choosers, 1) << "the chooser opens again for a NAS that left";
            break;
        }
        EXPECT_EQ(ShownTexts(f.dialogs), Texts{c.message});
        EXPECT_TRUE(f.ui.messages.empty());
        if (c.entry == Entry::Drop) {
            EXPECT_EQ(preferred, (Texts{"", ""})) << "the NAS that left is offered first";
        }
        Texts sent;
        for (const SentRequest& r : f.Sent({IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_ADD_V2_HTTP_TASK})) {
            sent.push_back(r.Text(88));
            EXPECT_EQ(r.Text(IPCKEY_HOST), wxString(c.stays.name) + ".lan");
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_FALSE(f.core->IsBusy());
    }
}

TEST(DropTorrents, A30NasGetsOneAddDialogWithEveryFile)
{
    trevlo::test::TempDir dir;
    DropFixture f(std::vector<Nas>{{"three", "3.0"}});
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    const wxString b = U8(WriteFile(dir, "b.torrent").c_str());
    std::vector<wxString> inDialog;
    f.ui.add = [&](CAddTaskDlgCore& d) {
        inDialog = d.GetTorrents();
        return false;
    };
    f.drops.OnDropTorrents("three.lan", 8080, {a, b});
    EXPECT_EQ(inDialog, (Texts{a, b}));
    EXPECT_FALSE(f.core->IsBusy());
}

// A file name may hold a line end: dragged as "file:///d/a.torrent%0A/d/b.torrent", it is one
// real file, and neither /d/a.torrent nor /d/b.torrent (which exist too) is added for it.
TEST(DropTorrents, AFileWhoseNameHoldsALineEndIsAddedWhole)
{
    trevlo::test::TempDir dir;
    const std::string a = WriteFile(dir, "a.torrent");
    const std::string b = WriteFile(dir, "b.torrent");
    const std::string odd = a + "\n" + b;
    std::filesystem::create_directories(std::filesystem::path(odd).parent_path());
    std::ofstream(odd) << "d4:infod4:name1:xee";
    std::string uri = "file://";
    for (const char c : odd)
        uri += c == '\n' ? std::string("%0A") : std::string(1, c);

    const DropOffer offer = OfferFromUriList(uri + "\r\n");
    ASSERT_EQ(ClassifyDrop(offer), DropKind::Torrents);
    const Texts dropped = TorrentFilesOf(offer.files);
    EXPECT_EQ(dropped, Texts{U8(odd.c_str())});

    for (const char* version : {"2.0", "3.0"}) {
        DropFixture f(std::vector<Nas>{{"nas", version}});
        Texts offered;
        f.ui.bt = [&](CBTTaskDlgCore& d) {
            offered.push_back(d.m_strTorrentPath);
            return false;
        };
        f.ui.add = [&](CAddTaskDlgCore& d) {
            offered = d.GetTorrents();
            return false;
        };
        f.drops.OnDropTorrents(f.At(0).m_strHost, f.At(0).m_nPort, dropped);
        EXPECT_EQ(offered, Texts{U8(odd.c_str())}) << version;
        EXPECT_TRUE(f.ui.messages.empty()) << version;
    }
}

// ----- the drop area

TEST(DropArea, RateTextsParseToKilobytesPerSecond)
{
    const struct {
        const char* text;
        int kb;
    } cases[] = {
        {"1.5 MB/s", 1536}, {"800 B/s", 0},    {"300 KB/s", 300}, {"2 GB/s", 2097152},
        {"2048 b/s", 2},    {"12.9 kb/S", 12}, {"  7 KB/s", 7},   {"fast", 0},
        {"15", 0},          {"KB/s", 0},       {"-5 KB/s", 0},    {"99999 GB/s", INT32_MAX},
        {"3,5 MB/s", 3072},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRateText(c.text), c.kb) << c.text;
}

TEST(DropArea, GraphBarsScaleToTheLargerOfTheRateScaleAndTheSamples)
{
    const AreaRect client{0, 0, 48, 44};
    CDropAreaCore area(255, 100);
    DropAreaGraph graph = area.LayoutGraph(client);
    EXPECT_TRUE(graph.bars.empty()) << "an idle history draws no bars";
    EXPECT_EQ(graph.frame[0], (AreaRect{1, 1, 47, 3}));
    EXPECT_EQ(graph.frame[3], (AreaRect{45, 1, 47, 43}));
    EXPECT_EQ(graph.strText, "%");
    // The text stands a black pixel below the frame's top strip.
    EXPECT_EQ(graph.textY, graph.frame[0].bottom + 1);

    area.PushRate(100);
    graph = area.LayoutGraph(client);
    ASSERT_EQ(graph.bars.size(), 1u);
    // The newest sample is the leftmost bar, full height at the rate scale.
    EXPECT_EQ(graph.bars[0], (AreaRect{4, 44 - 3 - kGraphBarHeight, 6, 40}));

    area.PushRate(400);
    graph = area.LayoutGraph(client);
    ASSERT_EQ(graph.bars.size(), 2u);
    EXPECT_EQ(graph.bars[0].top, 44 - 3 - kGraphBarHeight)
        << "the largest sample is the full scale now";
    EXPECT_EQ(graph.bars[1], (AreaRect{6, 44 - 3 - kGraphBarHeight / 4, 8, 40})) << "100 of 400";
    // The progress text is tall enough to read and no bar covers it.
    EXPECT_GE(graph.textHeight, 16);
    for (const AreaRect& bar : graph.bars)
        EXPECT_GE(bar.top, graph.textY + graph.textHeight) << "a bar over the text";
    for (int i = 0; i < kRateHistorySize; ++i)
        area.PushRate(0);
    EXPECT_TRUE(area.LayoutGraph(client).bars.empty()) << "20 seconds later";
}

TEST(DropArea, ARateScaleOfZeroNeverDivides)
{
    CDropAreaCore area(300, 0);
    EXPECT_EQ(area.Alpha(), 255);
    EXPECT_EQ(area.FullScale(), 1);
    EXPECT_TRUE(area.LayoutGraph({0, 0, 48, 44}).bars.empty());
    area.PushRate(5);
    EXPECT_EQ(area.FullScale(), 5);
    EXPECT_EQ(area.LayoutGraph({0, 0, 48, 44}).bars.at(0).top, 44 - 3 - kGraphBarHeight);
}

TEST(DropArea, TickShowsTheSelectedNasDownloadsAndFallsBackToThePicture)
{
    CServer nas;
    nas.m_strVersion = "3.0";
    CTaskInfoArray& tasks = nas.m_TaskInfoArray;
    ASSERT_EQ(tasks.SetBTTaskCount(BT_LIST_ALL, 4), 1);
    auto set = [&](int i, int status, uint64_t size, int progress, int rate) {
        CompactBTTask* t = tasks.EditBTTask(i, BT_LIST_ALL);
        t->Status = status;
        t->Size = size;
        t->Progress = progress;
        t->DL_Rate = rate;
    };
    // Several gigabytes: 6 GB at 50 % and 2 GB at 100 %; a seeding task and a marked one do not
    // count.
    set(0, 4, 6ull << 30, 50, 512 * 1024);
    set(1, 8, 2ull << 30, 100, 512 * 1024);
    set(2, 6, 1ull << 40, 0, 1 << 30);
    set(3, 4, 1ull << 40, 0, 1 << 30);
    tasks.EditBTTask(3, BT_LIST_ALL)->reserved3[0] = 1;

    CDropAreaCore area(255, 100);
    area.SetMode(DropAreaMode::Picture);
    area.Tick(&nas);
    EXPECT_EQ(area.Mode(), DropAreaMode::Graph);
    EXPECT_EQ(area.ProgressText(), "62"); // (3 + 2) of 8 GB
    EXPECT_EQ(area.History().back(), 1024);

    // HTTP tasks add their rate, but alone they show the picture.
    ASSERT_EQ(tasks.SetBTTaskCount(BT_LIST_ALL, 0), 1);
    ASSERT_EQ(tasks.SetHttpCount(1), 1);
    tasks.GetHttpTask(0)->Status = 2;
    tasks.GetHttpTask(0)->DL_Rate = 4096;
    area.Tick(&nas);
    EXPECT_EQ(area.Mode(), DropAreaMode::Picture);
    EXPECT_EQ(area.History().back(), 0);

    area.Tick(nullptr);
    EXPECT_EQ(area.Mode(), DropAreaMode::Picture);
}

// The sums over the tasks (the drop area's graph, the status bar's totals) follow every new
// state record and every change written from elsewhere; a graph that would be drawn as it is
// is not reported as changed.
TEST(DropArea, NewStateRecordsAreShownAndAnUnchangedGraphIsNotDrawnAgain)
{
    CServer nas;
    nas.m_strVersion = "3.0";
    CTaskInfoArray& tasks = nas.m_TaskInfoArray;
    ASSERT_EQ(tasks.SetBTTaskCount(BT_LIST_ALL, 1), 1);
    // A digest of 0: the lists were written by other hands than the state decoder.
    auto set = [&](int progress, int rate, uint64_t digest) {
        CompactBTTask* t = tasks.EditBTTask(0, BT_LIST_ALL);
        t->Status = 4;
        t->Size = 100ull << 20;
        t->Progress = progress;
        t->DL_Rate = rate;
        t->UL_Rate = rate / 2;
        if (digest) {
            CTaskInfoArray::DecodedRecord& memory = tasks.DecoderMemory();
            memory.digest = digest;
            memory.valid = true;
        }
    };
    using Totals = std::pair<int64_t, int64_t>;
    const auto totals = [&] {
        int64_t up = -1, down = -1;
        nas.GetV3TransferTotals(up, down);
        return Totals(up, down);
    };
    CDropAreaCore area(255, 100);
    area.SetMode(DropAreaMode::Picture);
    set(10, 0, 7);
    EXPECT_TRUE(area.Tick(&nas));
    EXPECT_EQ(area.ProgressText(), "10");
    EXPECT_EQ(totals(), Totals(0, 0));
    EXPECT_FALSE(area.Tick(&nas));

    const struct {
        int progress, rate;
        uint64_t digest;
        const char* text;
    } steps[] = {{20, 0, 8, "20"}, {30, 0, 0, "30"}, {40, 4096, 9, "40"}, {50, 8192, 0, "50"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        set(step.progress, step.rate, step.digest);
        EXPECT_TRUE(area.Tick(&nas));
        EXPECT_EQ(area.ProgressText(), step.text);
        EXPECT_EQ(area.History().back(), step.rate / 1024);
        EXPECT_EQ(totals(), Totals(step.rate / 2, step.rate));
    }
    // The same rate: the bars still move on until all of them show it.
    EXPECT_TRUE(area.Tick(&nas));
}

TEST(DropArea, ARunningTaskOfAnOldNasIsShownInTurn)
{
    CServer nas;
    nas.m_strVersion = "1.0";
    ASSERT_EQ(nas.m_TaskInfoArray.SetRunCount(2), 1);
    auto text = [](char16_t* field, const char* value) {
        for (size_t i = 0; value[i]; ++i)
            field[i] = static_cast<char16_t>(value[i]);
    };
    text(nas.m_TaskInfoArray.GetRunTask(0)->szProgress, "10.5");
    text(nas.m_TaskInfoArray.GetRunTask(0)->szDownloadRate, "2 MB/s");
    text(nas.m_TaskInfoArray.GetRunTask(1)->szProgress, "80");
    text(nas.m_TaskInfoArray.GetRunTask(1)->szDownloadRate, "30 KB/s");
    CDropAreaCore area(255, 100);
    area.Tick(&nas);
    EXPECT_EQ(area.ProgressText(), "10.5");
    EXPECT_EQ(area.History().back(), 2048);
    area.Tick(&nas);
    EXPECT_EQ(area.ProgressText(), "80");
    area.Tick(&nas);
    EXPECT_EQ(area.ProgressText(), "10.5");
    EXPECT_EQ(area.Mode(), DropAreaMode::Graph);
}

TEST(DropArea, ASavedPlaceOffEveryScreenIsBroughtBack)
{
    const std::vector<AreaRect> screens{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    const struct {
        const char* what;
        int savedX, savedY;
        int x, y;
    } cases[] = {
        {"on the main screen", 100, 200, 100, 200},
        {"on the second screen", 2500, 900, 2500, 900},
        {"right of every screen", 5000, 10, 1920 - 170, 0},
        {"below every screen", 100, 4000, 1920 - 170, 0},
        {"left of and above every screen", -300, -300, 1920 - 170, 0},
        {"half off the bottom of the second", 2500, 1000, 2500, 1024 - 44},
        {"across the left edge", -20, 50, 0, 50},
    };
    for (const auto& c : cases) {
        int x = 0, y = 0;
        PlaceDropArea(c.savedX, c.savedY, 48, 44, screens, x, y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

// ----- the tray

TEST(Tray, IconAndTipFollowTheSelectedNas)
{
    const struct {
        int state;
        int icon;
        const char* text;
    } cases[] = {
        {1, 141, "Standby"},        {3, 144, "Authentication Failed"},
        {4, 145, "Disconnected"},   {5, 135, "Downloading"},
        {6, 136, "Not Configured"}, {7, 138, "Not Enabled"},
        {0, 128, "Trevlo"},         {9, 128, "Trevlo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrayIconOfState(c.state, 0), c.icon) << c.state;
        EXPECT_EQ(TrayStateText(c.state), c.text) << c.state;
    }

    AddFixture f(std::vector<Nas>{{"one", "1.0"}});
    std::vector<wxString> pending;
    CTrayWorker worker(*f.core, f.ui, *f.host, f.commands, pending);
    EXPECT_EQ(worker.Look(true).strTip, "Trevlo\none : Standby");
    EXPECT_EQ(worker.Look(false).nIcon, 128);
    f.At(0).m_nState = 2;
    std::vector<int> icons;
    for (int i = 0; i < 5; ++i)
        icons.push_back(worker.Look(true).nIcon);
    EXPECT_EQ(icons, (std::vector<int>{146, 147, 148, 149, 146}));

    // A long NAS name is cut so that the tip fits its 127 characters.
    f.At(0).m_nState = 1;
    f.At(0).m_strName = wxString('n', 200);
    const wxString tip = worker.Look(true).strTip;
    EXPECT_EQ(tip.length(), kTrayTipMax);
    EXPECT_TRUE(tip.EndsWith("..."));
}

TEST(Tray, CompletionBalloonAndFirstMenuItem)
{
    wxString title, body;
    DownloadCompletedBalloon(U8("Bände.iso download completed"), 1, title, body);
    EXPECT_EQ(title, "Download Task Completed.");
    EXPECT_EQ(body, U8("Bände.iso download completed"));
    DownloadCompletedBalloon("x", 3, title, body);
    EXPECT_EQ(body, "3 download tasks have been completed.");
    DownloadCompletedBalloon(wxString('x', 400), 1, title, body);
    EXPECT_EQ(body.length(), kBalloonTextMax);
    EXPECT_EQ(TrayFirstItemId(true, true), 233);
    EXPECT_EQ(TrayFirstItemId(false, true), 231);
    // Without a tray a hidden frame could not come back: no hide.
    EXPECT_EQ(TrayFirstItemId(true, false), 0);
    EXPECT_EQ(TrayFirstItemId(false, false), 231);
}

TEST(Tray, HandedOverTorrentsWaitForAUsableNasThenGetTheTorrentDialog)
{
    trevlo::test::TempDir dir;
    AddFixture f(std::vector<Nas>{{"one", "1.0"}, {"two", "2.0"}});
    f.At(0).m_nState = 4;
    f.At(1).m_nState = 4;
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    const wxString b = U8(WriteFile(dir, "b.torrent").c_str());
    const wxString c = U8(WriteFile(dir, "c.torrent").c_str());
    std::vector<wxString> pending{a, b, c};
    CTrayWorker worker(*f.core, f.ui, *f.host, f.commands, pending);
    std::vector<wxString> offered;
    std::vector<wxString> preferred;
    int fronts = 0;
    f.ui.bt = [&](CBTTaskDlgCore& d) {
        offered.push_back(d.m_strTorrentPath);
        preferred.push_back(d.m_strPreferredHost);
        if (d.m_strTorrentPath == b)
            return false; // cancelled: dropped
        d.OnDeferredInit();
        return d.OnOK().step == DialogStep::EndOk;
    };
    worker.Run(true, [&] { ++fronts; });
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(pending.size(), 3u);

    // Nothing covers a dialog the user has open.
    f.At(1).m_nState = 1;
    f.view.modalOpen = true;
    worker.Run(true, [&] { ++fronts; });
    EXPECT_TRUE(offered.empty());

    f.view.modalOpen = false;
    worker.Run(true, [&] { ++fronts; });
    EXPECT_EQ(offered, (Texts{a, b, c}));
    EXPECT_EQ(fronts, 3);
    EXPECT_EQ(preferred[0], "");
    EXPECT_EQ(preferred[2], "two.lan") << "the NAS of the file before";
    EXPECT_TRUE(pending.empty());
    const auto sent = f.Sent({IPCCMD_ADD_BT_TASK});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Text(81), a);
    EXPECT_EQ(sent[1].Text(81), c);
    EXPECT_EQ(sent[0].Text(IPCKEY_HOST), "two.lan");
}

TEST(Tray, AnOkWithoutANasKeepsTheFileForLater)
{
    trevlo::test::TempDir dir;
    AddFixture f(std::vector<Nas>{{"one", "2.0"}});
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    std::vector<wxString> pending{a};
    CTrayWorker worker(*f.core, f.ui, *f.host, f.commands, pending);
    int shown = 0;
    f.ui.bt = [&](CBTTaskDlgCore&) {
        // The NAS went away while the dialog was open.
        f.At(0).m_nState = 4;
        ++shown;
        return true;
    };
    worker.Run(true, {});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(pending, (Texts{a}));
    EXPECT_TRUE(f.Sent({IPCCMD_ADD_BT_TASK}).empty());
}

// A torrent handed over to the window has no dialog to wait in: one whose request had gone when
// the connection went is told once, as maybe carried out, and offered again, before the files
// after it, once a NAS is back.
TEST(Tray, ATorrentTheLostConnectionFailedIsToldOnceAndOfferedAgainWhenANasIsBack)
{
    trevlo::test::TempDir dir;
    AddFixture f(std::vector<Nas>{{"one", "2.0"}});
    const wxString a = U8(WriteFile(dir, "a.torrent").c_str());
    const wxString b = U8(WriteFile(dir, "b.torrent").c_str());
    std::vector<wxString> pending{a, b};
    CTrayWorker worker(*f.core, f.ui, *f.host, f.commands, pending);
    std::vector<wxString> offered;
    f.ui.bt = [&](CBTTaskDlgCore& d) {
        offered.push_back(d.m_strTorrentPath);
        d.OnDeferredInit();
        return d.OnOK().step == DialogStep::EndOk;
    };
    // The background program ends while the NAS works on the first torrent.
    f.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_ADD_BT_TASK)
            f.link.Drop();
    };
    worker.Run(true, {});
    EXPECT_EQ(offered, (Texts{a}));
    ASSERT_EQ(f.dialogs.shown.size(), 1u) << "one box for the lost connection";
    EXPECT_TRUE(
        f.dialogs.shown[0].text.StartsWith("\"Add\" may not have been carried out on the NAS "))
        << f.dialogs.shown[0].text;
    EXPECT_EQ(pending, (Texts{a, b})) << "kept, in order";

    // Nothing is offered while no NAS is listed; once one is, both files are.
    worker.Run(true, {});
    EXPECT_EQ(offered.size(), 1u);
    f.Advance(kReconnectIntervalMs);
    f.Reconnect();
    f.At(0).m_nState = 1;
    f.link.onRequest = [&](const SentRequest& r) { f.Answer(r); };
    worker.Run(true, {});
    EXPECT_EQ(offered, (Texts{a, a, b}));
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(f.Sent({IPCCMD_ADD_BT_TASK}).size(), 3u);
}

// ----- languages

TEST(Languages, LanguageNumbersAndLocalesMapBothWays)
{
    const struct {
        LangId id;
        const char* locale;
        const char* name;
    } cases[] = {
        {1031, "de_DE", "Deutsch"},          {1033, "en_US", "English"},
        {2052, "zh_CN", "中文(简体)"},       {1046, "pt_BR", "Português (Brasil)"},
        {3082, "es_ES", "Español (España)"}, {2068, "nn_NO", "Norsk (Nynorsk)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocaleOfLangId(c.id), c.locale) << c.id;
        EXPECT_EQ(LangIdOfLocale(c.locale), c.id) << c.locale;
        EXPECT_EQ(LanguageDisplayName(c.id), U8(c.name)) << c.id;
    }
    EXPECT_EQ(LocaleOfLangId(7), "de");
    EXPECT_EQ(LocaleOfLangId(0x040A), "es_ES");
    EXPECT_EQ(LangIdOfLocale("de-DE.UTF-8"), 1031);
    EXPECT_EQ(LangIdOfLocale("de_LU"), 7) << "an unknown region: the language alone";
    EXPECT_EQ(LangIdOfLocale("xx_YY"), 0);
    EXPECT_EQ(LocaleOfLangId(0x7777), "");
    EXPECT_EQ(LanguageDisplayName(0x7777), "30583 - ???");

    std::map<std::string, const char*> env;
    auto get = [&](const char* name) -> const char* {
        auto found = env.find(name);
        return found == env.end() ? nullptr : found->second;
    };
    EXPECT_EQ(LangIdFromEnvironment(get), 0);
    env["LANG"] = "fr_FR.UTF-8";
    EXPECT_EQ(LangIdFromEnvironment(get), 1036);
    env["LC_ALL"] = "C";
    EXPECT_EQ(LangIdFromEnvironment(get), 0);
    env["LANGUAGE"] = "sv:en";
    EXPECT_EQ(LangIdFromEnvironment(get), 0x1D);
}

// Catalogues that exist by locale; loading records which one is in use.
struct FakeCatalogues final : ICatalogues {
    std::vector<wxString> List() override { return present; }
    bool Load(const wxString& locale) override
    {
        tried.push_back(locale);
        for (const wxString& p : present)
            if (p == locale) {
                loaded = locale;
                return true;
            }
        return false;
    }
    void Unload() override { loaded.clear(); }
    std::vector<wxString> present;
    std::vector<wxString> tried;
    wxString loaded;
};

TEST(Languages, AMissingCatalogueFallsBackThroughItsNearLanguages)
{
    trevlo::test::TempDir dir;
    FakeCatalogues catalogues;
    catalogues.present = {"de_DE"};
    CMorvaneRegistry store;
    store.Open(trevlo::HKEY_CURRENT_USER, "Morvane", "TrevloLanguageTest");

    // Swiss German: de_CH is missing, de alone too, de_DE loads.
    store.WriteInt("", "LanguageId", 2055);
    CUiLanguageManager manager(catalogues, &store);
    manager.SelectStartupLanguage(0);
    EXPECT_EQ(catalogues.tried, (Texts{"de_CH", "de", "de_DE"}));
    EXPECT_EQ(catalogues.loaded, "de_DE");
    EXPECT_EQ(manager.GetCurrentLanguage(), 1031);

    // A stored language without a catalogue: the system's; without that, the program's own,
    // which needs no catalogue.
    store.WriteInt("", "LanguageId", 1036);
    catalogues.tried.clear();
    manager.SelectStartupLanguage(3079);
    EXPECT_EQ(catalogues.loaded, "de_DE");
    EXPECT_EQ(manager.GetCurrentLanguage(), 1031);
    manager.SelectStartupLanguage(1049);
    EXPECT_EQ(catalogues.loaded, "");
    EXPECT_EQ(manager.GetCurrentLanguage(), kOwnLanguage);

    // The stored language is the program's own: no catalogue is loaded.
    store.WriteInt("", "LanguageId", 1033);
    catalogues.tried.clear();
    manager.SelectStartupLanguage(1031);
    EXPECT_TRUE(catalogues.tried.empty());
    EXPECT_EQ(manager.GetCurrentLanguage(), 1033);
}

TEST(Languages, TheMenuListsTheCataloguesFoundAndAChoiceWaitsForTheNextStart)
{
    FakeCatalogues catalogues;
    CMorvaneRegistry store;
    store.Open(trevlo::HKEY_CURRENT_USER, "Morvane", "TrevloLanguageMenuTest");
    CUiLanguageManager manager(catalogues, &store);
    manager.SelectStartupLanguage(0);
    auto items = manager.BuildLanguageMenu();
    ASSERT_EQ(items.size(), 1u) << "no catalogue: the program's own language alone";
    EXPECT_EQ(items[0].strText, "English");
    EXPECT_TRUE(items[0].bChecked);

    catalogues.present = {"de_DE", "xx_YY", "pt_BR"};
    items = manager.BuildLanguageMenu();
    ASSERT_EQ(items.size(), 3u) << "a catalogue of an unknown locale is left out";
    EXPECT_EQ(items[1].nCommand, 0x6F01);
    EXPECT_EQ(items[1].strText, "Deutsch");
    EXPECT_EQ(items[2].strText, U8("Português (Brasil)"));

    EXPECT_TRUE(manager.SaveLanguageChoice(0x6F01));
    EXPECT_EQ(store.GetInt("", "LanguageId", 0), 1031u);
    EXPECT_EQ(manager.GetCurrentLanguage(), 1033) << "the choice waits for the next start";
    EXPECT_FALSE(manager.SaveLanguageChoice(0x6F03));
    EXPECT_FALSE(manager.SaveLanguageChoice(0x6EFF));
}

TEST(Languages, TheBuiltCatalogueTranslatesMenusAndTheStringTable)
{
    CFolderCatalogues catalogues(TREVLO_CATALOGUE_DIR);
    EXPECT_EQ(catalogues.List(), (Texts{"de_DE"}));
    EXPECT_FALSE(catalogues.Load("../de_DE"));
    EXPECT_FALSE(catalogues.Load("fr_FR"));
    ASSERT_TRUE(catalogues.Load("de_DE"));
    InstallTranslatedGuiStrings();
    EXPECT_EQ(wxGetTranslation("&Help"), "&Hilfe");
    EXPECT_EQ(GuiString(IDS_TRAY_OPEN), U8("Trevlo öffnen"));
    EXPECT_EQ(GuiString(IDS_ENTER_INTEGER), U8("Bitte geben Sie eine ganze Zahl ein."));
    catalogues.Unload();
    EXPECT_EQ(GuiString(IDS_TRAY_OPEN), "Open Trevlo");
    SetGuiStringProvider({});
}

// The menu bar shows the string table's texts: every item has one, in English and through the
// catalogue.
TEST(Languages, TheMenuBarShowsTheTableTextsInTheChosenLanguage)
{
    const auto shown = [] {
        std::vector<Texts> menus;
        for (const MenuItem& menu : MainMenuBar()) {
            Texts texts{GuiString(menu.nTextId)};
            for (const MenuItem& item : menu.sub)
                if (item.nCommand != 0)
                    texts.push_back(GuiString(item.nTextId));
            menus.push_back(texts);
        }
        return menus;
    };
    std::vector<Texts> english = shown();
    ASSERT_EQ(english.size(), 3u);
    EXPECT_EQ(english[0],
              (Texts{"&NAS", "Add", "Remove", "Edit NAS Settings", "Set Config", "E&xit"}));
    EXPECT_EQ(english[2], (Texts{"&Help", "Contents", "&About Trevlo..."}));
    for (const Texts& menu : english)
        for (const wxString& text : menu)
            EXPECT_FALSE(text.empty()) << "a menu item without a text in the table";

    CFolderCatalogues catalogues(TREVLO_CATALOGUE_DIR);
    ASSERT_TRUE(catalogues.Load("de_DE"));
    InstallTranslatedGuiStrings();
    const std::vector<Texts> german = shown();
    EXPECT_EQ(german[0], (Texts{"&NAS", U8("Hinzufügen"), "Entfernen",
                                "NAS-Einstellungen bearbeiten", "Konfiguration", "&Beenden"}));
    EXPECT_EQ(german[1][0], "&Aufgabe");
    EXPECT_EQ(german[2][0], "&Hilfe");
    catalogues.Unload();
    SetGuiStringProvider({});
}

// An installed tree keeps the catalogues in gettext's own layout, among other programs' ones.
TEST(Languages, CataloguesAreFoundInGettextsOwnLayoutToo)
{
    trevlo::test::TempDir dir;
    const std::string locale = dir.File("locale");
    for (const char* folder : {"/de_DE/LC_MESSAGES", "/fr/LC_MESSAGES", "/es"})
        std::filesystem::create_directories(locale + folder);
    std::filesystem::copy_file(std::string(TREVLO_CATALOGUE_DIR) + "/de_DE/Trevlo.mo",
                               locale + "/de_DE/LC_MESSAGES/Trevlo.mo");
    std::ofstream(locale + "/fr/LC_MESSAGES/other.mo") << "not ours";
    CFolderCatalogues catalogues(wxString::FromUTF8(locale));
    EXPECT_EQ(catalogues.List(), (Texts{"de_DE"}));
    EXPECT_FALSE(catalogues.Load("fr"));
    ASSERT_TRUE(catalogues.Load("de_DE"));
    EXPECT_EQ(wxGetTranslation("&Help"), "&Hilfe");
    catalogues.Unload();
    EXPECT_EQ(wxGetTranslation("&Help"), "&Help");
}

} // namespace
