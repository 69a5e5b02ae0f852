#pragma once
// What each program takes on its command line, read by one parser: the program's own switches,
// the links or files it is given, and "--help" and "--version", which are answered on standard
// output before anything else starts (no display, no lock, no server). Any other option, and an
// argument where the program takes none, is refused with the usage on standard error.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct CommandLineSwitch {
    // The switch as the usage shows it ("/DEBUG").
    std::string name;
    // What it does, for the usage; a switch without one is not shown (one the programs pass
    // each other).
    std::string help;
    // Whether an argument is this switch; unset: the name itself, in any case.
    std::function<bool(const std::string&)> matches;
};

struct CommandLineSyntax {
    std::string program;
    // One line on what the program is.
    std::string purpose;
    std::vector<CommandLineSwitch> switches;
    // What the program takes besides its switches ("LINK"), each in turn; empty when nothing.
    std::string operand;
    std::string operandHelp;
};

struct ParsedCommandLine {
    // The switches and the operands as given, each in its order.
    std::vector<std::string> switches;
    std::vector<std::string> operands;
    // Answered ("--help", "--version") or refused: the program ends at once with nExitCode.
    bool bEnd = false;
    int nExitCode = 0;
};

// The exit code of a refused command line.
inline constexpr int kCommandLineRefused = 2;

// Reads argv[1..argc-1]. After "--" every argument is an operand, also one that begins with "-".
ParsedCommandLine ParseCommandLine(const CommandLineSyntax& syntax, int argc,
                                   const char* const* argv, FILE* out = stdout, FILE* err = stderr);
std::string CommandLineUsage(const CommandLineSyntax& syntax);
