#pragma once
// The protocol 3.0 login: it writes the session id that every later request of the session node
// sends, or empties it when the account is not an administrator.
#include "TrevloServer/Protocol30/TrevloFunction.h"

class LoginCommand : public TrevloFunction {
public:
    // The password in its encoded form (CNodeState::EncodeLoginPassword): percent-encoded
    // Base64, which is sent as it is; a token that is not well formed refuses the request.
    LoginCommand(CFunctionNodeBaseV30* node, const wxString& user, const wxString& encodedPassword)
        : TrevloFunction(node), m_user(user), m_password(encodedPassword)
    {
    }
    bool BuildRequest(std::string& request) override;
    // Refused by the result check or a non-zero "errorValue": false, result 9. Not an
    // administrator ("isAdmin" 0): the session id emptied, false, result 5. Otherwise "authSid"
    // becomes the session id (false when it cannot be kept).
    bool ParseReply(BodyPieces body) override;
    bool SendsSession() const override { return false; }
    // Execute, and what the login's end says of the NAS: 9 it gave a session; 5 it refused (a
    // reply that says no, HTTP 401, an account that is no administrator); any other result the
    // NAS could not answer (no connection, an HTTP error, a reply that cannot be read).
    int Run();
    int IsAdmin() const { return m_nIsAdmin; }

private:
    wxString m_user;
    wxString m_password;
    int m_nIsAdmin = 0;
};
