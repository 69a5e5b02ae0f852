#pragma once
// The base of the protocol 3.0 command objects. A command is made on the stack by the NAS
// operation that needs it, builds its request from its arguments and the session node's host,
// port and session id, sends it through the session node, and judges the JSON reply as it
// streams past. A command whose reply the caller reads is given a reader (ReadReplyInto) that
// takes the reply's values into records in that same pass: no document of a reply is built.
//
// Values reach the wire only through CgiParams (the rules are there). A value that fails its
// rule, or a session node of another generation, refuses the request: Execute then sends
// nothing, the result is NODE_RESULT_REQUEST_FAILED (6) and WasRefused() is true.
//
// Execute results (GetResult): 9 the NAS answered (Execute's bool tells whether it accepted),
// 5 HTTP 401 and the reply checks that say so, 8 the download service is disabled, 6 the request
// was refused before sending, 7 no session node or no transport, or a reply that could not be
// read as a JSON object (whatever the command would have made of it), 0 to 3 transport failures. An
// upload's exchange gives the session node's upload results instead (6 for its file and every
// transport failure), so only WasRefused() tells a refused request from a failed exchange.
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Transport/CgiParams.h"
#include "TrevloServer/Transport/ReplyParse.h"

#include <wx/string.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The request paths of the download service's CGI programs.
inline constexpr const char* kV30RequestCgi = "/cgi-bin/Pelnor/gmReq.cgi";
inline constexpr const char* kV30SearchCgi = "/cgi-bin/Pelnor/gmSearch.cgi";

class TrevloFunction {
public:
    // The session node is not owned and may be null (Execute then gives 7 and sends nothing).
    explicit TrevloFunction(CFunctionNodeBaseV30* node);
    virtual ~TrevloFunction();
    TrevloFunction(const TrevloFunction&) = delete;
    TrevloFunction& operator=(const TrevloFunction&) = delete;

    // The complete request (for an upload, its request line); false when a rule refuses it.
    virtual bool BuildRequest(std::string& request) = 0;
    // One request and reply, then the reply check. False when the request was refused, the
    // exchange failed (see GetResult) or the reply check refused the reply (GetResult 9, or 5 or
    // 8 where a check says so). A request whose session the NAS no longer knows (NAS error 903)
    // goes once more after the session node logged in again (CFunctionNodeBaseV30::RenewSession).
    bool Execute();
    // The reader that takes the reply's values as they stream past, in the pass that checks the
    // result (see json30::ReadReplyVerdict): it starts afresh at each reply's root, and what it
    // read counts only when Execute succeeds. Not owned; it must outlive the command's runs.
    void ReadReplyInto(json30::JsonEvents* reader) { m_reader = reader; }
    // Whether the request carries the session id; the login and the generation query do not.
    virtual bool SendsSession() const { return true; }
    // Judges a reply body (up to its first zero byte).
    virtual bool ParseReply(BodyPieces body) = 0;

    int GetResult() const { return m_nResult; }
    // Whether the last run refused its request before anything was sent.
    bool WasRefused() const { return m_bRefused; }
    CFunctionNodeBaseV30* GetNode() const { return m_pNode; }
    // What the last run's reply said of itself ("result", "errCode"), whether or not the NAS
    // reported success; all false and 0 when no reply was read as a JSON object.
    const json30::ReplyVerdict& Verdict() const { return m_verdict; }

    // The NAS error code of a request whose session the NAS does not know.
    static constexpr int kSessionRefused = 903;

protected:
    // Carries a built request to the NAS and gives the node result, with the reply body on 9:
    // one plain exchange unless the command sends something else.
    virtual int Exchange(std::string_view request, ReplyBody& body);

    // The request forms: a GET of the path with the query and the common header lines, with or
    // without "Connection: Keep-Alive" (the short forms end with one spare CR LF); a form POST to
    // the path; an upload's request line. Empty when the host cannot go into a header.
    enum class Tail { Short, KeepAlive };
    std::string FormatGet(const char* path, const CgiParams& query, Tail tail) const;
    std::string FormatPost(const char* path, const CgiParams& body) const;
    std::string FormatUploadLine(const char* path, const CgiParams& query) const;
    // Stores a formatted request; false (nothing stored) when the parameters were refused or
    // the request could not be formatted.
    static bool Finish(const CgiParams& params, std::string formatted, std::string& request);
    // The generation test of the builders that ask for it.
    bool IsV30() const { return m_pNode && m_pNode->GetVersion() == 30; }

    // The reply checks.
    // "result" equals "success"; the members of the root that `members` names are kept there.
    bool CheckResultReply(BodyPieces body, json30::RootMembers* members = nullptr);
    // The same; a refused reply's "errCode" 903 makes the result 5, 907 makes it 8.
    bool CheckResultWithCodes(BodyPieces body);
    // The same, with the members of the root that `members` names kept there.
    bool StreamResultWithCodes(BodyPieces body, json30::RootMembers* members);
    // False only when the body does not parse or "result" equals "failure".
    bool CheckSearchReply(BodyPieces body);

    int m_nResult = 0;
    bool m_bRefused = false;
    CFunctionNodeBaseV30* m_pNode;
    // What the reply's root said, when a check read it (m_hasVerdict): the reply is then not read
    // again for its code.
    json30::ReplyVerdict m_verdict;
    bool m_hasVerdict = false;
    json30::JsonEvents* m_reader = nullptr;

private:
    // One run of Execute; sessionRefused tells that the NAS refused the session.
    bool ExecuteOnce(bool& sessionRefused);
};

// The fixed sets of the protocol 3.0 request values shared by several commands.
namespace v30 {
inline constexpr const char* kTaskTypes[] = {"all", "bt", "http"};
inline constexpr const char* kTaskStatuses[] = {"all",    "downloading", "completed",
                                                "active", "inactive",    "paused"};
} // namespace v30
