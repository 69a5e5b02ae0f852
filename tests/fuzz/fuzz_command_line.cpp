// Feeds arbitrary command lines to the parser the three programs share, under a syntax of each
// kind: switches only (the server), switches matched by a rule of their own with file operands
// (the GUI), and operands only (the browser program). The input's first byte chooses the syntax;
// the NUL bytes of the rest separate the arguments. Whatever comes: a line either ends the program
// (answered or refused with the refusal's code) or is taken whole, every argument a switch or an
// operand in its order; and nothing the parser writes reaches a terminal as a control character but
// the line ends.
#include "Common/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool IsMinimized(const std::string& argument) { return argument == "/min" || argument == "-min"; }

bool IsRestart(const std::string& argument)
{
    return argument == "--Restart" || argument.rfind("--Restart=", 0) == 0;
}

const CommandLineSyntax kSyntaxes[] = {
    {"server", "Switches only.", {{"/DEBUG", "log", {}}, {"/DEBUGLOG", "log file", {}}}, "", ""},
    {"gui",
     "Switches by rule and files.",
     {{"/min", "hidden", IsMinimized}, {"--Restart", "", IsRestart}},
     "FILE",
     "a file"},
    {"menu", "Links only.", {}, "LINK", "a link"},
};

// What the parser wrote, read back from a memory stream.
class Capture {
public:
    Capture() : m_file(open_memstream(&m_buffer, &m_size)) {}
    ~Capture()
    {
        if (m_file)
            std::fclose(m_file);
        std::free(m_buffer);
    }
    FILE* File() const { return m_file; }
    std::string Text()
    {
        std::fflush(m_file);
        return std::string(m_buffer ? m_buffer : "", m_size);
    }

private:
    char* m_buffer = nullptr;
    size_t m_size = 0;
    FILE* m_file;
};

bool HasControl(const std::string& text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const CommandLineSyntax& syntax = kSyntaxes[data[0] % std::size(kSyntaxes)];
    std::vector<std::string> arguments{"program"};
    std::string current;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 1)
        arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    {
        Capture out;
        Capture err;
        if (!out.File() || !err.File())
            return 0;
        const ParsedCommandLine line =
            ParseCommandLine(syntax, argc, argv.data(), out.File(), err.File());
        const std::string said = out.Text() + err.Text();
        if (HasControl(said))
            __builtin_trap();
        if (line.bEnd) {
            if (line.nExitCode != 0 && line.nExitCode != kCommandLineRefused)
                __builtin_trap();
            if ((line.nExitCode == 0) != err.Text().empty() || said.empty())
                __builtin_trap();
            return 0;
        }
        if (!said.empty() || (!line.operands.empty() && syntax.operand.empty()))
            __builtin_trap();
        // Every argument but a "--" that ends the switches is kept, in its order.
        size_t taken = line.switches.size() + line.operands.size();
        size_t ends = 0;
        for (int i = 1; i < argc; ++i)
            if (arguments[static_cast<size_t>(i)] == "--" && ends == 0)
                ++ends;
        if (taken + ends != arguments.size() - 1)
            __builtin_trap();
    }
    return 0;
}
