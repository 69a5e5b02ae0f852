#pragma once
// The protocol 3.0 session node of one NAS: the endpoint of CFunctionNodeBase plus the session id
// that the 3.0 login returns and every 3.0 request sends. The login on the node's worker thread
// writes the id, a failing operation on any thread empties it, and request builders on any thread
// read it, so it is kept under a lock and handed out as a copy.
#include "TrevloServer/Protocol30/FunctionNodeBase.h"

#include <json/value.h>

#include <mutex>
#include <string>
#include <string_view>

class CFunctionNodeBaseV30 : public CFunctionNodeBase {
public:
    // The longest session id kept.
    static constexpr size_t kMaxSessionIdBytes = 127;

    explicit CFunctionNodeBaseV30(INasTransportOwner& owner);

    int GetVersion() const override { return 30; }
    wxString GetVersionString() const override { return wxS("3.0"); }

    // True when CheckV30Result accepts the body and its "errorValue" (integer, missing: 0) is 0;
    // then "authSid" becomes the session id.
    bool ReadLoginReply(std::string_view body) override;
    // True when CheckV30Result accepts the body; nothing is kept.
    bool ReadShareList(std::string_view body) override;
    bool ReadSchedule(std::string_view body) override;
    bool CheckResult(std::string_view body) override;

    std::string GetSessionId() const;
    // Keeps a session id of at most kMaxSessionIdBytes printable ASCII characters; anything else
    // empties the id and gives false (the next poll cycle then logs in again).
    bool SetSessionId(std::string_view sessionId);
    void ClearSessionId();

private:
    mutable std::mutex m_sessionMutex;
    std::string m_sessionId;
};

// Parses a protocol 3.0 reply body (up to its first zero byte) and accepts it when it is a JSON
// object whose member "result", read as text, is exactly "success". The parsed document goes to
// *document when it is not null and the body is accepted.
bool CheckV30Result(std::string_view body, Json::Value* document = nullptr);
