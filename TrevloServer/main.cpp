#include "Common/CommandLine.h"
#include "TrevloServer/Service/ServerApp.h"
#include "platform/Memory.h"

namespace {

// The debug switches are read again by the start-up, as the whole line; "/min" is what the client
// programs pass when they start the server, and changes nothing.
const CommandLineSyntax& ServerSyntax()
{
    static const CommandLineSyntax syntax{
        "TrevloServer",
        "Trevlo's background program: keeps the NAS list, polls every NAS and serves Trevlo and "
        "TrevloIEMenuExt on 127.0.0.1.",
        {{"/DEBUG", "also write the log to standard error", {}},
         {"/DEBUGLOG",
          "write the log to Trevlo_UserData/TrevloServer.log in the temporary folder",
          {}},
         {"/min", "start in the background (the default; the client programs pass it)", {}}},
        "",
        ""};
    return syntax;
}

} // namespace

int main(int argc, char** argv)
{
    const ParsedCommandLine line = ParseCommandLine(ServerSyntax(), argc, argv);
    if (line.bEnd)
        return line.nExitCode;
    // Ten NAS workers each make and free tens of megabytes every poll.
    trevlo::ShareHeapAmongThreads();
    CTrevloServerApp app;
    return app.Run(argc, argv);
}
