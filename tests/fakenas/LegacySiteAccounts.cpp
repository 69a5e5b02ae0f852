/*
 * Serves the download-site account program of the test NAS from its LegacySiteAccounts state. Each
 * request first passes the session check and the forced error code. "get_all" then lists the
 * accounts in vector order. "add", "update" and "delete" check the id and every value before they
 * touch the vector, so a refused change leaves the state as it was. Ids come from nextId, which
 * Serve only ever increments, so a deleted account's id is not handed out again by this code.
 */
#include "tests/fakenas/LegacySiteAccounts.h"

#include "tests/fakenas/LegacyTaskLists.h"

#include <algorithm>

namespace trevlo::fakenas {

namespace {

FakeReply XmlReply(std::string body) { return FakeReply::Text(std::move(body), "text/xml"); }

std::string Head()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n<Version>2.0</Version>\n"
           "<Result>success</Result>\n<Errcode>0</Errcode>\n<Errmsg></Errmsg>\n";
}

FakeReply Failed(int errcode, const char* text)
{
    return XmlReply(FormatFailureXml(errcode, text));
}

// Accepts an optional minus sign and one to nine digits, which keeps std::stoi within int range.
// "-12" gives -12, while "", "-", "1e3" and the ten-digit "1234567890" fail and leave value
// untouched.
bool IntParam(const RecordedRequest& r, const char* name, int& value)
{
    const std::string text = r.Param(name);
    const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() <= first || text.size() > first + 9 ||
        text.find_first_not_of("0123456789", first) != std::string::npos)
        return false;
    value = std::stoi(text);
    return true;
}

std::string AccountXml(const LegacySiteAccounts::Account& a)
{
    return "<Account><ID>" + std::to_string(a.id) + "</ID><Host>" + XmlEscape(a.host) +
           "</Host><Enable>" + (a.enable ? "TRUE" : "FALSE") + "</Enable><User>" +
           XmlEscape(a.user) + "</User><Pass>" + XmlEscape(a.pass) + "</Pass></Account>\n";
}

FakeReply Serve(LegacySiteAccounts& state, const RecordedRequest& r)
{
    // An empty sessionId turns the check off; once one is set, a missing sid fails just like a
    // wrong one.
    if (!state.sessionId.empty() && r.Param("sid") != state.sessionId)
        return Failed(903, "Session expired");
    if (state.forcedErrcode != 0)
        return Failed(state.forcedErrcode, "Operation failed");
    const std::string todo = r.Param("todo");
    if (todo == "get_all") {
        std::string out = Head() + "<Account_List>\n";
        for (const auto& a : state.accounts)
            out += AccountXml(a);
        return XmlReply(out + "</Account_List>\n</Gathermill>\n");
    }
    if (todo != "add" && todo != "update" && todo != "delete")
        return Failed(1, "Unknown request");
    int id = 0;
    auto it = state.accounts.end();
    // Update and delete must name an existing account; add ignores any id and takes nextId below.
    if (todo != "add") {
        if (!IntParam(r, "id", id))
            return Failed(2, "Invalid parameter");
        it = std::find_if(state.accounts.begin(), state.accounts.end(),
                          [id](const LegacySiteAccounts::Account& a) { return a.id == id; });
        if (it == state.accounts.end())
            return Failed(4, "No such account");
    }
    if (todo == "delete") {
        state.accounts.erase(it);
        return XmlReply(Head() + "</Gathermill>\n");
    }
    LegacySiteAccounts::Account account;
    int enable = 0;
    // The host must be non-empty, but user and pass only need to be present, so an empty user or
    // password is stored as given.
    if (r.Param("host").empty() || !r.HasParam("user") || !r.HasParam("pass") ||
        !IntParam(r, "enable", enable))
        return Failed(2, "Invalid parameter");
    // Update keeps the account's id. Add consumes nextId only after every value passed, so a
    // refused add uses up no id.
    account.id = todo == "add" ? state.nextId++ : id;
    account.host = r.Param("host");
    account.user = r.Param("user");
    account.pass = r.Param("pass");
    account.enable = enable != 0;
    if (todo == "add")
        state.accounts.push_back(account);
    else
        *it = account;
    return XmlReply(Head() + "</Gathermill>\n");
}

} // namespace

void InstallLegacySiteAccounts(FakeNas& nas)
{
    // The handler looks the state up through the NAS on each request, so a test may change
    // accounts or sessionId after installing.
    FakeNas* owner = &nas;
    nas.Route("/cgi-bin/Pelnor/GM_Account_Option.cgi", [owner](const RecordedRequest& r) {
        return Serve(owner->State<LegacySiteAccounts>(), r);
    });
}

} // namespace trevlo::fakenas
