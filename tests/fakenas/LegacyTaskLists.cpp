/*
 * Serves the two task-list programs of the test NAS from its LegacyTaskLists state and writes
 * their reply bodies. The 0.0-1.0 program checks Basic authorization and prints one of the three
 * row lists as quoted lines. The 2.0 program checks the session id, status and type, filters the
 * tasks of one kind by their flags, and writes each task's elements in stored order as XML. The
 * Task helpers find, set and number those elements, and the format functions are shared with the
 * other programs of the test NAS.
 */
#include "tests/fakenas/LegacyTaskLists.h"

namespace trevlo::fakenas {

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
                        "<Version>2.0</Version>\n";

FakeReply XmlReply(std::string body) { return FakeReply::Text(std::move(body), "text/xml"); }

FakeReply ServeQuotedList(FakeNas& nas, const RecordedRequest& request)
{
    LegacyTaskLists& state = nas.State<LegacyTaskLists>();
    // Authorization is only checked once basicToken is set; the header must then match "Basic "
    // plus the token exactly, case included.
    if (!state.basicToken.empty()) {
        const std::string* auth = request.Header("Authorization");
        if (!auth || *auth != "Basic " + state.basicToken)
            return FakeReply::Status(401, "<html>401 Unauthorized</html>");
    }
    const std::string status = request.Param("status");
    const std::vector<LegacyTaskLists::Row>* rows = nullptr;
    if (status == "run")
        rows = &state.run;
    else if (status == "pause")
        rows = &state.pause;
    else if (status == "finish")
        rows = &state.finish;
    // A list the NAS does not know is an empty one.
    if (!rows)
        return FakeReply::Text(std::string());
    return FakeReply::Text(FormatQuotedLines(*rows, state.lineEnd, state.dropLastLineEnd));
}

FakeReply ServeTaskListXml(FakeNas& nas, const RecordedRequest& request)
{
    LegacyTaskLists& state = nas.State<LegacyTaskLists>();
    if (!state.sessionId.empty() && request.Param("sid") != state.sessionId)
        return XmlReply(FormatFailureXml(903, "Session expired"));
    const std::string status = request.Param("status");
    const std::string type = request.Param("type");
    const bool bt = type == "bt";
    // Both type and status are checked before any task is read; an unknown one fails with the
    // configurable badRequestErrcode rather than giving an empty list.
    if ((!bt && type != "http_ftp") ||
        (status != "all" && status != "downloading" && status != "completed" &&
         status != "active" && status != "inactive"))
        return XmlReply(FormatFailureXml(state.badRequestErrcode, "Bad request"));

    std::vector<const LegacyTaskLists::Task*> chosen;
    for (const LegacyTaskLists::Task& task : state.tasks) {
        if (task.bitTorrent != bt)
            continue;
        // "active" and "inactive" split a kind's tasks by the active flag alone, so every task of
        // the kind appears in exactly one of the two. "downloading" and "completed" follow their
        // own flags, which may both be false.
        const bool in = status == "all" || (status == "downloading" && task.downloading) ||
                        (status == "completed" && task.completed) ||
                        (status == "active" && task.active) ||
                        (status == "inactive" && !task.active);
        if (in)
            chosen.push_back(&task);
    }
    return XmlReply(FormatTaskListXml(chosen));
}

} // namespace

const std::string* LegacyTaskLists::Task::Find(const std::string& name) const
{
    for (const auto& element : elements)
        if (element.first == name)
            return &element.second;
    return nullptr;
}

void LegacyTaskLists::Task::Set(const std::string& name, const std::string& text)
{
    // Only the first element of that name is replaced, the same one Find returns.
    for (auto& element : elements)
        if (element.first == name) {
            element.second = text;
            return;
        }
    elements.emplace_back(name, text);
}

int64_t LegacyTaskLists::Task::Id() const
{
    const std::string* text = Find("ID");
    // At most 18 digits, so the value cannot overflow int64_t. No sign is accepted: "42" gives 42,
    // while "-3", "4a" or an empty text give -1.
    if (!text || text->empty() || text->size() > 18)
        return -1;
    int64_t id = 0;
    for (char c : *text) {
        if (c < '0' || c > '9')
            return -1;
        id = id * 10 + (c - '0');
    }
    return id;
}

std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string FormatQuotedLines(const std::vector<LegacyTaskLists::Row>& rows,
                              const std::string& lineEnd, bool dropLastLineEnd)
{
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t f = 0; f < rows[i].size(); ++f) {
            if (f > 0)
                out += ',';
            out += '"';
            out += rows[i][f];
            out += '"';
        }
        // Example: rows {a,b} and {c} with "\n" give "a","b"\n"c"\n; with dropLastLineEnd the
        // final "\n" is left off. No rows give an empty body.
        if (!(dropLastLineEnd && i + 1 == rows.size()))
            out += lineEnd;
    }
    return out;
}

std::string FormatTaskListXml(const std::vector<const LegacyTaskLists::Task*>& tasks)
{
    std::string out = kXmlHead;
    out += "<Result>success</Result>\n<Errcode>0</Errcode>\n<Errmsg></Errmsg>\n<Task_List>\n";
    for (const LegacyTaskLists::Task* task : tasks) {
        out += "<Task>";
        for (const auto& [name, text] : task->elements)
            out += "<" + name + ">" + XmlEscape(text) + "</" + name + ">";
        out += "</Task>\n";
    }
    out += "</Task_List>\n</Gathermill>\n";
    return out;
}

std::string FormatFailureXml(int errcode, const std::string& errmsg)
{
    // Same head as a success reply, but with Result "failure" and no Task_List.
    return std::string(kXmlHead) + "<Result>failure</Result>\n<Errcode>" + std::to_string(errcode) +
           "</Errcode>\n<Errmsg>" + XmlEscape(errmsg) + "</Errmsg>\n</Gathermill>\n";
}

void InstallLegacyTaskLists(FakeNas& nas)
{
    FakeNas* owner = &nas;
    nas.Route("/cgi-bin/Pelnor/Get_DL_List.cgi",
              [owner](const RecordedRequest& request) { return ServeQuotedList(*owner, request); });
    nas.Route("/cgi-bin/Pelnor/GM_Get_List.cgi", [owner](const RecordedRequest& request) {
        return ServeTaskListXml(*owner, request);
    });
}

} // namespace trevlo::fakenas
