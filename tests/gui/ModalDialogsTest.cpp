// The shared modal helper on the real toolkit: a dialog asked to end, by its Cancel button or its
// close box, while another dialog runs over it (a wait over a dialog that asks its NAS for
// something, with the press coming through the accessibility interface, which no grab holds back)
// ends once that one has returned, instead of hiding and running on with nothing left to end it;
// and what a press of its OK does waits for that one too.
#include "tests/support/GuiProcess.h"
#include "tests/support/ProgramBinaries.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(ModalDialogs, ADialogAskedToEndUnderAnotherEndsOnceThatOneHasReturned)
{
    const std::string ok = std::to_string(wxID_OK), cancel = std::to_string(wxID_CANCEL);
    struct Case {
        const char* how;
        std::string printed;
    };
    // A press whose action waits for the click's handling (every dialog's OK) runs its action
    // only once the dialog run over it meanwhile has returned, not inside that one's loop.
    for (const Case& c :
         {Case{"cancel", "inner ended " + ok + "\nouter ended " + cancel + "\n"},
          Case{"close", "inner ended " + ok + "\nouter ended " + cancel + "\n"},
          Case{"deferred", "inner ended " + ok + "\nouter action\nouter ended " + ok + "\n"}}) {
        SCOPED_TRACE(c.how);
        trevlo::test::TempDir dir;
        const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
        const pid_t probe = trevlo::test::SpawnProgramWithOutput(
            TREVLO_MODAL_PROBE_BINARY, {c.how}, {"HOME=" + dir.Path()},
            {"PATH=", "DISPLAY=", "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_",
             "GDK_BACKEND=", "XDG_RUNTIME_DIR=", "ASAN_", "UBSAN_", "LSAN_"},
            err, out);
        ASSERT_GT(probe, 0);
        EXPECT_EQ(trevlo::test::WaitChildExit(probe, 180s), 0) << trevlo::test::ReadFileBytes(err);
        EXPECT_EQ(trevlo::test::ReadFileBytes(out), c.printed);
    }
}

} // namespace
