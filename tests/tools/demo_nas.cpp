// Starts the three demo NAS devices on loopback and registers them with the server program
// listening on the port given (or the "SocketPort" its store holds), then serves until it is
// told to end (SIGINT, SIGTERM). Each NAS has a line on standard output once all are registered.
//
//   trevlo_demo_nas [server-port]
#include "Common/MorvaneRegistry.h"
#include "tests/support/DemoNas.h"

#include <wx/init.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

uint32_t StoredServerPort()
{
    CMorvaneRegistry store;
    store.Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    return store.GetInt("", "SocketPort", 0);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    uint32_t port = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 0;
    // The server writes its port when it starts listening, maybe just after us.
    for (int i = 0; port == 0 && i < 100; ++i) {
        port = StoredServerPort();
        if (port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (port == 0) {
        std::fprintf(stderr, "trevlo_demo_nas: no server program listens\n");
        return 1;
    }

    trevlo::test::DemoNasSet demo;
    if (!demo.Start()) {
        std::fprintf(stderr, "trevlo_demo_nas: a test NAS could not start\n");
        return 1;
    }
    // A slow machine, for the tests of the demo's start: the NAS reach the server's list this
    // many milliseconds later.
    if (const char* delay = std::getenv("TREVLO_DEMO_NAS_DELAY_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(delay, nullptr, 10)));
    std::string error;
    if (!demo.AddToServer(port, &error)) {
        std::fprintf(stderr, "trevlo_demo_nas: %s\n", error.c_str());
        return 1;
    }
    for (const auto& entry : demo.Entries())
        std::printf("%s (generation %s) on 127.0.0.1:%u, user %s, password %s\n",
                    entry.name.c_str(), entry.version.c_str(), entry.port,
                    trevlo::test::DemoNasSet::kUser, trevlo::test::DemoNasSet::kPassword);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    demo.Stop();
    return 0;
}
