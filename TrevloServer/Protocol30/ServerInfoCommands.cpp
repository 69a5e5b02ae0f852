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
    if (!m_pNode)
        return false;
    CgiParams q;
    q.Fixed("operation", "getServerName").SessionId(m_pNode->GetSessionId()).Fixed("ver", "3.0");
    q.Fixed("type", "all");
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

bool GetServerNameCommand::ParseReply(std::string_view body)
{
    json30::RootMembers members{"serverName"};
    if (!StreamResultWithCodes(body, &members))
        return false;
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

bool ParseShareNameListJson(const TrevloFunction& command, std::vector<wxString>& names)
{
    const Json::Value* list = TrevloFunction::Member(command.GetDocument(), "shareName");
    if (list && !list->isNull() && !list->isArray())
        return false;
    names.clear();
    if (!list || !list->isArray())
        return true;
    for (const Json::Value& element : *list) {
        // As many as the share folder reply carries.
        if (names.size() == kMaxShareFolders)
            break;
        std::string text;
        if (element.isString() || element.isNumeric() || element.isBool()) {
            try {
                text = element.asString();
            } catch (const std::exception&) {
                text.clear();
            }
        }
        names.push_back(Utf8ToCString(text));
    }
    return true;
}
