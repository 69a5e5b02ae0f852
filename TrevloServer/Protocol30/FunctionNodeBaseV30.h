#pragma once
// The protocol 3.0 session node of one NAS: the endpoint of CFunctionNodeBase plus the session id
// that the 3.0 login returns and every 3.0 request sends. The login on the node's worker thread
// writes the id, a failing operation on any thread empties it, and request builders on any thread
// read it, so it is kept under a lock and handed out as a copy.
#include "TrevloServer/Protocol30/FunctionNodeBase.h"
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Transport/SessionRenewal.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class CFunctionNodeBaseV30 : public CFunctionNodeBase {
public:
    // The longest session id kept.
    static constexpr size_t kMaxSessionIdBytes = 127;

    // A new login of this session node with the credentials the owner holds, as a node result:
    // 9 when it gave a session, 5 when the NAS refused, any other when the NAS could not answer.
    using LoginFn = std::function<int(CFunctionNodeBaseV30&)>;
    // Without a login function a session refused is never renewed.
    explicit CFunctionNodeBaseV30(INasTransportOwner& owner, LoginFn login = {});

    int GetVersion() const override { return 30; }
    wxString GetVersionString() const override { return wxS("3.0"); }

    // True when CheckV30Result accepts the body and its "errorValue" (integer, missing: 0) is 0;
    // then "authSid" becomes the session id.
    bool ReadLoginReply(std::string_view body) override;
    // True when CheckV30Result accepts the body; nothing is kept.
    bool ReadShareList(std::string_view body) override;
    bool ReadSchedule(std::string_view body) override;
    bool CheckResult(BodyPieces body) override;

    std::string GetSessionId() const;
    // Keeps a session id of at most kMaxSessionIdBytes printable ASCII characters; anything else
    // empties the id and gives false (the next poll cycle then logs in again).
    bool SetSessionId(std::string_view sessionId);
    // The same for the session a login gave: from then on a refused session is renewed.
    bool AcceptLoginSession(std::string_view sessionId);
    void ClearSessionId();
    // A request that went out with the session `stale` was refused as not logged in (a NAS that
    // restarted forgets its sessions): logs in again, unless another request did meanwhile; one
    // login at a time. Only after a login of its own gave a session: the credentials are then
    // known to be the NAS's. 9 when a session other than `stale` is held now; 5 when the refusal
    // stands (no login to make, or the NAS refused it); any other result is the new login's,
    // which the NAS could not answer.
    int RenewSession(const std::string& stale);

private:
    const LoginFn m_login;
    std::atomic<bool> m_bLoggedIn{false};
    SessionRenewal m_renewal;
    mutable std::mutex m_sessionMutex;
    std::string m_sessionId;
};

// Reads a protocol 3.0 reply body (up to its first zero byte) as it streams past and accepts it
// when it is a JSON object whose member "result" is the text "success". The members of the root
// that `members` names are kept there.
bool CheckV30Result(BodyPieces body, json30::RootMembers* members = nullptr);
