/*
 * Start-up and tree-driving helpers for end-to-end GUI tests, built on gtest assertions. Free
 * functions start the server program, register the test NAS with it and start the GUI under an
 * accessibility driver. NasGuiSession owns all of these and starts them in the order NAS, server,
 * GUI. Its tree methods wait for an item to appear, then retry selection and clicks until the list
 * holds still. A test that failed while the driver existed leaves a screenshot named after it.
 */
#include "tests/support/NasGuiSession.h"

#include "tests/support/AnotherClient.h"

#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace trevlo::test {

uint32_t StartServerKnowing(ServerProcess& server, const fakenas::FakeNas& nas,
                            const std::vector<std::string>& args)
{
    uint32_t port = 0;
    // ASSERT_* may only return from a void function, so the steps run in a lambda and a fatal
    // failure ends only the lambda. HasFatalFailure then turns it into port 0, which also happens
    // when an earlier step of the current test had failed fatally.
    [&] {
        ASSERT_TRUE(server.Start(args));
        port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
        std::string error;
        ASSERT_TRUE(AddNasToServer(port, "127.0.0.1", nas.Port(), "admin", "secret", false, &error))
            << error;
    }();
    return ::testing::Test::HasFatalFailure() ? 0 : port;
}

pid_t StartDriven(GuiProcess& gui, std::unique_ptr<AtspiDriver>& driver)
{
    pid_t pid = -1;
    [&] {
        pid = gui.Start();
        ASSERT_GT(pid, 0);
        driver = std::make_unique<AtspiDriver>(pid);
        ASSERT_TRUE(driver->WaitForProgram()) << driver->Error();
    }();
    // The pid is returned even when the driver never found the program; callers tell that case by
    // the test's fatal failure.
    return pid;
}

NasGuiSession::NasGuiSession(std::string failureShot, std::string binary)
    : gui(server, std::move(binary)), m_FailureShot(std::move(failureShot))
{
}

NasGuiSession::~NasGuiSession()
{
    // The picture needs the driver, so a test that failed before the GUI started leaves none.
    if (driver && ::testing::Test::HasFailure()) {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_'); // a parameterised test's name
        driver->Screenshot(m_FailureShot + "_" + name + ".png");
    }
    driver.reset();
}

void NasGuiSession::StartNasAndServer(const std::vector<std::string>& serverArgs,
                                      const fakenas::FakeNasOptions& options)
{
    ASSERT_TRUE(nas.Start(options));
    serverPort = StartServerKnowing(server, nas, serverArgs);
}

void NasGuiSession::StartAll(const std::vector<std::string>& serverArgs,
                             const fakenas::FakeNasOptions& options)
{
    // Without this check the GUI would start against a NAS or server that failed to start.
    ASSERT_NO_FATAL_FAILURE(StartNasAndServer(serverArgs, options));
    StartGui();
}

void NasGuiSession::WaitForNasInTree()
{
    ASSERT_TRUE(driver) << "the GUI was never started";
    const std::string address = "[127.0.0.1:" + std::to_string(nas.Port()) + "]";
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", address).Containing(), 60000))
        << driver->Dump();
}

void NasGuiSession::AnswerOk(const AtspiQuery& text)
{
    AtspiNode shown;
    ASSERT_TRUE(driver->WaitFor(text, 30000, &shown)) << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", shown.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(text)) << driver->Dump();
}

void NasGuiSession::TreeCommand(const std::string& item, const std::string& command)
{
    ASSERT_TRUE(driver) << "the GUI was never started";
    AtspiNode shown;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", item).Containing(), 60000, &shown))
        << driver->Dump();
    const AtspiQuery choice = AtspiQuery("menu item", command).OnScreen();
    // The menu opens on the selected item only: a list refreshed meanwhile can take the
    // selection back, and then the click is tried again.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // shown.name is the cell's whole text, found because it contains `item`, so every
            // retry selects and clicks that exact row.
            return driver->SelectRow(AtspiQuery("tree table"), shown.name) &&
                   driver->MouseClick(AtspiQuery("table cell", shown.name), true) &&
                   driver->WaitFor(choice, 3000);
        },
        kExpectedWithin))
        << driver->Error() << "\n"
        << driver->Dump();
    ASSERT_TRUE(driver->Click(choice)) << driver->Error();
}

void NasGuiSession::SelectInTree(const std::string& item)
{
    ASSERT_TRUE(driver) << "the GUI was never started";
    AtspiNode shown;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", item).Containing(), 60000, &shown))
        << driver->Dump();
    ASSERT_TRUE(
        WaitUntil([&] { return driver->SelectRow(AtspiQuery("tree table").Nth(0), shown.name); },
                  kExpectedWithin))
        << driver->Error();
}

uint32_t AsAnotherClient(uint32_t serverPort, uint32_t nasPort, uint32_t command,
                         std::vector<TestArg> args)
{
    // The NAS's host and port go first, ahead of the test's own arguments.
    args.insert(args.begin(),
                {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nasPort)});
    IpcTestClient client;
    // Each failure gives UINT32_MAX: no connection within 30 s, a failed send, no reply within 120
    // s, or a reply without a result.
    if (!client.ConnectServed(serverPort, 30000) || !client.Send(*MakeRequest(command, args)))
        return UINT32_MAX;
    const std::unique_ptr<CIPCCmd> reply = client.WaitReply(120000);
    uint32_t result = UINT32_MAX;
    if (!reply || !reply->GetParamUInt(IPCKEY_RESULT, result))
        return UINT32_MAX;
    return result;
}

} // namespace trevlo::test
