// The default share folder of generations 0.0 to 1.0, read in the poll cycle: new tasks land in
// it unless the user picks another folder.
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Xml/HttpSaveFolderReply.h"

#include <mutex>

namespace {
// What the folder is taken to be when the NAS does not name one.
const char kDefaultShareFolder[] = "Pelnor";
} // namespace

int CNodeProtocolLegacy::QueryHttpSaveFolder()
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryHttpSaveFolder";
    request.cgi = "cfg.cgi";
    request.query = "type=getdefshare";
    request.auth = LegacyRequest::Auth::Basic;
    std::string body;
    bool stopped = false;
    const int result = m_requests.SendLegacyRequest(request, body, stopped);
    if (result != NODE_RESULT_OK)
        return result;

    // A reply cut short by a stop names no folder, like a reply that breaks off.
    HttpSaveFolderReply reply;
    const bool found = !stopped && reply.Parse(body) == 1;
    const wxString folder = found ? reply.Folder() : wxString(kDefaultShareFolder);
    m_state.SetShareFolder(folder);
    m_requests.LogLine(request.opName + ": Leave, Http save folder=" + folder + "...");
    if (!found) {
        m_requests.LogLine(request.opName + ": Can't find folder");
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}
