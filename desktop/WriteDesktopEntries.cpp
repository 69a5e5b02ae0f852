// trevlo_desktop_entries FOLDER BINDIR: writes the desktop entries of the programs installed in
// BINDIR into FOLDER, the one text each program's entry has wherever it is written.
#include "App/Core/Desktop/DesktopEntryFormat.h"
#include "BrowserMenu/Core/DesktopEntry.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& text)
{
    if (text.empty()) {
        std::fprintf(stderr, "no entry can start the program for %s\n", path.c_str());
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER BINDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    const std::string bindir(argv[2]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    const bool ok =
        WriteFile(folder / kTrevloDesktopEntryFile, TrevloDesktopEntryText(bindir + "/Trevlo")) &&
        WriteFile(folder / kDesktopEntryFile, DesktopEntryText(bindir + "/TrevloIEMenuExt"));
    return ok ? 0 : 1;
}
