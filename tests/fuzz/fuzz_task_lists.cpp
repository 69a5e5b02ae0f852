// Feeds arbitrary bytes to the task list readers of generations 0.0 to 2.0 and checks what they
// promise whatever the NAS sends: every text field ends inside its field, no reader makes more
// tasks than the reply has lines or "Task" elements, and positions count up in reply order. The
// BitTorrent list's one-pass reading of a task stores what reading each field by its name does.
#include "TrevloServer/Node/DLListParser.h"
#include "TrevloServer/Xml/BTTaskListXml.h"
#include "TrevloServer/Xml/HttpTaskListXml.h"
#include "tests/node/ByNameBTTaskListXml.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

template <size_t N> bool Terminated(const char16_t (&field)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (field[i] == 0)
            return true;
    return false;
}

// Lines that hold anything but blanks, carriage returns and tabs, up to the first zero byte.
size_t CountTaskLines(const std::string& body)
{
    const std::string text(body.c_str());
    size_t count = 0;
    bool content = false;
    for (char c : text) {
        if (c == '\n') {
            count += content;
            content = false;
        } else if (c != ' ' && c != '\r' && c != '\t') {
            content = true;
        }
    }
    return count + content;
}

size_t CountOccurrences(const std::string& text, const char* part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void CheckQuotedLists(const std::string& body, const char* version)
{
    const std::u16string text = DLListParser::TextFromBody(body);
    const size_t lines = CountTaskLines(body);
    DLListParser parser(version);
    parser.Parse(text, DLListParser::LIST_RUN);
    parser.Parse(text, DLListParser::LIST_PAUSE);
    parser.Parse(text, DLListParser::LIST_FINISH);
    for (int kind = 0; kind < 3; ++kind)
        if (static_cast<size_t>(parser.GetCount(kind)) > lines)
            __builtin_trap();
    for (int i = 0; i < parser.GetRunCount(); ++i) {
        const tagTaskInfo_Run& r = *parser.GetRun(i);
        if (!Terminated(r.szName) || !Terminated(r.szStatus) || !Terminated(r.szSize) ||
            !Terminated(r.szProgress) || !Terminated(r.szDownloadRate) ||
            !Terminated(r.szUploadRate) || !Terminated(r.szSeedPeer) || !Terminated(r.szTimeLeft) ||
            !Terminated(r.szShareRate) || !Terminated(r.szDht))
            __builtin_trap();
        if (i > 0 && r.nId <= parser.GetRun(i - 1)->nId)
            __builtin_trap();
    }
    for (int i = 0; i < parser.GetPauseCount(); ++i) {
        const tagTaskInfo_Pause& r = *parser.GetPause(i);
        if (!Terminated(r.szName) || !Terminated(r.szSize) || !Terminated(r.szProgress) ||
            !Terminated(r.szDownloadTotal) || !Terminated(r.szUploadTotal) ||
            !Terminated(r.szShareTime) || !Terminated(r.szStartTime) || !Terminated(r.szDht))
            __builtin_trap();
        if (i > 0 && r.nId <= parser.GetPause(i - 1)->nId)
            __builtin_trap();
    }
    for (int i = 0; i < parser.GetFinishCount(); ++i) {
        const tagTaskInfo_Finish& r = *parser.GetFinish(i);
        if (!Terminated(r.szName) || !Terminated(r.szSize) || !Terminated(r.szFinishTime) ||
            !Terminated(r.szDownloadTotal) || !Terminated(r.szUploadTotal) ||
            !Terminated(r.szShareTime) || !Terminated(r.szStartTime))
            __builtin_trap();
        if (i > 0 && r.nId <= parser.GetFinish(i - 1)->nId)
            __builtin_trap();
    }
}

void CheckXmlLists(const std::string& body)
{
    // A "Task" element begins with "<Task" however it is written, so there are never more
    // records than that.
    const size_t most = CountOccurrences(body.c_str(), "<Task");

    HttpTaskListXml http;
    const int httpRet = http.Parse(body.c_str());
    if ((httpRet != 1 && httpRet != -1) || (httpRet == -1 && http.GetCount() != 0) ||
        static_cast<size_t>(http.GetCount()) > most || !Terminated(http.Errmsg))
        __builtin_trap();
    for (int i = 0; i < http.GetCount(); ++i) {
        const tagHttpTaskInfo& r = *http.GetAt(i);
        if (!Terminated(r.Name) || !Terminated(r.Start_Time) || !Terminated(r.Finish_Time) ||
            !Terminated(r.Time_Left) || !Terminated(r.Move_Folder) || r.Is_Paused > 1)
            __builtin_trap();
    }

    BTTaskListXml bt;
    const int btRet = bt.Parse(body.c_str());
    if (btRet != httpRet || bt.GetCount() != http.GetCount() || bt.Result != http.Result ||
        !Terminated(bt.Errmsg))
        __builtin_trap();
    for (int i = 0; i < bt.GetCount(); ++i) {
        const tagBTTaskInfo& r = *bt.GetAt(i);
        if (r.nIndex != static_cast<uint32_t>(i) || !Terminated(r.Name) ||
            !Terminated(r.Current_Tracker) || !Terminated(r.Start_Time) ||
            !Terminated(r.Finish_Time) || !Terminated(r.Time_Left) || r.Is_Paused > 1 ||
            r.Rating != r.Rating)
            __builtin_trap();
    }

    ByNameBTTaskListXml byName;
    if (byName.Parse(body.c_str()) != btRet || byName.GetCount() != bt.GetCount())
        __builtin_trap();
    for (int i = 0; i < bt.GetCount(); ++i)
        if (std::memcmp(bt.GetAt(i), byName.GetAt(i), sizeof(tagBTTaskInfo)) != 0)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    // The first byte picks the generation, so the field sets of all of them are reached.
    static const char* const kVersions[] = {"0.0", "0.5", "1.0", "2.0"};
    CheckQuotedLists(body, kVersions[size ? data[0] % 4 : 0]);
    CheckXmlLists(body);
    return 0;
}
