#pragma once
// The set-up most end-to-end GUI tests share: a test NAS, the server program that knows it, and
// the GUI (or the browser menu program) driven through its accessibility tree. A failing test
// leaves a picture of the screen behind.
#include "tests/fakenas/FakeNas.h"
#include "tests/support/AtspiDriver.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/ServerProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trevlo::test {

// Starts `server` with `args` and registers the running `nas` with it as "admin"/"secret"; the
// server's port, or 0 after a fatal failure.
uint32_t StartServerKnowing(ServerProcess& server, const fakenas::FakeNas& nas,
                            const std::vector<std::string>& args = {});
// Starts `gui` and waits until `driver` finds it on the accessibility bus; the program's pid.
pid_t StartDriven(GuiProcess& gui, std::unique_ptr<AtspiDriver>& driver);

class NasGuiSession {
public:
    // A failing test leaves "<failureShot>_<test name>.png"; `binary` is the program driven (the
    // GUI when empty).
    explicit NasGuiSession(std::string failureShot, std::string binary = std::string());
    ~NasGuiSession();
    NasGuiSession(const NasGuiSession&) = delete;
    NasGuiSession& operator=(const NasGuiSession&) = delete;

    // Starts the NAS as the test filled it, then the server program knowing it.
    void StartNasAndServer(const std::vector<std::string>& serverArgs = {},
                           const fakenas::FakeNasOptions& options = {});
    void StartGui() { StartDriven(gui, driver); }
    // Both of the above.
    void StartAll(const std::vector<std::string>& serverArgs = {},
                  const fakenas::FakeNasOptions& options = {});
    // The NAS's item in the server tree ("[127.0.0.1:port]").
    void WaitForNasInTree();
    // Clicks OK in the box that shows `text` and waits until it has gone.
    void AnswerOk(const AtspiQuery& text);
    // Once the server tree shows an item whose text holds `item`, its context menu's `command`.
    void TreeCommand(const std::string& item, const std::string& command);
    // Once the server tree shows an item whose text holds `item`, selects it.
    void SelectInTree(const std::string& item);

    fakenas::FakeNas nas;
    ServerProcess server;
    GuiProcess gui;
    std::unique_ptr<AtspiDriver> driver;
    uint32_t serverPort = 0;

private:
    std::string m_FailureShot;
};

} // namespace trevlo::test
