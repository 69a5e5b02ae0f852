// The one command-line reader of the three programs: switches in any case or by their own rule,
// operands in order, "--" ending the options, and what it answers or refuses.
#include "Common/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Outcome {
    ParsedCommandLine parsed;
    std::string out;
    std::string err;
};

// Puts "prog" in front as argv[0] and catches what ParseCommandLine writes to its two streams in
// memory buffers, so each test can compare help and refusals as plain strings.
Outcome Parse(const CommandLineSyntax& syntax, std::vector<const char*> args)
{
    args.insert(args.begin(), "prog");
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    Outcome outcome;
    outcome.parsed = ParseCommandLine(syntax, static_cast<int>(args.size()), args.data(), out, err);
    // open_memstream settles the buffer pointer and size only on fflush or fclose, so both streams
    // are closed before the texts are read; the buffers are then the caller's to free.
    std::fclose(out);
    std::fclose(err);
    outcome.out.assign(outText, outSize);
    outcome.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return outcome;
}

// "/DEBUG" has no rule and is matched in any case ("/debug" is accepted below); "/min" matches by
// its rule instead, any 4-character argument whose second character is 'm', so "-min" counts;
// "--internal" has an empty description, which keeps it out of the help.
const CommandLineSyntax kLinks{
    "prog",
    "Takes links.",
    {{"/min", "start hidden", [](const std::string& a) { return a.size() == 4 && a[1] == 'm'; }},
     {"/DEBUG", "log", {}},
     {"--internal", "", {}}},
    "LINK",
    "a link"};

TEST(CommandLine, SwitchesAndOperandsKeepTheirOrderAndDoubleDashEndsTheOptions)
{
    // "--" moves "-x" and "--help" to the operands, so no help is printed and parsing does not
    // end.
    const Outcome o =
        Parse(kLinks, {"b", "/debug", "-min", "--internal", "a", "--", "-x", "--help"});
    EXPECT_FALSE(o.parsed.bEnd);
    EXPECT_EQ(o.parsed.switches, (std::vector<std::string>{"/debug", "-min", "--internal"}));
    EXPECT_EQ(o.parsed.operands, (std::vector<std::string>{"b", "a", "-x", "--help"}));
    EXPECT_EQ(o.out + o.err, "");
}

TEST(CommandLine, HelpShowsTheSwitchesButNotTheInternalOnes)
{
    // "--help" ends the parse with exit code 0 before "--bogus" is examined, so the unknown option
    // is never refused and err stays empty.
    const Outcome o = Parse(kLinks, {"a", "--help", "--bogus"});
    EXPECT_TRUE(o.parsed.bEnd);
    EXPECT_EQ(o.parsed.nExitCode, 0);
    EXPECT_EQ(o.out, "Usage: prog [/min] [/DEBUG] [LINK]...\n"
                     "Takes links.\n"
                     "\n"
                     "  /min        start hidden\n"
                     "  /DEBUG      log\n"
                     "  LINK        a link\n"
                     "  --help      show this help and end\n"
                     "  --version   show the version and end\n");
    EXPECT_EQ(o.err, "");
}

TEST(CommandLine, WhatTheProgramDoesNotTakeIsRefused)
{
    // An empty operand name means the program takes no operands at all.
    const CommandLineSyntax none{"prog", "Takes nothing.", {{"/DEBUG", "log", {}}}, "", ""};
    struct Case {
        const CommandLineSyntax& syntax;
        std::vector<const char*> args;
        std::string said;
    };
    // The first argument that is refused decides, even ahead of a later "--help"; an empty string
    // is an operand; a control character in an option is printed as '?' in the refusal.
    const Case cases[] = {
        {kLinks, {"a", "--bogus", "--help"}, "prog: unknown option \"--bogus\"\n"},
        {kLinks, {"-"}, ""}, // "-" alone is an operand
        {none, {"/debug", "stray"}, "prog: takes no argument \"stray\"\n"},
        {none, {""}, "prog: takes no argument \"\"\n"},
        {none, {"-\x1b[2J"}, "prog: unknown option \"-?[2J\"\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = Parse(c.syntax, c.args);
        SCOPED_TRACE(o.err);
        // An empty expected text marks an argument that must be accepted.
        if (c.said.empty()) {
            EXPECT_FALSE(o.parsed.bEnd);
            continue;
        }
        EXPECT_TRUE(o.parsed.bEnd);
        EXPECT_EQ(o.parsed.nExitCode, kCommandLineRefused);
        // A refusal is the one-line reason followed by the full usage text, all on err.
        EXPECT_EQ(o.err, c.said + CommandLineUsage(c.syntax));
        EXPECT_EQ(o.out, "");
    }
}

} // namespace
