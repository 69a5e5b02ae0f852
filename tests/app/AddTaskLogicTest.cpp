// Adding tasks without widgets: batch links, link kinds, the torrent reader, and the dialog
// controllers' checks and results.
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/AddTaskDlgCore.h"
#include "App/Core/Dialogs/BTTaskDlgCore.h"
#include "App/Core/Dialogs/BatchLink.h"
#include "App/Core/Dialogs/TorrentFile.h"
#include "App/Core/Dialogs/UrlTaskDlg2Core.h"
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "Common/Server.h"
#include "platform/Utf16.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Links = std::vector<wxString>;

// ----- batch links

TEST(BatchLink, ExpandsTheFirstPlaceholderWithPaddedNumbers)
{
    struct Case {
        const char* pattern;
        BatchRange range;
        bool expanded;
        Links links;
    };
    const Case cases[] = {
        {"http://h/f(*).bin",
         {1, 1, 3},
         true,
         {"http://h/f1.bin", "http://h/f2.bin", "http://h/f3.bin"}},
        {"http://h/file(*).bin",
         {2, 1, 3},
         true,
         {"http://h/file01.bin", "http://h/file02.bin", "http://h/file03.bin"}},
        {"a(*)b", {2, 8, 10}, true, {"a08b", "a09b", "a10b"}},
        {"x(*)", {3, 0, 1}, true, {"x000", "x001"}},
        {"(*)y", {4, 9998, 9999}, true, {"9998y", "9999y"}},
        {"p(*)q(*)r", {2, 5, 6}, true, {"p05q(*)r", "p06q(*)r"}}, // only the first
        {"same(*)", {1, 4, 4}, true, {"same4"}},
        {"no placeholder", {1, 1, 3}, false, {}},
        {"a(*)b", {2, 5, 4}, false, {}},  // start > end
        {"a(*)b", {1, 0, 10}, false, {}}, // wider than the digits
        {"a(*)b", {5, 0, 1}, false, {}},  // more than 4 digits
        {"a(*)b", {0, 0, 1}, false, {}},
    };
    for (const Case& c : cases) {
        Links out;
        EXPECT_EQ(ExpandBatchLink(c.pattern, c.range, out), c.expanded) << c.pattern;
        EXPECT_EQ(out, c.links) << c.pattern;
    }
    EXPECT_EQ(BatchLinkCount({2, 5, 12}), 8);
    EXPECT_EQ(BatchLinkCount({2, 5, 4}), 0);
}

TEST(BatchLink, FieldsKeepDigitsAndRangeConsistent)
{
    CBatchFields f;
    EXPECT_EQ(f.Digits(), 1);
    EXPECT_EQ(f.Start(), 1);
    EXPECT_EQ(f.End(), 9);
    f.SetDigits(5); // refused: the previous count stays
    EXPECT_EQ(f.Digits(), 1);
    f.SetDigits(2);
    f.SetEnd(150); // above 99
    EXPECT_EQ(f.End(), 99);
    f.SetStart(120);
    EXPECT_EQ(f.Start(), 99);
    f.SetEnd(3); // never below start
    EXPECT_EQ(f.End(), 99);
    f.SetStart(5);
    f.SetEnd(12);
    EXPECT_EQ(BatchLinkCount(f.Range()), 8);
    f.SetDigits(1); // end and start brought inside 0..9
    EXPECT_EQ(f.End(), 9);
    EXPECT_EQ(f.Start(), 5);
    f.SetStart(-3);
    EXPECT_EQ(f.Start(), 0);
}

// The spins' texts at OK, typed and not left: each is read with the range it has once the digits
// are taken, never with the one the field had before.
TEST(BatchLink, TypedTextsAreReadWithTheRangeTheyWillHave)
{
    struct Case {
        const char *digits, *start, *end;
        BatchRange taken;
    } cases[] = {
        {"2", "5", "12", {2, 5, 12}},
        {"3", "120", "150", {3, 120, 150}}, // a start above the old end fits once the end moved
        {"2", "5", "150", {2, 5, 99}},
        {"5", "1", "12", {1, 1, 9}}, // a count the field refuses keeps the previous one
        {" 2 ", "x", "", {2, 1, 9}}, // what is no number keeps its value
    };
    for (const Case& c : cases) {
        CBatchFields f;
        f.TakeTyped(c.digits, c.start, c.end);
        EXPECT_EQ((std::vector<int>{f.Digits(), f.Start(), f.End()}),
                  (std::vector<int>{c.taken.nDigits, c.taken.nStart, c.taken.nEnd}))
            << c.digits << " " << c.start << " " << c.end;
    }
}

TEST(LinkKind, FileHostThenMagnetThenHttp)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://rapidshare.com/files/1/a.zip", "add_rs"},
        {"magnet:?xt=urn:btih:abc", "add_magnet_link"},
        {"http://a/?next=magnet:x", "add_magnet_link"},
        {"http://a/magnet:x?rs=http://rapidshare.com/", "add_rs"},
        {"ftp://a/b", "add_http_ftp"},
        {"http://example.com/a.iso", "add_http_ftp"},
        // Letter case does not matter.
        {"http://RapidShare.COM/files/1/A.zip", "add_rs"},
        {"HTTP://RAPIDSHARE.COM/files/1/a.zip", "add_rs"},
        {"MAGNET:?xt=urn:btih:abc", "add_magnet_link"},
        {"http://a/?next=Magnet:x", "add_magnet_link"},
    };
    for (const auto& [link, kind] : cases)
        EXPECT_EQ(LinkKindOfV2Link(link, FileHostLinks::OwnKind), kind) << link;
}

// ----- torrent reader

std::string Str(const std::string& s) { return std::to_string(s.size()) + ":" + s; }

std::string MultiFileTorrent(const std::vector<std::vector<std::string>>& paths)
{
    std::string files = "l";
    for (const auto& path : paths) {
        files += "d6:lengthi10e4:pathl";
        for (const auto& part : path)
            files += Str(part);
        files += "ee";
    }
    files += "e";
    return "d8:announce" + Str("http://t/announce") + "4:infod5:files" + files + "4:name" +
           Str("Album") + "12:piece lengthi16384e6:pieces20:aaaaaaaaaaaaaaaaaaaaee";
}

TEST(TorrentFile, ReadsNameAndFilesOfGoodTorrents)
{
    TorrentContent c;
    ASSERT_EQ(ParseTorrent(MultiFileTorrent({{"one.bin"}, {"sub", "two.bin"}, {"three.bin"}}), c),
              TorrentReadResult::Ok);
    EXPECT_EQ(c.strName, "Album");
    EXPECT_EQ(c.files, (Links{"one.bin", "sub/two.bin", "three.bin"}));

    const std::string single =
        "d4:infod6:lengthi5e4:name" + Str("Bild \xc3\xa4.iso") + "12:piece lengthi1e6:pieces0:ee";
    ASSERT_EQ(ParseTorrent(single, c), TorrentReadResult::Ok);
    EXPECT_EQ(c.strName, wxString::FromUTF8("Bild \xc3\xa4.iso"));
    EXPECT_EQ(c.files, (Links{c.strName}));

    // "name.utf-8" and "path.utf-8" win over the plain ones.
    const std::string utf8 =
        "d4:infod5:filesld4:pathl1:xe10:path.utf-8l1:yeee4:name1:n10:name.utf-81:uee";
    ASSERT_EQ(ParseTorrent(utf8, c), TorrentReadResult::Ok);
    EXPECT_EQ(c.strName, "u");
    EXPECT_EQ(c.files, (Links{"y"}));
}

// Torrents made with a legacy code page: no "name.utf-8", names and path parts in Latin-1 (or
// broken UTF-8). They stay readable, each byte that forms no character shown as U+FFFD.
TEST(TorrentFile, NamesThatAreNotUtf8ShowReplacementCharacters)
{
    const wxString r(wxUniChar(0xFFFD));
    TorrentContent c;
    const std::string single =
        "d4:infod6:lengthi5e4:name" + Str("Bild \xe4.iso") + "12:piece lengthi1e6:pieces0:ee";
    ASSERT_EQ(ParseTorrent(single, c), TorrentReadResult::Ok);
    EXPECT_EQ(c.strName, "Bild " + r + ".iso");
    EXPECT_EQ(c.files, (Links{c.strName}));

    // Path parts: Latin-1, a UTF-8 sequence cut short, and good UTF-8 beside them.
    const std::string multi = "d4:infod5:filesl"
                              "d6:lengthi1e4:pathl" +
                              Str("\xe9t\xe9") + Str("a.txt") +
                              "ee"
                              "d6:lengthi1e4:pathl" +
                              Str("x\xc3") +
                              "ee"
                              "d6:lengthi1e4:pathl" +
                              Str("\xc3\xa9") +
                              "ee"
                              "e4:name" +
                              Str("Caf\xe9") + "ee";
    ASSERT_EQ(ParseTorrent(multi, c), TorrentReadResult::Ok);
    EXPECT_EQ(c.strName, "Caf" + r);
    EXPECT_EQ(c.files, (Links{r + "t" + r + "/a.txt", "x" + r, wxString::FromUTF8("\xc3\xa9")}));

    // A broken "name.utf-8" still wins over the plain name, as a good one does.
    ASSERT_EQ(ParseTorrent("d4:infod4:name1:n10:name.utf-82:\xff"
                           "Aee",
                           c),
              TorrentReadResult::Ok);
    EXPECT_EQ(c.strName, r + "A");
}

TEST(TorrentFile, HostileTorrentsAreRefusedWithinBounds)
{
    const std::string good = MultiFileTorrent({{"a"}, {"b"}});
    TorrentContent c;
    // Every cut of a good torrent is refused, never read past its end.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_NE(ParseTorrent(good.substr(0, n), c), TorrentReadResult::Ok) << n;

    // Nesting deeper than the bound, in the info dictionary and around it: no recursion blowup.
    const std::string deep = std::string(1000000, 'l') + std::string(1000000, 'e');
    EXPECT_EQ(ParseTorrent("d4:infod1:x" + deep + "4:name1:aee", c), TorrentReadResult::TooDeep);
    EXPECT_EQ(ParseTorrent("d1:x" + deep + "4:infod4:name1:aee", c), TorrentReadResult::TooDeep);

    // Lengths that run past the end or overflow, and integers without digits.
    for (const std::string& bad :
         {std::string("d4:infod4:name99999999999999999999:aee"),
          std::string("d4:infod4:name4294967297:a"), std::string("d4:infod4:name1:a6:lengthiee"),
          std::string("d4:infod4:name1:a6:lengthi-ee"), std::string("d4:infod4:name:aee"),
          std::string("x"), std::string("d4:infoi1ee"), std::string("d4:name1:ae"),
          // A file list with no file in it.
          std::string("d4:infod5:filesle4:name1:aee")})
        EXPECT_EQ(ParseTorrent(bad, c), TorrentReadResult::Malformed) << bad;

    // Files but no name: refused, and nothing of it is kept.
    EXPECT_EQ(ParseTorrent("d4:infod5:filesld4:pathl1:aeeeee", c), TorrentReadResult::Malformed);
    EXPECT_TRUE(c.files.empty());

    // A huge count of files stops at the bound.
    std::string many = "d4:infod5:filesl";
    for (size_t i = 0; i <= kTorrentMaxFiles; ++i)
        many += "d4:pathl1:aee";
    many += "e4:name1:nee";
    EXPECT_EQ(ParseTorrent(many, c), TorrentReadResult::TooManyFiles);
    EXPECT_TRUE(c.files.empty());
}

TEST(TorrentFile, ReadsOnlyRegularFilesWithinTheSizeLimit)
{
    trevlo::test::TempDir dir;
    const std::string path = dir.Path() + "/t.torrent";
    {
        std::ofstream out(path, std::ios::binary);
        out << MultiFileTorrent({{"a"}, {"b"}, {"c"}});
    }
    TorrentContent c;
    EXPECT_EQ(ReadTorrentFile(wxString::FromUTF8(path.c_str()), c), TorrentReadResult::Ok);
    EXPECT_EQ(c.files.size(), 3u);
    EXPECT_EQ(ReadTorrentFile(wxString::FromUTF8(dir.Path().c_str()), c),
              TorrentReadResult::CannotOpen);
    EXPECT_EQ(ReadTorrentFile(wxString::FromUTF8((dir.Path() + "/missing").c_str()), c),
              TorrentReadResult::CannotOpen);
    const std::string big = dir.Path() + "/big.torrent";
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(kTorrentMaxBytes));
        out.put('e');
    }
    EXPECT_EQ(ReadTorrentFile(wxString::FromUTF8(big.c_str()), c), TorrentReadResult::TooLarge);
}

// ----- the dialogs' controllers

struct FakeHost final : ITaskDialogHost {
    bool HasServerList() override { return true; }
    int GetServerCount() override { return static_cast<int>(servers.size()); }
    CServer* GetServerAt(int i) override { return servers[static_cast<size_t>(i)].get(); }
    CServer* GetSelectedServer() override { return selected; }
    bool IsServerProgramConnected() override { return connected; }
    intptr_t RequestShareFolders(const wxString& host, int) override
    {
        requests.push_back("folders " + host);
        if (duringRequest)
            duringRequest();
        return folderResult;
    }
    intptr_t RequestAccounts(const wxString& host, int) override
    {
        requests.push_back("accounts " + host);
        if (duringRequest)
            duringRequest();
        return 0;
    }

    CServer& Add(const wxString& name, const wxString& version, int state = 1)
    {
        auto s = std::make_unique<CServer>();
        s->m_strName = name;
        s->m_strHost = name + ".lan";
        s->m_nPort = 8080;
        s->m_strVersion = version;
        s->m_nState = state;
        s->m_strShareFolder = "video";
        wxArrayString folders;
        for (const char* f : {"Public", "Video", "Download", "Pelnor"})
            folders.Add(f);
        s->SetShareFolders(folders);
        servers.push_back(std::move(s));
        return *servers.back();
    }

    // A poll or a lost connection: every record is freed and the NAS listed come anew, each
    // with this one share folder.
    void Renew(const std::vector<std::pair<const char*, const char*>>& nas, const char* folder)
    {
        servers.clear();
        selected = nullptr;
        for (const auto& [name, version] : nas) {
            wxArrayString folders;
            folders.Add(folder);
            Add(name, version).SetShareFolders(folders);
        }
    }

    std::vector<std::unique_ptr<CServer>> servers;
    CServer* selected = nullptr;
    intptr_t folderResult = 0;
    bool connected = true;
    std::vector<wxString> requests;
    std::function<void()> duringRequest;
};

void AddAccount(CServer& s, uint32_t id, const char* user, const char* host, uint8_t enable)
{
    const int n = s.m_AccountInfoArray.GetCount();
    s.m_AccountInfoArray.SetCount(n + 1);
    tagAccountInfo* a = s.m_AccountInfoArray.GetAt(n);
    a->ID = id;
    a->Enable = enable;
    trevlo::CopyToUtf16Field(a->User, std::size(a->User), user);
    trevlo::CopyToUtf16Field(a->Host, std::size(a->Host), host);
}

// The request of one of the link dialog's links, as both client programs build it: they differ
// only in what a link of the file-hosting site is to a 2.0 NAS.
TEST(UrlTaskDialog, ALinksRequestByGenerationAndFileHostRule)
{
    FakeHost host;
    CUrlTaskDlgCore dlg(host);
    dlg.m_strHost = "nas.lan";
    dlg.m_nPort = 8080;
    dlg.m_strUser = "u";
    dlg.m_strPassword = "p";
    dlg.m_strDestination = "/Download/x";
    dlg.m_strShare = "Download";
    dlg.m_nAccountId = 7;
    const wxString fileHostLink = "http://rapidshare.com/files/1/a.zip";
    struct Case {
        const char* version;
        FileHostLinks rule;
        uint32_t command;
        const char* operation; // 2.0: the link's kind; 3.0: the share folder
        uint32_t account;
    };
    const Case cases[] = {
        {"2.0", FileHostLinks::OwnKind, IPCCMD_ADD_V2_HTTP_TASK, "add_rs", kNoAccount},
        {"2.0", FileHostLinks::Plain, IPCCMD_ADD_V2_HTTP_TASK, "add_http_ftp", kNoAccount},
        {"3.0", FileHostLinks::OwnKind, IPCCMD_ADD_V2_HTTP_TASK, "Download", 7},
        {"3.0", FileHostLinks::Plain, IPCCMD_ADD_V2_HTTP_TASK, "Download", 7},
        {"1.0", FileHostLinks::OwnKind, IPCCMD_ADD_V1_HTTP_TASK, nullptr, 0},
        {"0.0", FileHostLinks::Plain, IPCCMD_ADD_V1_HTTP_TASK, nullptr, 0},
    };
    for (const Case& c : cases) {
        const SendCmd_Info info =
            LinkTaskRequest(dlg, fileHostLink, NasGeneration::FromText(c.version), c.rule);
        EXPECT_EQ(info.strHost, "nas.lan") << c.version;
        EXPECT_EQ(info.nPort, 8080) << c.version;
        ASSERT_EQ(info.nCommand, c.command) << c.version;
        EXPECT_EQ(info.params.TextOf(IPCKEY_URL), fileHostLink) << c.version;
        EXPECT_EQ(info.params.TextOf(IPCKEY_LINK_USER), "u") << c.version;
        EXPECT_EQ(info.params.TextOf(IPCKEY_LINK_PASSWORD), "p") << c.version;
        if (c.operation) {
            EXPECT_EQ(info.params.TextOf(IPCKEY_LINK_OPERATION), c.operation) << c.version;
            EXPECT_EQ(info.params.UIntOf(IPCKEY_LINK_ACCOUNT_ID), c.account) << c.version;
        } else {
            EXPECT_EQ(info.params.TextOf(IPCKEY_SAVE_TO), "/Download/x") << c.version;
        }
    }
}

TEST(UrlTaskDialog, ChoosesAmongUsableNasAndLaysOutByGeneration)
{
    FakeHost host;
    host.Add("old", "0.5");
    CServer& v1 = host.Add("one", "1.0");
    CServer& v2 = host.Add("two", "2.0");
    host.Add("off", "2.0", 4);
    host.selected = &v2;
    CUrlTaskDlgCore dlg(host);
    dlg.m_nChooseNas = 1;
    dlg.OnInitDialog("HTTP://clip.example/a");
    EXPECT_EQ(dlg.m_strUrl, "HTTP://clip.example/a");
    ASSERT_EQ(dlg.OnDeferredInit().step, DialogStep::Continue);
    ASSERT_TRUE(dlg.ShowsNasChoice());
    ASSERT_EQ(dlg.GetNasChoices().size(), 2u); // neither "0.5" nor an unusable NAS
    EXPECT_EQ(dlg.GetNasChoices()[static_cast<size_t>(dlg.GetNasChoice())].strHost, "two.lan");
    EXPECT_EQ(dlg.GetLayout(), UrlLayout::V2);
    EXPECT_FALSE(dlg.IsSaveToEnabled());

    v2.m_HttpSetting[520] = 1;
    trevlo::CopyToUtf16Field(reinterpret_cast<char16_t*>(v2.m_HttpSetting + 522), 100, "/share/dl");
    dlg.SelectNas(1);
    EXPECT_EQ(dlg.GetShareFolders(), (Links{"/share/dl"}));

    dlg.SelectNas(0);
    EXPECT_EQ(dlg.GetTargetHost(), "one.lan");
    EXPECT_EQ(dlg.GetLayout(), UrlLayout::Legacy);
    // The NAS's own share folder, compared without regard to case.
    EXPECT_EQ(dlg.GetShareFolders()[static_cast<size_t>(dlg.GetShareSelection())], "Video");
    EXPECT_TRUE(dlg.IsOkEnabled());
    EXPECT_EQ(dlg.OnOK().nMessage, IDS_TASK_LIMIT_REACHED); // a maximum of 0 tasks
    v1.m_V1Setting[24] = 1;                                 // no limit
    dlg.SetPath("movies\\2024");
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.m_strUrl, "http://clip.example/a");
    EXPECT_EQ(dlg.m_strDestination, "/Video/movies/2024");
    EXPECT_EQ(dlg.m_strHost, "one.lan");

    // A preset share wins; without a match the "Pelnor" folder is taken.
    CUrlTaskDlgCore preset(host);
    preset.m_strPresetShare = "public";
    preset.m_strPresetPath = "/x";
    host.selected = &v1;
    preset.OnDeferredInit();
    EXPECT_EQ(preset.GetShareSelection(), 0);
    v1.m_strShareFolder = "none";
    CUrlTaskDlgCore fallback(host);
    fallback.OnDeferredInit();
    EXPECT_EQ(fallback.GetShareSelection(), 3);
    // A failed request leaves the list empty: OK stays blocked.
    host.folderResult = 6;
    CUrlTaskDlgCore failed(host);
    failed.OnInitDialog("http://a/");
    failed.OnDeferredInit();
    EXPECT_FALSE(failed.IsOkEnabled());
    EXPECT_EQ(failed.GetBlockFlags(), uint32_t(URL_BLOCK_SHARE));
}

// The records behind a dialog's NAS list are replaced or freed while it is open (a poll, a lost
// connection, the browser menu program's merge): the dialog reads the NAS by its address each
// time, and one that went away ends it.
template <class Dialog>
void NasListChangesUnderTheDialog(const std::function<void(Dialog&)>& prepare,
                                  const std::function<std::vector<wxString>(Dialog&)>& folders)
{
    const std::vector<std::pair<const char*, const char*>> all = {
        {"one", "1.0"}, {"two", "2.0"}, {"three", "3.0"}};
    FakeHost host;
    host.Renew(all, "first");
    Dialog dlg(host);
    dlg.m_nChooseNas = 1;
    dlg.m_strPreferredHost = "two.lan";
    dlg.m_nPreferredPort = 8080;
    prepare(dlg);
    // Replaced before the deferred start runs: the preferred NAS is still offered first.
    host.Renew(all, "second");
    ASSERT_EQ(dlg.OnDeferredInit().step, DialogStep::Continue);
    ASSERT_EQ(dlg.GetNasChoices().size(), 3u);
    EXPECT_EQ(dlg.GetNasChoice(), 1);
    EXPECT_EQ(dlg.GetTargetHost(), "two.lan");

    // Replaced while the choice shows: choosing reads the new record.
    host.Renew(all, "third");
    ASSERT_EQ(dlg.SelectNas(2).step, DialogStep::Continue);
    EXPECT_EQ(dlg.GetTargetHost(), "three.lan");
    EXPECT_EQ(folders(dlg), (std::vector<wxString>{"third"}));

    // Replaced during the dialog's own request.
    host.duringRequest = [&] { host.Renew(all, "fourth"); };
    ASSERT_EQ(dlg.SelectNas(2).step, DialogStep::Continue);
    EXPECT_EQ(folders(dlg), (std::vector<wxString>{"fourth"}));
    host.duringRequest = nullptr;

    // OK after another poll names the NAS by its address.
    host.Renew(all, "fifth");
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.m_strHost, "three.lan");
    EXPECT_EQ(dlg.m_nPort, 8080);

    // The NAS goes while the choice still offers it: choosing it ends the dialog.
    host.Renew({{"one", "1.0"}, {"three", "3.0"}}, "sixth");
    EXPECT_EQ(dlg.SelectNas(1).step, DialogStep::EndCancel);
    // Gone during the request.
    host.duringRequest = [&] { host.Renew({{"one", "1.0"}}, "seventh"); };
    EXPECT_EQ(dlg.SelectNas(2).step, DialogStep::EndCancel);
    host.duringRequest = nullptr;
    // The connection is lost: OK sends nothing.
    host.Renew({}, "none");
    EXPECT_NE(dlg.OnOK().step, DialogStep::EndOk);
}

TEST(TaskDialogs, TheNasListChangesWhileTheLinkDialogIsOpen)
{
    NasListChangesUnderTheDialog<CUrlTaskDlgCore>(
        [](CUrlTaskDlgCore& d) { d.OnInitDialog("http://a/b"); },
        [](CUrlTaskDlgCore& d) { return d.GetShareFolders(); });
}

TEST(TaskDialogs, TheNasListChangesWhileTheTorrentDialogIsOpen)
{
    trevlo::test::TempDir dir;
    const std::string torrent = dir.File("a.torrent");
    std::ofstream(torrent) << "d4:infod4:name1:xee";
    NasListChangesUnderTheDialog<CBTTaskDlgCore>(
        [&](CBTTaskDlgCore& d) { d.m_strTorrentPath = wxString::FromUTF8(torrent.c_str()); },
        [](CBTTaskDlgCore& d) { return d.GetFolders(); });
}

TEST(UrlTaskDialog, NoUsableNasEndsWithTheMessage)
{
    FakeHost host;
    host.Add("old", "0.5");
    CUrlTaskDlgCore dlg(host);
    dlg.m_nChooseNas = 1;
    const DialogOutcome out = dlg.OnDeferredInit(); // the only usable NAS is "0.5"
    EXPECT_EQ(out.step, DialogStep::EndCancel);
    EXPECT_EQ(out.nMessage, IDS_NO_ACTIVE_NAS);
}

TEST(UrlTaskDialog, OkChecksLimitLinkAndBatch)
{
    FakeHost host;
    CServer& v2 = host.Add("two", "2.0");
    host.selected = &v2;
    CUrlTaskDlgCore dlg(host);
    dlg.OnInitDialog("");
    EXPECT_EQ(dlg.GetBlockFlags(), uint32_t(URL_BLOCK_LINK));
    dlg.OnDeferredInit();
    dlg.SetUrl("https://secure/a");
    EXPECT_EQ(dlg.OnOK().nMessage, IDS_URL_ERROR);

    dlg.SetUrl("http://h/a(*)b");
    dlg.SetBatch(true);
    dlg.Batch().SetDigits(2);
    dlg.Batch().SetEnd(2);
    v2.m_dwBTAllCount = 499;
    const DialogOutcome limit = dlg.OnOK();
    EXPECT_EQ(limit.step, DialogStep::Continue);
    EXPECT_EQ(limit.nMessage, IDS_TASK_LIMIT_REACHED);
    v2.m_dwBTAllCount = 0;
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.Links(), (Links{"http://h/a01b", "http://h/a02b"}));
    EXPECT_TRUE(dlg.m_strDestination.empty()); // "2.0" has no destination

    dlg.SetUrl("http://h/plain");
    EXPECT_EQ(dlg.OnOK().nMessage, IDS_BATCH_CHECK_FAILED);

    // The login: checked with an empty password blocks OK; unchecked sends nothing typed.
    dlg.SetBatch(false);
    dlg.SetLogin(true);
    dlg.SetUser("u");
    EXPECT_FALSE(dlg.IsOkEnabled());
    dlg.SetPassword("p");
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.m_strUser, "u");
    dlg.SetLogin(false);
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_TRUE(dlg.m_strUser.empty());
    EXPECT_TRUE(dlg.m_strPassword.empty());
}

// The NAS the dialog was laid out for left the list before OK: with the connection to the server
// program (the list goes with it), or removed while it holds. Neither is a full NAS.
TEST(UrlTaskDialog, OkForANasThatLeftTheListSaysWhyAndEnds)
{
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        FakeHost host;
        host.Add("two", "2.0");
        CUrlTaskDlgCore dlg(host);
        dlg.m_nChooseNas = 1;
        dlg.OnInitDialog("http://h/a.iso");
        ASSERT_EQ(dlg.OnDeferredInit().step, DialogStep::Continue);
        EXPECT_FALSE(dlg.EndedByItself());
        host.Renew({}, "none");
        host.connected = connected;
        const DialogOutcome out = dlg.OnOK();
        EXPECT_EQ(out.step, DialogStep::EndCancel);
        EXPECT_EQ(out.nMessage, connected ? IDS_NAS_LEFT : IDS_SERVER_PROGRAM_LOST);
        EXPECT_TRUE(dlg.EndedByItself());
        EXPECT_EQ(dlg.GetEndMessage(), out.nMessage);
    }
    EXPECT_EQ(GuiString(IDS_SERVER_PROGRAM_LOST),
              "The connection to Trevlo's background program was lost. The task was not added.");
}

TEST(UrlTaskDialog, Generation30CredentialModes)
{
    FakeHost host;
    CServer& v3 = host.Add("three", "3.0");
    AddAccount(v3, 7, "me", "rapid", 1);
    AddAccount(v3, 8, "off", "rapid", 0);
    host.selected = &v3;
    CUrlTaskDlgCore dlg(host);
    dlg.OnInitDialog("magnet:?xt=1");
    ASSERT_EQ(dlg.OnDeferredInit().step, DialogStep::Continue);
    EXPECT_EQ(dlg.GetLayout(), UrlLayout::V3);
    ASSERT_EQ(dlg.GetAccounts().size(), 1u);
    EXPECT_EQ(dlg.GetAccounts()[0].strText, "me - rapid");
    EXPECT_EQ(host.requests, (std::vector<wxString>{"accounts three.lan", "folders three.lan"}));

    dlg.SetUser("typed");
    dlg.SetPassword("pw");
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk); // "Use credentials" cleared
    EXPECT_EQ(dlg.m_nAccountId, 0xFFFFFFFFu);
    EXPECT_TRUE(dlg.m_strUser.empty());

    dlg.SetUseCredentials(true); // neither radio yet: "Manual"
    EXPECT_TRUE(dlg.AreManualFieldsEnabled());
    dlg.SetLogin(true);
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.m_strUser, "typed");
    EXPECT_EQ(dlg.m_nAccountId, 0xFFFFFFFFu);

    dlg.SetMethod(CUrlTaskDlgCore::METHOD_SELECT);
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.m_nAccountId, 7u);
    EXPECT_TRUE(dlg.m_strUser.empty());
}

TEST(UrlTaskDialog2, TypesCredentialsAndLines)
{
    FakeHost host;
    CServer& v2 = host.Add("two", "2.0");
    host.selected = &v2;
    CUrlTaskDlg2Core dlg(host);
    dlg.OnInitDialog("");
    ASSERT_EQ(dlg.OnDeferredInit().step, DialogStep::Continue);
    EXPECT_TRUE(dlg.IsManual()); // no enabled account
    EXPECT_EQ(dlg.m_nAccountId, 0xFFFFFFFFu);
    EXPECT_EQ(dlg.GetBlockFlags(), uint32_t(URL2_BLOCK_LINK));

    dlg.SetDownloadType(CUrlTaskDlg2Core::kTypeFileHost);
    EXPECT_EQ(dlg.m_strType, "add_rs");
    EXPECT_TRUE(dlg.IsUseCredentialsChecked());
    EXPECT_FALSE(dlg.IsUseCredentialsEnabled());
    dlg.SetDownloadType(CUrlTaskDlg2Core::kTypeMagnet);
    EXPECT_FALSE(dlg.IsUseCredentialsChecked());
    EXPECT_TRUE(dlg.IsUseCredentialsEnabled());
    dlg.SetDownloadType(-1);
    EXPECT_TRUE(dlg.GetBlockFlags() & URL2_BLOCK_TYPE);
    dlg.SetDownloadType(CUrlTaskDlg2Core::kTypeHttpFtp);

    dlg.SetUrlText("http://a/1\nhttps://b/2\nftp://c/3");
    EXPECT_EQ(dlg.OnOK().nMessage, IDS_URL_ERROR);
    dlg.SetUrlText("http://a/1\nFTP://c/(*).iso\n");
    dlg.SetBatch(true);
    dlg.Batch().SetEnd(2);
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.Links(), (Links{"ftp://c/1.iso", "ftp://c/2.iso"}));
    EXPECT_EQ(dlg.LinkCount(), 2);
    dlg.SetUrlText("http://a/1");
    EXPECT_EQ(dlg.OnOK().nMessage, IDS_BATCH_CHECK_FAILED);
    dlg.SetBatch(false);

    // Typed credentials go only while "Use credentials" is checked.
    dlg.SetUseCredentials(true);
    dlg.SetUser("u");
    EXPECT_TRUE(dlg.GetBlockFlags() & URL2_BLOCK_CREDENTIALS);
    dlg.SetPassword("p");
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.m_strUser, "u");
    dlg.SetUseCredentials(false);
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_TRUE(dlg.m_strUser.empty());
    EXPECT_TRUE(dlg.m_strPassword.empty());
    EXPECT_EQ(dlg.m_nAccountId, 0xFFFFFFFFu);

    // "Select" without accounts falls back to "Manual" with string 3064.
    EXPECT_EQ(dlg.ChooseSelect().nMessage, IDS_NO_ACCOUNTS);
    EXPECT_TRUE(dlg.IsManual());
}

TEST(UrlTaskDialog2, StartsOnTheFirstEnabledAccount)
{
    FakeHost host;
    CServer& v2 = host.Add("two", "2.0");
    AddAccount(v2, 3, "a", "h", 2); // only an enable flag of exactly 1 counts
    AddAccount(v2, 4, "b", "h", 1);
    host.selected = &v2;
    CUrlTaskDlg2Core dlg(host);
    dlg.OnInitDialog("http://x/");
    dlg.OnDeferredInit();
    EXPECT_FALSE(dlg.IsManual());
    EXPECT_EQ(dlg.m_nAccountId, 4u);
    dlg.SetUseCredentials(true);
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.m_nAccountId, 4u);
    EXPECT_TRUE(dlg.m_strUser.empty());
}

TEST(AddTaskDialog, LinksPageChecks)
{
    CAddTaskDlgCore dlg;
    wxString thirty, thirtyOne;
    for (int i = 0; i < 31; ++i)
        (i < 30 ? thirty : thirtyOne) += wxString::Format("http://h/%d\n", i);
    EXPECT_EQ(dlg.OnAddLinks(thirty).nMessage, 0);
    EXPECT_EQ(dlg.GetLinks().size(), 30u);
    EXPECT_EQ(dlg.OnAddLinks(thirty + thirtyOne).nMessage, IDS_TOO_MANY_LINKS);
    EXPECT_EQ(dlg.OnAddLinks("").nMessage, IDS_URL_ERROR);
    EXPECT_EQ(dlg.OnAddLinks("http://a/\nnot a link\n").nMessage, IDS_URL_ERROR);
    dlg.OnLinksChanged("http://a/\nnot a link\nalso bad\n");
    EXPECT_EQ(dlg.GetValidCountText(), "URL(s):1");
    EXPECT_TRUE(dlg.ShowsInvalidCount());
    EXPECT_EQ(dlg.GetInvalidCountText(), "Invalid URL(s):2");

    EXPECT_EQ(dlg.OnAddLinks("  HTTPS://Host/A \r\n\nmagnet:?xt=1").nMessage, 0);
    EXPECT_EQ(dlg.GetLinks(), (Links{"HTTPS://Host/A", "magnet:?xt=1"}));
}

TEST(AddTaskDialog, RequestCarriesTheChosenCredentials)
{
    CAddTaskDlgCore dlg;
    dlg.SetServer("nas", 443, {"Public", "Download"}, {{"me - h", 9}}, "Download");
    EXPECT_EQ(dlg.GetFolderSelection(), 1);
    dlg.AddTorrentPath("");
    EXPECT_EQ(dlg.GetPageState(), 0);
    dlg.AddTorrentPath("/t/a.torrent");
    EXPECT_EQ(dlg.GetPageState(), 1);
    dlg.SetUser("u");
    dlg.SetPassword("p");
    dlg.SetShowTorrent(true);

    AddTasksRequest cleared = dlg.BuildRequest();
    EXPECT_EQ(cleared.nAccountId, 0xFFFFFFFFu);
    EXPECT_TRUE(cleared.strUser.empty());
    EXPECT_TRUE(cleared.strPassword.empty());
    EXPECT_EQ(cleared.strFolder, "Download");
    EXPECT_EQ(cleared.torrents, (Links{"/t/a.torrent"}));
    EXPECT_EQ(cleared.nTorrentOption, 1u);

    dlg.SetUseCredentials(true);
    EXPECT_EQ(dlg.BuildRequest().nAccountId, 9u);
    EXPECT_TRUE(dlg.BuildRequest().strUser.empty());
    dlg.SetSelectMethod(false);
    const AddTasksRequest manual = dlg.BuildRequest();
    EXPECT_EQ(manual.nAccountId, 0xFFFFFFFFu);
    EXPECT_EQ(manual.strUser, "u");
    EXPECT_EQ(manual.strPassword, "p");
}

// A GUI thread's queue for the fetch's posts.
struct PostQueue {
    std::mutex m;
    std::vector<std::function<void()>> posted;
    bool Post(std::function<void()> f)
    {
        std::lock_guard<std::mutex> lock(m);
        posted.push_back(std::move(f));
        return true;
    }
    void RunAll()
    {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> lock(m);
            run.swap(posted);
        }
        for (auto& f : run)
            f();
    }
};

TEST(AddTaskFetch, PostsWhenTheQueueDrainedAndNeverTouchesAGoneDialog)
{
    trevlo::Event drained(true, true);
    PostQueue gui;
    int sendNext = 0, done = 0;
    {
        CAddTaskFetch fetch(
            drained, [&](std::function<void()> f) { return gui.Post(std::move(f)); },
            [&] { ++sendNext; }, [&] { ++done; });
        fetch.Start();
        EXPECT_FALSE(drained.IsSet()); // reset before the queue runs
        drained.Set();
        for (int i = 0; i < 500 && !fetch.IsDone(); ++i) {
            gui.RunAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(fetch.IsDone());
    }
    EXPECT_EQ(sendNext, 1);
    EXPECT_EQ(done, 1);

    // The dialog closes while the worker still waits: it stops at once, and a completion posted
    // before the close does nothing.
    drained.Reset();
    done = 0;
    {
        CAddTaskFetch fetch(
            drained, [&](std::function<void()> f) { return gui.Post(std::move(f)); },
            [&] { ++sendNext; }, [&] { ++done; }, 3600 * 1000);
        fetch.Start();
    }
    {
        CAddTaskFetch fetch(
            drained, [&](std::function<void()> f) { return gui.Post(std::move(f)); }, nullptr,
            [&] { ++done; }, 0);
        fetch.Start();
        for (int i = 0; i < 500; ++i) {
            std::lock_guard<std::mutex> lock(gui.m);
            if (!gui.posted.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    gui.RunAll();
    EXPECT_EQ(done, 0);
}

TEST(BTTaskDialog, PathCheckFoldersAndFailureText)
{
    trevlo::test::TempDir dir;
    const std::string path = dir.Path() + "/Movie.TORRENT";
    std::ofstream(path) << "d4:infod4:name1:aee";
    FakeHost host;
    CServer& v3 = host.Add("three", "3.0");
    trevlo::CopyToUtf16Field(reinterpret_cast<char16_t*>(v3.m_V3Global + 342), 100, "Download");
    host.selected = &v3;
    CBTTaskDlgCore dlg(host);
    ASSERT_EQ(dlg.OnDeferredInit().step, DialogStep::Continue);
    EXPECT_FALSE(dlg.IsOkEnabled()); // no path yet
    EXPECT_TRUE(dlg.ShowsMoveTo());
    EXPECT_EQ(dlg.GetFolders()[static_cast<size_t>(dlg.GetFolderSelection())], "Download");
    dlg.SetTorrentPath(wxString::FromUTF8(path.c_str()));
    EXPECT_TRUE(dlg.IsOkEnabled());
    dlg.SetTorrentPath(wxString::FromUTF8((dir.Path() + "/a.torrent.txt").c_str()));
    EXPECT_FALSE(dlg.IsOkEnabled());
    // Typing looks at the name only; the file is looked for when OK uses it, and the dialog
    // stays when it is not there.
    dlg.SetTorrentPath(wxString::FromUTF8((dir.Path() + "/later.torrent").c_str()));
    EXPECT_TRUE(dlg.IsOkEnabled());
    const DialogOutcome missing = dlg.OnOK();
    EXPECT_EQ(missing.step, DialogStep::Continue);
    EXPECT_EQ(missing.nMessage, IDS_ADD_BT_FAILED);
    EXPECT_EQ(dlg.FailureText(), "Failed to create BT download task later.torrent.");
    dlg.SetTorrentPath(wxString::FromUTF8(path.c_str()));
    dlg.SetShowTorrent(true);
    ASSERT_EQ(dlg.OnOK().step, DialogStep::EndOk);
    EXPECT_EQ(dlg.m_strMoveTo, "Download");
    EXPECT_TRUE(dlg.m_bShowTorrent);

    v3.m_nState = 4;
    const DialogOutcome failed = dlg.OnOK();
    EXPECT_EQ(failed.step, DialogStep::EndCancel);
    EXPECT_EQ(failed.nMessage, IDS_ADD_BT_FAILED);
    EXPECT_EQ(dlg.FailureText(), "Failed to create BT download task Movie.TORRENT.");

    CServer& v2 = host.Add("two", "2.0");
    host.selected = &v2;
    CBTTaskDlgCore old(host);
    old.OnDeferredInit();
    EXPECT_FALSE(old.ShowsMoveTo());
    EXPECT_EQ(old.GetNasText(), "two"); // the name, not the display name
}

TEST(BTFileChoice, ChangedFlagsAndIndexLists)
{
    CBTFileChoice choice;
    choice.SetFileNames({"a", "b", "c"});
    choice.ApplyRows({true, false, true});
    wxString chosen, other;
    choice.BuildIndexLists(chosen, other);
    EXPECT_EQ(chosen, "0,2,");
    EXPECT_EQ(other, "1,");
    EXPECT_EQ(choice.Entries()[1].nChanged, 1);
    EXPECT_EQ(choice.Entries()[0].nChanged, 0);

    choice.ApplyRows({false, false, false});
    choice.BuildIndexLists(chosen, other);
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(other, "0,1,2,");
}

} // namespace
