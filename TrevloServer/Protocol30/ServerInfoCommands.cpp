/*
 * Builds the three server-information requests and reads their replies. The version query sends no
 * session and is built for any node. The server-name query needs a node for its session id, and
 * the folder list needs IsV30(). The server-name reply is read here through StreamResultWithCodes
 * into a one-name member list. The folder names are read by ShareNamesReader, a ListReader that
 * sizes the vector through Resize and fills each slot through Store.
 */
#include "TrevloServer/Protocol30/ServerInfoCommands.h"

#include "Common/IpcReplyShape.h"
#include "TrevloServer/Transport/UrlCodec.h"

bool GetGMVerCommand::BuildRequest(std::string& request)
{
    CgiParams q;
    q.Fixed("operation", "getgmver").Fixed("ver", "3.0");
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

bool GetServerNameCommand::BuildRequest(std::string& request)
{
    // Without a node there is no session id, so the request is not built.
    if (!m_pNode)
        return false;
    CgiParams q;
    q.Fixed("operation", "getServerName").SessionId(m_pNode->GetSessionId()).Fixed("ver", "3.0");
    q.Fixed("type", "all");
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

bool GetServerNameCommand::ParseReply(BodyPieces body)
{
    json30::RootMembers members{"serverName"};
    if (!StreamResultWithCodes(body, &members))
        return false;
    // The name is replaced only after the result check passes, so a failed run keeps the previous
    // name.
    m_serverName = Utf8ToCString(json30::ReplyText(members.Get("serverName")));
    return true;
}

bool GetFolderListCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q;
    q.Fixed("operation", "getFolderList").SessionId(m_pNode->GetSessionId()).Fixed("ver", "3.0");
    q.Fixed("type", "all");
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

ShareNamesReader::ShareNamesReader(std::vector<wxString>& names, const std::atomic<bool>& stopFlag)
    : ListReader({"shareName"}, {}, kMaxShareFolders, stopFlag), m_names(names)
{
}

bool ShareNamesReader::Resize(int count)
{
    // Resizing drops names past the new count and adds empty ones up to it.
    m_names.resize(static_cast<size_t>(count));
    return true;
}

int ShareNamesReader::Records() const { return static_cast<int>(m_names.size()); }

void ShareNamesReader::Store(int index, const json30::Scalar& element, const json30::RootMembers&)
{
    using Kind = json30::Scalar::Kind;
    // Texts, numbers and booleans yield their text; objects, arrays and null yield an empty name.
    const bool named =
        element.kind != Kind::Object && element.kind != Kind::Array && element.kind != Kind::Null;
    m_names[static_cast<size_t>(index)] =
        named ? Utf8ToCString(json30::ReplyText(element)) : wxString();
}
