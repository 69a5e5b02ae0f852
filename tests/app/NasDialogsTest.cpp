// The add-NAS wizard's two pages and the edit-NAS dialog without their widgets: what each
// showing presents, the checks of Finish and OK, what is written into the record, and the search
// page's thread, whose results arrive only as posted closures.
#include "App/Core/Dialogs/NasDialogs.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/Server.h"
#include "tests/fakenas/DiscoveryResponder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The dialog thread's queue: closures posted from any thread, run when the test pumps.
class PostQueue {
public:
    CAddNasSearchPage::PostFn Poster()
    {
        return [this](std::function<void()> f) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Queue.push_back(std::move(f));
        };
    }
    // Runs what is queued; true when something ran.
    bool Pump()
    {
        std::deque<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            run.swap(m_Queue);
        }
        for (auto& f : run)
            f();
        return !run.empty();
    }
    // Pumps until `done` holds (or a generous bound passes, which fails the caller's check).
    template <typename Pred> bool PumpUntil(Pred done)
    {
        for (int i = 0; i < 3000 && !done(); ++i) {
            if (!Pump())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

private:
    std::mutex m_Lock;
    std::deque<std::function<void()>> m_Queue;
};

// A network that lists interfaces but where nobody answers, or with no interface at all.
class QuietNetwork final : public IDiscoveryNetwork {
public:
    explicit QuietNetwork(bool withInterface) : m_bInterface(withInterface) {}
    bool ListLocalInterfaces(std::vector<DiscoveryInterface>& out) override
    {
        if (m_bInterface)
            out = {{"10.9.9.9", "255.255.255.255"}};
        return true;
    }
    std::unique_ptr<IDiscoverySocket> OpenSocket(uint16_t) override
    {
        struct Silent final : IDiscoverySocket {
            bool Send(const DiscoveryInterface&, const uint8_t*, size_t) override { return true; }
            int Receive(uint8_t*, size_t, size_t&, wxString&, wxString&, int ms) override
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
                return 0;
            }
        };
        return std::make_unique<Silent>();
    }

private:
    bool m_bInterface;
};

CAddNasSearchPage::FinderFactory QuietFinders(bool withInterface)
{
    return [withInterface] {
        return std::make_unique<NasFinder>(std::make_shared<QuietNetwork>(withInterface));
    };
}

tagRemoteNAS Device(const char* ip, const char* name, uint32_t port = 8080, bool configured = false)
{
    tagRemoteNAS e;
    e.szIP = ip;
    e.szName = name;
    e.dwPort = port;
    e.bConfigured = configured ? 1 : 0;
    return e;
}

// A device answering the search on loopback (127.0.0.2), and the finders that look for it there.
struct LoopbackDevice {
    explicit LoopbackDevice(const char* name) : responder(Named(name), "127.0.0.2") {}
    static trevlo::fakenas::DiscoveryDevice Named(const char* name)
    {
        trevlo::fakenas::DiscoveryDevice device;
        device.name = name;
        return device;
    }
    CAddNasSearchPage::FinderFactory Finders() const
    {
        return [port = responder.Port()] {
            return std::make_unique<NasFinder>(
                MakeSystemDiscoveryNetwork({{"127.0.0.1", "127.0.0.2"}}), port);
        };
    }
    trevlo::fakenas::DiscoveryResponder responder;
};

struct WizardFixture : ::testing::Test {
    WizardFixture()
    {
        target.m_nPort = 8080;
        target.m_bSecure = 0;
    }
    CServer target;
    PostQueue posts;
};

using AddNasSearch = WizardFixture;

TEST_F(AddNasSearch, FirstShowingOffersManualEntryAndSearchesSoon)
{
    CAddNasSearchPage page(target, {}, QuietFinders(true), posts.Poster());
    EXPECT_TRUE(page.OnShow()) << "the 500 ms timer runs";
    EXPECT_FALSE(page.IsAutoSearchChecked());
    EXPECT_FALSE(page.IsManualEntry()) << "the manual-entry flag stays clear";
    EXPECT_FALSE(page.IsListEnabled());
    EXPECT_FALSE(page.IsRefreshEnabled());
    EXPECT_EQ(page.GetRefreshCaption(), "Refresh");
}

TEST_F(AddNasSearch, ASearchThatFindsNothingEndsOnManualEntryWithRefreshEnabled)
{
    CAddNasSearchPage page(target, {}, QuietFinders(true), posts.Poster());
    page.SetSearchDuration(30);
    page.OnShow();
    page.OnTimer();
    EXPECT_TRUE(page.IsSearching());
    EXPECT_EQ(page.GetRefreshCaption(), GuiString(IDS_NAS_SEARCHING));
    EXPECT_FALSE(page.IsRefreshEnabled());
    ASSERT_TRUE(posts.PumpUntil([&] { return !page.IsSearching(); }));
    EXPECT_FALSE(page.IsAutoSearchChecked());
    EXPECT_FALSE(page.IsListEnabled());
    EXPECT_TRUE(page.IsRefreshEnabled());
    EXPECT_EQ(page.GetRefreshCaption(), "Refresh");

    // Next then leaves the record as the frame prepared it.
    page.Next();
    EXPECT_TRUE(target.m_strHost.empty());
    EXPECT_EQ(target.m_nPort, 8080);
}

TEST_F(AddNasSearch, WithoutASocketTheFailureIsShownAndManualEntryStaysUsable)
{
    CAddNasSearchPage page(target, {}, QuietFinders(false), posts.Poster());
    int shown = 0;
    page.onNoSockets = [&] { ++shown; };
    page.OnShow();
    page.OnTimer();
    ASSERT_TRUE(posts.PumpUntil([&] { return !page.IsSearching(); }));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(page.IsRefreshEnabled());
}

TEST_F(AddNasSearch, FoundDevicesAreListedOnceAndNeverWhenRegistered)
{
    CAddNasSearchPage page(target, {{"10.0.0.2", 8080}}, QuietFinders(true), posts.Poster());
    int changes = 0;
    page.onChanged = [&] { ++changes; };
    page.OnShow();
    page.OnNasFound(Device("10.0.0.2", "Registered"));        // same address and port: never
    page.OnNasFound(Device("10.0.0.2", "Other port", 9090));  // another port: listed
    page.OnNasFound(Device("10.0.0.3", "Shelf", 8080, true)); // listed
    page.OnNasFound(Device("10.0.0.3", "Shelf again"));       // already listed: not updated
    ASSERT_EQ(page.GetDevices().size(), 2u);
    EXPECT_EQ(page.GetDevices()[1].szName, "Shelf");
    EXPECT_EQ(page.GetSelected(), 0) << "the first row is selected";
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(CAddNasSearchPage::StatusText(page.GetDevices()[1]), "Configured");
    EXPECT_EQ(CAddNasSearchPage::StatusText(page.GetDevices()[0]), "Not Configured");
}

TEST_F(AddNasSearch, NextWithAChosenDeviceWritesItIntoTheRecord)
{
    CAddNasSearchPage page(target, {}, QuietFinders(true), posts.Poster());
    page.OnShow();
    page.OnNasFound(Device("10.0.0.3", "Shelf", 80));
    page.OnNasFound(Device("10.0.0.4", "Attic", 8081));
    page.ChooseAutoSearch();
    EXPECT_TRUE(page.IsListEnabled());
    EXPECT_TRUE(page.IsRefreshEnabled());
    page.Select(1);
    target.m_bSecure = 1;
    page.Next();
    EXPECT_EQ(target.m_strHost, "10.0.0.4");
    EXPECT_EQ(target.m_strName, "Attic");
    EXPECT_EQ(target.m_nPort, 8081);
    EXPECT_EQ(target.m_bSecure, 0);

    // With manual entry chosen nothing is written.
    CServer other;
    other.m_nPort = 8080;
    CAddNasSearchPage manual(other, {}, QuietFinders(true), posts.Poster());
    manual.OnShow();
    manual.OnNasFound(Device("10.0.0.3", "Shelf"));
    manual.ChooseManualEntry();
    EXPECT_FALSE(manual.IsListEnabled());
    EXPECT_FALSE(manual.IsRefreshEnabled());
    manual.Next();
    EXPECT_TRUE(other.m_strHost.empty());
}

TEST_F(AddNasSearch, ASearchThatFoundDevicesSwitchesToThemAndBackKeepsThem)
{
    const LoopbackDevice device("Responder");
    ASSERT_TRUE(device.responder.Ok());
    CAddNasSearchPage page(target, {}, device.Finders(), posts.Poster());
    page.SetSearchDuration(400);
    page.OnShow();
    page.OnTimer();
    ASSERT_TRUE(posts.PumpUntil([&] { return !page.IsSearching(); }));
    ASSERT_EQ(page.GetDevices().size(), 1u);
    EXPECT_EQ(page.GetDevices()[0].szName, "Responder");
    EXPECT_EQ(page.GetDevices()[0].szIP, "127.0.0.2");
    EXPECT_TRUE(page.IsAutoSearchChecked());
    EXPECT_TRUE(page.IsListEnabled());
    EXPECT_TRUE(page.IsRefreshEnabled());

    page.Next();
    EXPECT_EQ(target.m_strHost, "127.0.0.2");
    // Back from page 2 shows the same page object again: the device and the choice remain.
    EXPECT_FALSE(page.OnShow());
    EXPECT_EQ(page.GetDevices().size(), 1u);
    EXPECT_TRUE(page.IsAutoSearchChecked());
}

// A list control that reports, as a toolkit may, the selection its clearing ends.
class ReportingList final : public INasDeviceList {
public:
    explicit ReportingList(CAddNasSearchPage& page) : m_Page(page) {}
    void Clear() override
    {
        rows.clear();
        if (selected >= 0) {
            selected = -1;
            m_Page.OnListSelection(-1);
        }
    }
    void Append(const tagRemoteNAS& device) override { rows.push_back(device.szIP); }
    void SelectRow(int row) override { selected = row; }

    std::vector<wxString> rows;
    int selected = -1;

private:
    CAddNasSearchPage& m_Page;
};

TEST_F(AddNasSearch, TheDeviceTheSearchChoseSurvivesTheListsRefillsUntilNext)
{
    const LoopbackDevice device("Responder");
    ASSERT_TRUE(device.responder.Ok());
    CAddNasSearchPage page(target, {}, device.Finders(), posts.Poster());
    // The view refills its list after every change of the page, as the dialog does.
    ReportingList list(page);
    page.onChanged = [&] { page.FillList(list); };
    page.SetSearchDuration(400);
    page.OnShow();
    page.OnTimer();
    ASSERT_TRUE(posts.PumpUntil([&] { return !page.IsSearching(); }));
    page.FillList(list);
    EXPECT_EQ(list.rows, (std::vector<wxString>{"127.0.0.2"}));
    EXPECT_EQ(list.selected, 0);

    // The user's own choice still counts: none, then the row again.
    page.OnListSelection(-1);
    EXPECT_EQ(page.GetSelected(), -1);
    page.OnListSelection(0);

    // "Next" without a click: the found device goes to page 2.
    page.Next();
    EXPECT_EQ(target.m_strHost, "127.0.0.2");
}

TEST_F(AddNasSearch, StoppingOrClosingDuringASearchIsPromptAndDropsLateResults)
{
    auto page = std::make_unique<CAddNasSearchPage>(target, std::vector<NasAddress>{},
                                                    QuietFinders(true), posts.Poster());
    page->OnShow();
    page->OnTimer(); // a 10 s search
    const auto start = std::chrono::steady_clock::now();
    page->Next();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(page->IsSearching());

    // A search runs while the page goes away; whatever it posted does nothing afterwards.
    page->OnTimer();
    page->OnNasFound(Device("10.0.0.8", "x"));
    page.reset();
    posts.Pump();
    SUCCEED();
}

TEST_F(AddNasSearch, RefreshDropsTheDevicesAndResultsOfTheOldSearch)
{
    CAddNasSearchPage page(target, {}, QuietFinders(true), posts.Poster());
    page.OnShow();
    page.OnNasFound(Device("10.0.0.3", "Old"));
    page.ChooseAutoSearch();
    EXPECT_TRUE(page.OnRefresh());
    EXPECT_TRUE(page.GetDevices().empty());
    EXPECT_EQ(page.GetSelected(), -1);
}

TEST(AddNasSort, ColumnsCompareAsTheyRead)
{
    const tagRemoteNAS a = Device("10.0.0.9", "alpha", 8080, false);
    const tagRemoteNAS b = Device("10.0.0.10", "Beta", 8080, true);
    EXPECT_LT(CAddNasSearchPage::Compare(a, b, ADDNAS_COL_NAME), 0) << "case-insensitive";
    EXPECT_LT(CAddNasSearchPage::Compare(a, b, ADDNAS_COL_ADDRESS), 0) << "numeric, not text";
    EXPECT_GT(CAddNasSearchPage::Compare(a, b, ADDNAS_COL_STATUS), 0) << "configured first";
    EXPECT_EQ(CAddNasSearchPage::Compare(a, a, ADDNAS_COL_STATUS), 0);
    EXPECT_EQ(CAddNasSearchPage::Compare(Device("192.168.0.1", "x"), Device("10.0.0.1", "x"),
                                         ADDNAS_COL_ADDRESS),
              1);

    CServer target;
    PostQueue posts;
    CAddNasSearchPage page(target, {}, QuietFinders(true), posts.Poster());
    page.OnNasFound(Device("10.0.0.10", "b"));
    page.OnNasFound(Device("10.0.0.9", "C"));
    page.OnNasFound(Device("10.0.0.100", "a"));
    page.Select(1); // "C"
    auto names = [&] {
        wxString s;
        for (const tagRemoteNAS& e : page.GetDevices())
            s += e.szName;
        return s;
    };
    page.SortBy(ADDNAS_COL_NAME); // the name column starts descending: first click ascends
    EXPECT_EQ(names(), "abC");
    page.SortBy(ADDNAS_COL_NAME);
    EXPECT_EQ(names(), "Cba");
    page.SortBy(ADDNAS_COL_ADDRESS);
    EXPECT_EQ(names(), "Cba");
    EXPECT_TRUE(page.IsSortAscending());
    EXPECT_EQ(page.GetDevices()[page.GetSelected()].szName, "C") << "the selection follows";
}

// ----- page 2

struct Messages {
    NasMessageFn Fn()
    {
        return [this](const wxString& text, BoxIcon icon) {
            texts.push_back(text);
            icons.push_back(icon);
        };
    }
    std::vector<wxString> texts;
    std::vector<BoxIcon> icons;
};

using AddNasAddress = WizardFixture;

TEST_F(AddNasAddress, ShowsTheRecordAndKeepsWhatBackTook)
{
    Messages m;
    CAddNasAddressPage page(target, {}, m.Fn());
    NasAddressFields f = page.OnShow();
    EXPECT_EQ(f.strHost, "");
    EXPECT_EQ(f.strHttpPort, "8080");
    EXPECT_EQ(f.strHttpsPort, "443");
    EXPECT_FALSE(f.bSecure);

    f.strHost = "127.0.0.1";
    f.strHttpPort = "8081";
    f.strHttpsPort = "8443";
    EXPECT_EQ(page.Back(f), NasPageEnd::Back);
    EXPECT_EQ(target.m_strHost, "127.0.0.1");
    EXPECT_EQ(target.m_nPort, 8081);
    NasAddressFields again = page.OnShow();
    EXPECT_EQ(again.strHost, "127.0.0.1");
    EXPECT_EQ(again.strHttpPort, "8081");
    EXPECT_EQ(again.strHttpsPort, "8443");

    // Secure: the HTTPS port goes into the record, and both fields survive the way back.
    again.bSecure = true;
    page.Back(again);
    EXPECT_EQ(target.m_nPort, 8443);
    EXPECT_EQ(target.m_bSecure, 1);
    NasAddressFields third = page.OnShow();
    EXPECT_TRUE(third.bSecure);
    EXPECT_EQ(third.strHttpPort, "8081");
    EXPECT_EQ(third.strHttpsPort, "8443");
    EXPECT_TRUE(m.texts.empty());
}

TEST_F(AddNasAddress, FinishChecksTheFieldsTheHostAndTheRegisteredList)
{
    struct Case {
        const char* host;
        const char* http;
        const char* https;
        bool secure;
        NasPageEnd end;
        const char* message; // expected message, empty for none
    } cases[] = {
        {"127.0.0.1", "8080", "443", false, NasPageEnd::Ok, ""},
        {"127.0.0.1", "9090", "443", true, NasPageEnd::Ok, ""},
        {"", "8080", "443", false, NasPageEnd::Stay,
         "Invalid IP or domain name. Please enter again."},
        {"127.0.0.1", "70000", "443", false, NasPageEnd::Stay,
         "Please enter an integer between 0 and 65535."},
        {"127.0.0.1", "8080", "-1", false, NasPageEnd::Stay,
         "Please enter an integer between 0 and 65535."},
        {"127.0.0.1", "80a", "443", false, NasPageEnd::Stay, "Please enter an integer."},
        // Registered as "LocalHost" on 8080: the wizard compares without regard to case.
        {"localhost", "8080", "443", false, NasPageEnd::Stay,
         "The NAS localhost:8080 has already existed in Trevlo."},
        {"localhost", "8080", "8080", true, NasPageEnd::Stay,
         "The NAS localhost:8080 has already existed in Trevlo."},
        {"localhost", "8081", "443", false, NasPageEnd::Ok, ""},
    };
    for (const Case& c : cases) {
        CServer record;
        record.m_nPort = 8080;
        Messages m;
        CAddNasAddressPage page(record, {{"LocalHost", 8080}}, m.Fn());
        page.OnShow();
        EXPECT_EQ(page.Finish({c.host, c.http, c.https, c.secure}), c.end) << c.host << c.http;
        if (*c.message) {
            ASSERT_EQ(m.texts.size(), 1u) << c.host;
            EXPECT_EQ(m.texts[0], c.message);
        } else {
            EXPECT_TRUE(m.texts.empty()) << c.host;
        }
        if (c.end == NasPageEnd::Ok) {
            EXPECT_EQ(record.m_strHost, c.host);
            EXPECT_EQ(record.m_nPort, c.secure ? atoi(c.https) : atoi(c.http));
            EXPECT_EQ(record.m_bSecure, c.secure ? 1 : 0);
        }
    }
}

// ----- edit

TEST(EditNas, NoChangeCancelsAndAChangeOfOnlyTheConnectionKindIsKept)
{
    Messages m;
    CEditNasController edit({{"127.0.0.1", 8080}}, m.Fn());
    edit.SetAddress("127.0.0.1", 8080, false);
    NasAddressFields f = edit.OnShow();
    EXPECT_EQ(f.strHost, "127.0.0.1");
    EXPECT_EQ(f.strHttpPort, "8080");
    EXPECT_EQ(f.strHttpsPort, "443");
    EXPECT_EQ(edit.OnOK(f), NasPageEnd::Cancel);

    // HTTPS on the same port: host and port are the NAS's own, but the change is real.
    f.bSecure = true;
    f.strHttpsPort = "8080";
    EXPECT_EQ(edit.OnOK(f), NasPageEnd::Ok);
    EXPECT_TRUE(edit.IsSecure());
    EXPECT_EQ(edit.GetPort(), 8080);
    EXPECT_TRUE(m.texts.empty());

    // Only the unused port field changed: nothing to send.
    CEditNasController unused({{"127.0.0.1", 8080}}, m.Fn());
    unused.SetAddress("127.0.0.1", 8080, false);
    NasAddressFields g = unused.OnShow();
    g.strHttpsPort = "8443";
    EXPECT_EQ(unused.OnOK(g), NasPageEnd::Cancel);
}

TEST(EditNas, AFailedChangeIsShownAndWhatWasTypedStays)
{
    Messages m;
    CEditNasController edit({{"127.0.0.1", 8080}, {"127.0.0.1", 9000}}, m.Fn());
    edit.SetAddress("127.0.0.1", 8080, false);
    NasAddressFields f = edit.OnShow();

    // Another registered NAS's address.
    f.strHttpPort = "9000";
    EXPECT_EQ(edit.OnOK(f), NasPageEnd::Stay);
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0], "The NAS 127.0.0.1:9000 has already existed in Trevlo.");
    EXPECT_EQ(edit.OnShow().strHttpPort, "9000");

    // An invalid host and a bad port: shown, kept.
    f.strHost = "";
    EXPECT_EQ(edit.OnOK(f), NasPageEnd::Stay);
    EXPECT_EQ(m.texts.back(), "Invalid IP or domain name. Please enter again.");
    f.strHost = "localhost";
    f.strHttpPort = "99999";
    EXPECT_EQ(edit.OnOK(f), NasPageEnd::Stay);
    EXPECT_EQ(m.texts.back(), "Please enter an integer between 0 and 65535.");
    EXPECT_EQ(edit.OnShow().strHost, "localhost");
    EXPECT_EQ(edit.OnShow().strHttpPort, "99999");

    // A new port is accepted; the pending values hold it.
    f.strHttpPort = "8090";
    EXPECT_EQ(edit.OnOK(f), NasPageEnd::Ok);
    EXPECT_EQ(edit.GetHost(), "localhost");
    EXPECT_EQ(edit.GetPort(), 8090);
    EXPECT_FALSE(edit.IsSecure());
}

// A host in another letter case is the same NAS: it clashes with another entry at that address,
// and on the NAS's own entry it is an edit of that entry.
TEST(EditNas, AHostInAnotherLetterCaseIsTheSameNas)
{
    Messages m;
    CEditNasController edit({{"localhost", 8080}, {"LOCALHOST", 9000}}, m.Fn());
    edit.SetAddress("LOCALHOST", 9000, false);
    NasAddressFields f = edit.OnShow();
    f.strHost = "Localhost";
    f.strHttpPort = "8080";
    EXPECT_EQ(edit.OnOK(f), NasPageEnd::Stay);
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0], "The NAS Localhost:8080 has already existed in Trevlo.");

    f.strHttpPort = "9000";
    EXPECT_EQ(edit.OnOK(f), NasPageEnd::Ok);
    EXPECT_EQ(edit.GetHost(), "Localhost");
    EXPECT_EQ(m.texts.size(), 1u);
}

} // namespace
