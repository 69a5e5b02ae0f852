// The configuration read of generations 0.0 to 1.0 and of 2.0: a step of the poll cycle and
// the settings read of a client.
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Xml/ConfigurationXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <mutex>

int CNodeProtocolLegacy::QueryConfiguration(int* errCode, bool* stored)
{
    // Cleared first so that each early return reports nothing taken; it is set true once a parsed
    // reply has been judged under the lock, even when the NAS refused it.
    if (stored)
        *stored = false;
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryV1Configuration";
    request.cgi = "DL_Config_bt.cgi";
    request.query = "todo=get";
    std::string body;
    bool stopped = false;
    int result = m_requests.SendLegacyRequest(request, body, stopped);
    // A stop or an empty body returns the send's result as it is, with the cache untouched.
    if (result != NODE_RESULT_OK || stopped || body.empty())
        return result;
    ConfigurationXml reply;
    if (reply.ParseV1(body.c_str()) != 1)
        return result;
    int32_t code = 0;
    {
        // The head's verdict and the store into the configuration cache happen within one hold of
        // the node lock.
        const auto caches = m_state.Locked();
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, false, &code);
        if (result == NODE_RESULT_OK)
            caches.Configuration().TakeV1Block(reply);
        if (stored)
            *stored = true;
    }
    // HeadFailed's own return value is dropped here; the caller gets the head's verdict, and the
    // leave line is logged either way.
    if (result != NODE_RESULT_OK)
        m_requests.HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    m_requests.LogLine(request.opName + ": Leave...");
    return result;
}

int CNodeProtocolV20::QueryConfiguration(int* errCode, bool* stored)
{
    if (stored)
        *stored = false;
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryConfiguration";
    request.cgi = "GM_Config_bt.cgi";
    // Unlike the older generations' plain query, this one carries the version and the session id.
    request.query =
        CgiParams().Fixed("todo", "get").Fixed("ver", "2.0").SessionId(m_state.SessionId()).Join();
    ConfigurationXml reply;
    bool parsed = false;
    int result = m_requests.RunXmlRequest(request, reply, parsed);
    if (result != NODE_RESULT_OK || !parsed)
        return result;
    int32_t code = 0;
    {
        const auto caches = m_state.Locked();
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
        if (result == NODE_RESULT_OK) {
            caches.Configuration().TakeV2Blocks(reply);
            // The share folder follows the stored configuration only when the head is OK, under
            // the same lock.
            m_state.SetShareFolder(reply.V2BTDownloadFolder());
        }
        if (stored)
            *stored = true;
    }
    if (result != NODE_RESULT_OK)
        m_requests.HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    m_requests.LogLine(request.opName + ": Leave...");
    return result;
}
