// Runs one node operation against a NAS and prints the node result, the node's state and the
// node's log lines. The password comes from the environment (TREVLO_PASSWORD), never from the
// command line, where other users could read it.
//
//   trevlo_node_probe --host HOST --port PORT [--https] [--user USER] [--version V] OPERATION
//   OPERATION: connect | version | name | config
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Transport/NasHost.h"
#include "platform/Socket.h"

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The log callback. Its context pointer is ignored, and each node log line goes to standard output
// after "log: ".
void PrintLine(void*, const wxString& line) { std::printf("log: %s\n", line.utf8_str().data()); }

int Usage()
{
    std::fprintf(stderr, "usage: trevlo_node_probe --host HOST --port PORT [--https] [--user USER] "
                         "[--version 0.0|0.5|1.0|2.0] connect|version|name|config\n"
                         "The password is read from TREVLO_PASSWORD.\n");
    // Exit code 2 sets a usage error apart from 1, a node result other than NODE_RESULT_OK.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    trevlo::IgnoreSigpipe();
    // The user defaults to "admin". An empty version means "1.0" for every operation but connect.
    std::string host, user = "admin", version, op;
    int port = 0;
    bool https = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and moves i past it. At the end of argv it yields an empty
        // string, so a trailing "--port" leaves port 0 and ends in Usage.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        // Only the first argument not starting with '-' becomes the operation; a second one, or an
        // unknown option, ends in Usage.
        if (a == "--host")
            host = next();
        else if (a == "--port")
            port = std::atoi(next().c_str());
        else if (a == "--https")
            https = true;
        else if (a == "--user")
            user = next();
        else if (a == "--version")
            version = next();
        else if (op.empty() && a[0] != '-')
            op = a;
        else
            return Usage();
    }
    // An operation name is checked only later, in the else branch, so "connect" needs no further
    // check.
    if (!IsValidNasHost(host) || port <= 0 || port > 65535 || op.empty())
        return Usage();
    const char* pw = std::getenv("TREVLO_PASSWORD");
    // Without TREVLO_PASSWORD the password is empty, and the operation still runs.
    wxString password = pw ? wxString::FromUTF8(pw) : wxString();

    CSvrNodeBase node;
    node.SetLogCallback(&PrintLine, &node);
    int result;
    // connect hands the connection details to ConnectServer. The other operations set them, the
    // wire host, version and auth token by hand, and then make one query.
    if (op == "connect") {
        result = node.ConnectServer(wxString::FromUTF8(host), wxString::FromUTF8(user), port,
                                    password, https ? 1 : 0);
    } else {
        node.SetConnectionInfo(wxString::FromUTF8(host), wxString::FromUTF8(user), password, port,
                               https ? 1 : 0);
        node.State().SetWireHost(host);
        node.SetVersion(wxString::FromUTF8(version.empty() ? "1.0" : version));
        // The argument is true for every version except "2.0", including the empty one that became
        // "1.0" above.
        node.State().BuildAuthToken(version != "2.0");
        int err = 0;
        if (op == "version")
            result = node.QueryGathermillVersion(&err);
        else if (op == "name")
            result = version == "2.0" ? node.V20().QueryServerName(&err)
                                      : node.Legacy().QueryServerName(&err);
        else if (op == "config")
            result = version == "2.0" ? node.V20().QueryConfiguration(&err)
                                      : node.Legacy().QueryConfiguration(&err);
        else
            return Usage();
        // The NAS error code is printed only when the query set one.
        if (err)
            std::printf("nas error code: %d\n", err);
    }
    // The state and names are printed for a failed result too, so a failing probe still shows how
    // far the node got.
    std::printf("node result: %d\nstate: %d\ngeneration: %s\nname: %s\nshare folder: %s\n", result,
                node.GetState(), node.GetVersion().utf8_str().data(),
                node.GetServerName().utf8_str().data(),
                node.State().GetShareFolder().utf8_str().data());
    // The exit code is 0 only for NODE_RESULT_OK.
    return result == NODE_RESULT_OK ? 0 : 1;
}
