// Feeds arbitrary bytes to the generation 2.0 feed list reader and to the share folder reader,
// and checks what they promise whatever the NAS sends: every text field ends inside its field,
// no record claims more items than it holds, there are never more records than "RSS" elements or
// the record limit allows, titles are never repeated, and a rejected reply leaves nothing behind.
#include "TrevloServer/Xml/HttpSaveFolderReply.h"
#include "TrevloServer/Xml/RSSListXml.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Each record is over a megabyte: a small limit keeps every run fast while still reaching it.
constexpr size_t kRecordLimit = 4;

template <size_t N> bool Terminated(const char16_t (&field)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (field[i] == 0)
            return true;
    return false;
}

size_t CountOccurrences(const std::string& text, const char* part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void CheckFeedList(const std::string& body)
{
    // Every "RSS" element begins with "<RSS" however it is written.
    const size_t most = CountOccurrences(body.c_str(), "<RSS");
    static RSSListXml* const reply = [] {
        auto* r = new RSSListXml();
        r->SetRecordLimit(kRecordLimit);
        return r;
    }();
    const int ret = reply->Parse(body.c_str());
    const auto count = static_cast<size_t>(reply->GetCount());
    if ((ret != 1 && ret != -1) || (ret == -1 && (count != 0 || reply->Result != 0)) ||
        (ret == 1 && reply->Result != 1 && reply->Result != -1) ||
        (reply->Result != 1 && count != 0) || count > kRecordLimit || count > most ||
        !Terminated(reply->Errmsg))
        __builtin_trap();
    size_t items = 0;
    for (int i = 0; i < reply->GetCount(); ++i) {
        const tagRSSUser_Title& r = *reply->GetAt(i);
        if (r.nItemCount == 0 || r.nItemCount > kRSSMaxItems || !Terminated(r.User_Title) ||
            !Terminated(r.URL) || !Terminated(r.Keyword))
            __builtin_trap();
        for (uint32_t k = 0; k < r.nItemCount; ++k)
            if (!Terminated(r.Items[k].Title) || !Terminated(r.Items[k].Enclosure_URL))
                __builtin_trap();
        for (int j = 0; j < i; ++j)
            if (std::memcmp(reply->GetAt(j)->User_Title, r.User_Title, sizeof(r.User_Title)) == 0)
                __builtin_trap();
        items += r.nItemCount;
    }
    if (items > most)
        __builtin_trap();
}

void CheckSaveFolder(const std::string& body)
{
    HttpSaveFolderReply reply;
    const int ret = reply.Parse(body);
    if ((ret != 1 && ret != -1) || reply.Found() != (ret == 1) ||
        (ret == -1 && !reply.Folder().empty()) ||
        reply.Folder().length() > HttpSaveFolderReply::kMaxLineBytes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    CheckFeedList(body);
    CheckSaveFolder(body);
    return 0;
}
