// Feeds arbitrary entry files to the reader that finds the browser program's desktop entry and its
// Name, the way the GUI renames the entry and the browser program keeps the name when it rewrites
// it. Up to the first NUL byte the input is the name, after it the entry's text. Whatever comes:
// a renamed entry is still the browser program's and holds the name, so renaming it again changes
// nothing; and a rewrite gives the fresh entry, with at most its Name line changed.
#include "App/Core/Desktop/BrowserMenuEntry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const std::string kFresh = "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Add with Trevlo\n"
                           "Exec=/usr/bin/TrevloIEMenuExt %u\n"
                           "MimeType=x-scheme-handler/magnet;\n";

// The text before and after the fresh entry's Name value.
const std::string kFreshHead = "[Desktop Entry]\nType=Application\nName=";
const std::string kFreshTail =
    "\nExec=/usr/bin/TrevloIEMenuExt %u\nMimeType=x-scheme-handler/magnet;\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string name = split == std::string::npos ? input : input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);

    const std::string renamed = WithBrowserMenuEntryName(text, name);
    if (!renamed.empty() && WithBrowserMenuEntryName(renamed, name) != renamed)
        __builtin_trap();

    const std::string kept = KeepBrowserMenuEntryName(text, kFresh);
    if (kept.size() < kFreshHead.size() + kFreshTail.size() ||
        kept.compare(0, kFreshHead.size(), kFreshHead) != 0 ||
        kept.compare(kept.size() - kFreshTail.size(), kFreshTail.size(), kFreshTail) != 0)
        __builtin_trap();
    // The kept name is a single line of the entry.
    const std::string keptName =
        kept.substr(kFreshHead.size(), kept.size() - kFreshHead.size() - kFreshTail.size());
    if (keptName.empty() || keptName.find('\n') != std::string::npos)
        __builtin_trap();
    return 0;
}
