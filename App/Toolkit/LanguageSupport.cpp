/*
 * Keeps one language state per process, built on first use by State(): the registry store, the
 * catalogues from the program's data folder, and the manager over both. SelectProgramLanguage
 * picks the startup language from the environment before installing translated strings, and
 * RestartApplication starts this same executable again.
 */
#include "App/Toolkit/LanguageSupport.h"

#include "Common/MorvaneRegistry.h"
#include "platform/Process.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct ProgramLanguageState {
    CMorvaneRegistry store;
    std::unique_ptr<CFolderCatalogues> catalogues;
    std::unique_ptr<CUiLanguageManager> manager;
};

ProgramLanguageState& State()
{
    static ProgramLanguageState state;
    // The manager doubles as the marker that the state is built; the catalogues come first because
    // the manager is given a reference to them.
    if (!state.manager) {
        // "LanguageId" lies directly under the product's key, shared by the client programs.
        state.store.Open(trevlo::HKEY_CURRENT_USER, "Morvane", "Trevlo");
        state.catalogues = std::make_unique<CFolderCatalogues>(
            wxString::FromUTF8(trevlo::ProgramDataFolder("locale", "Lang")));
        state.manager = std::make_unique<CUiLanguageManager>(*state.catalogues, &state.store);
    }
    return state;
}

} // namespace

CUiLanguageManager& ProgramLanguages() { return *State().manager; }

void SelectProgramLanguage()
{
    ProgramLanguages().SelectStartupLanguage(
        LangIdFromEnvironment([](const char* name) { return std::getenv(name); }));
    InstallTranslatedGuiStrings();
}

void ReleaseProgramLanguage()
{
    ProgramLanguageState& state = State();
    state.catalogues->Unload();
}

bool RestartApplication()
{
    std::error_code error;
    // The running executable's own path, whatever folder or name the program was started from.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || self.empty())
        return false;
    // The new copy waits for this process to end before it takes the single-instance lock.
    return trevlo::SpawnProgram(self, {"--Restart=" + std::to_string(::getpid())});
}
