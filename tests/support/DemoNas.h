#pragma once
// Three test NAS devices on loopback, one each of generations 1.0, 2.0 and 3.0, with sample
// tasks in every state, RSS feeds, accounts and settings: what `scripts/run --demo` shows and
// what the GUI's end-to-end tests drive.
#include "tests/fakenas/FakeNas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trevlo::test {

struct DemoNasEntry {
    std::string version; // "1.0", "2.0", "3.0"
    std::string name;    // what the NAS reports as its name
    uint16_t port = 0;
};

class DemoNasSet {
public:
    DemoNasSet();
    ~DemoNasSet();
    DemoNasSet(const DemoNasSet&) = delete;
    DemoNasSet& operator=(const DemoNasSet&) = delete;

    // Starts the three NAS on 127.0.0.1; false when one cannot start.
    bool Start();
    void Stop();
    const std::vector<DemoNasEntry>& Entries() const { return m_Entries; }
    fakenas::FakeNas& Nas(size_t index) { return *m_Nas.at(index); }

    // The login every demo NAS takes.
    static constexpr const char* kUser = "admin";
    static constexpr const char* kPassword = "secret";

    // Registers every NAS with the server program listening on `serverPort` (AddServer), or
    // only the one at `index`; false with the reason in `error` when the server refuses.
    bool AddToServer(uint32_t serverPort, std::string* error = nullptr);
    bool AddOneToServer(uint32_t serverPort, size_t index, std::string* error = nullptr);
    // Removes the NAS at `index` from the server (DelServer).
    bool RemoveFromServer(uint32_t serverPort, size_t index, std::string* error = nullptr);

private:
    std::vector<std::unique_ptr<fakenas::FakeNas>> m_Nas;
    std::vector<DemoNasEntry> m_Entries;
};

} // namespace trevlo::test
