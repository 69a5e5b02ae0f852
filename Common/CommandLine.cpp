/*
 * Turns a program's argv into its switches and operands against a CommandLineSyntax, and builds
 * the usage text that --help prints and that every refusal repeats. ParseCommandLine reads the
 * arguments once, left to right. It answers --help or --version on out at the first one it meets
 * and stops there. Each switch is matched through IsSwitch, and an unknown dash argument or an
 * unwanted operand is refused on err through Refuse. Any argument quoted in a refusal goes through
 * Shown first.
 */
#include "Common/CommandLine.h"

#include "Common/BuildVersion.h"

#include <algorithm>
#include <cctype>

namespace {

// The most bytes of an argument that a message quotes before cutting it and adding "...".
constexpr size_t kShownArgument = 200;

// Lengths are compared first, then each byte through tolower; the cast keeps UTF-8 bytes, which
// are negative as char, in the range tolower accepts.
bool SameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A switch's own matcher, when set, decides alone. For example, a /DEBUG switch without a matcher
// takes /debug but not /DEBUG:1.
bool IsSwitch(const CommandLineSwitch& option, const std::string& argument)
{
    return option.matches ? option.matches(argument) : SameNoCase(option.name, argument);
}

// An argument as an error message quotes it: a long one cut (not inside a UTF-8 sequence), line
// ends and other control characters shown as "?", so that nothing it holds reaches the terminal.
std::string Shown(const std::string& argument)
{
    std::string shown = argument;
    if (shown.size() > kShownArgument) {
        size_t cut = kShownArgument;
        // Steps back over continuation bytes (10xxxxxx) so the cut lands on the start of a
        // sequence. For example, a three-byte character at 199..201 moves cut from 200 to 199, and
        // 199 bytes are kept.
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;
        shown = shown.substr(0, cut) + "...";
    }
    // Runs after the cut, so the added "..." is left alone; bytes of 0x80 and up stay, and UTF-8
    // text still reads.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

// Prints the program name, the reason and the full usage on err, and returns the refused exit code
// for the caller to store in nExitCode.
int Refuse(const CommandLineSyntax& syntax, FILE* err, const std::string& what)
{
    std::fprintf(err, "%s: %s\n%s", syntax.program.c_str(), what.c_str(),
                 CommandLineUsage(syntax).c_str());
    return kCommandLineRefused;
}

} // namespace

// A switch without help appears in neither the synopsis nor the table; --help and --version are
// always the last rows. Each name is padded to the longest name plus three spaces. For example,
// names of 7 and 9 characters start every help text at column 14.
std::string CommandLineUsage(const CommandLineSyntax& syntax)
{
    std::vector<std::pair<std::string, std::string>> rows;
    std::string synopsis = "Usage: " + syntax.program;
    for (const CommandLineSwitch& option : syntax.switches) {
        if (option.help.empty())
            continue;
        synopsis += " [" + option.name + "]";
        rows.emplace_back(option.name, option.help);
    }
    // An empty operand name means the program takes none, so no operand row is added.
    if (!syntax.operand.empty()) {
        synopsis += " [" + syntax.operand + "]...";
        rows.emplace_back(syntax.operand, syntax.operandHelp);
    }
    rows.emplace_back("--help", "show this help and end");
    rows.emplace_back("--version", "show the version and end");
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    std::string usage = synopsis + "\n" + syntax.purpose + "\n\n";
    for (const auto& row : rows)
        usage +=
            "  " + row.first + std::string(width - row.first.size() + 3, ' ') + row.second + "\n";
    return usage;
}

ParsedCommandLine ParseCommandLine(const CommandLineSyntax& syntax, int argc,
                                   const char* const* argv, FILE* out, FILE* err)
{
    ParsedCommandLine parsed;
    bool optionsOver = false;
    // Starts at 1 because argv[0] is the program name.
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty argument.
        const std::string argument = argv[i] ? argv[i] : "";
        // After "--", every later argument skips this block, even --help or one that starts with
        // "-".
        if (!optionsOver) {
            if (argument == "--") {
                optionsOver = true;
                continue;
            }
            // The first --help or --version ends the walk, so any argument after it is never
            // checked or refused.
            if (argument == "--help" || argument == "-h") {
                std::fputs(CommandLineUsage(syntax).c_str(), out);
                parsed.bEnd = true;
                return parsed;
            }
            if (argument == "--version") {
                std::fprintf(out, "%s %s\n", syntax.program.c_str(),
                             AboutVersionText(ProgramFileVersion()).utf8_string().c_str());
                parsed.bEnd = true;
                return parsed;
            }
            // The first matching switch wins, and the argument is stored as typed, not as the
            // switch's name.
            const auto option =
                std::find_if(syntax.switches.begin(), syntax.switches.end(),
                             [&](const CommandLineSwitch& s) { return IsSwitch(s, argument); });
            if (option != syntax.switches.end()) {
                parsed.switches.push_back(argument);
                continue;
            }
            // A lone "-" is not an option; it falls through to the operand checks.
            if (argument.size() > 1 && argument[0] == '-') {
                parsed.bEnd = true;
                parsed.nExitCode =
                    Refuse(syntax, err, "unknown option \"" + Shown(argument) + "\"");
                return parsed;
            }
        }
        if (syntax.operand.empty()) {
            parsed.bEnd = true;
            parsed.nExitCode = Refuse(syntax, err, "takes no argument \"" + Shown(argument) + "\"");
            return parsed;
        }
        parsed.operands.push_back(argument);
    }
    return parsed;
}
