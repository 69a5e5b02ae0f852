#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"

#include "TrevloServer/Protocol30/JsonValueRules.h"
#include "TrevloServer/Records/NodeResult.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// A member read as text: strings as they are, numbers and booleans in their text form, anything
// else (missing, null, object, array) as the default.
std::string JsonText(const Json::Value& object, const char* name, const std::string& fallback)
{
    if (!object.isObject())
        return fallback;
    const Json::Value* v = object.find(name, name + std::char_traits<char>::length(name));
    if (!v || v->isNull() || v->isObject() || v->isArray())
        return fallback;
    return v->asString();
}

// A member read as an integer: integral numbers in range, a text of decimal digits, else the
// default.
int JsonInt(const Json::Value& object, const char* name, int fallback)
{
    if (!object.isObject())
        return fallback;
    const Json::Value* v = object.find(name, name + std::char_traits<char>::length(name));
    if (!v)
        return fallback;
    if (v->isInt())
        return v->asInt();
    if (v->isBool())
        return v->asBool() ? 1 : 0;
    if (v->isString()) {
        const std::string text = v->asString();
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && end && *end == '\0' && errno == 0 && value >= INT_MIN &&
            value <= INT_MAX)
            return static_cast<int>(value);
    }
    return fallback;
}

} // namespace

bool CheckV30Result(std::string_view body, Json::Value* document)
{
    Json::Value root;
    if (!json30::ParseJsonReply(body, root) || !root.isObject() ||
        JsonText(root, "result", std::string()) != "success")
        return false;
    if (document)
        *document = std::move(root);
    return true;
}

CFunctionNodeBaseV30::CFunctionNodeBaseV30(INasTransportOwner& owner, LoginFn login)
    : CFunctionNodeBase(owner), m_login(std::move(login))
{
}

bool CFunctionNodeBaseV30::ReadLoginReply(std::string_view body)
{
    Json::Value document;
    if (!CheckV30Result(body, &document))
        return false;
    if (JsonInt(document, "errorValue", 0) != 0)
        return false;
    return AcceptLoginSession(JsonText(document, "authSid", std::string()));
}

bool CFunctionNodeBaseV30::ReadShareList(std::string_view body) { return CheckV30Result(body); }

bool CFunctionNodeBaseV30::ReadSchedule(std::string_view body) { return CheckV30Result(body); }

bool CFunctionNodeBaseV30::CheckResult(std::string_view body) { return CheckV30Result(body); }

std::string CFunctionNodeBaseV30::GetSessionId() const
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_sessionId;
}

bool CFunctionNodeBaseV30::SetSessionId(std::string_view sessionId)
{
    bool ok = sessionId.size() <= kMaxSessionIdBytes;
    for (size_t i = 0; ok && i < sessionId.size(); ++i)
        ok = sessionId[i] > 0x20 && sessionId[i] < 0x7F;
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    m_sessionId = ok ? std::string(sessionId) : std::string();
    return ok;
}

bool CFunctionNodeBaseV30::AcceptLoginSession(std::string_view sessionId)
{
    if (!SetSessionId(sessionId))
        return false;
    m_bLoggedIn = true;
    return true;
}

void CFunctionNodeBaseV30::ClearSessionId()
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    m_sessionId.clear();
}

int CFunctionNodeBaseV30::RenewSession(const std::string& stale)
{
    if (!m_login || !m_bLoggedIn)
        return NODE_RESULT_AUTH_FAILED;
    int login = NODE_RESULT_AUTH_FAILED;
    const bool renewed = m_renewal.Renew(
        stale, [this] { return GetSessionId(); },
        [&] {
            login = m_login(*this);
            return login == NODE_RESULT_OK;
        });
    return renewed ? NODE_RESULT_OK : login;
}
