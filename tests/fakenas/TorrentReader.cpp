/*
 * Parses bencoded torrent metadata into a name and a file list, sizes the contents in KB, and
 * derives a display name from a magnet link or a plain link. Decoder walks the bytes once and
 * builds a tree of Value nodes recursively. ReadTorrent then checks the shape of the info
 * dictionary and rejects anything it does not expect.
 */
#include "tests/fakenas/TorrentReader.h"

#include "tests/fakenas/FakeNas.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace trevlo::fakenas {

namespace {

// A bencoded value: a text, an integer, a list or a dictionary.
struct Value {
    enum class Kind { Text, Int, List, Dict } kind = Kind::Text;
    std::string text;
    int64_t number = 0;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // Returns null when the key is missing or holds another kind, so a caller tests presence and
    // shape in one step.
    const Value* Member(const std::string& key, Kind wanted) const
    {
        const auto it = members.find(key);
        return it != members.end() && it->second.kind == wanted ? &it->second : nullptr;
    }
};

class Decoder {
public:
    // Keeps a reference to the bytes, which must outlive the decoder.
    explicit Decoder(const std::string& bytes) : m_Bytes(bytes) {}

    std::optional<Value> Whole()
    {
        std::optional<Value> v = Next(0);
        // Any bytes left after the first value make the whole parse fail.
        return v && m_Pos == m_Bytes.size() ? v : std::nullopt;
    }

private:
    static constexpr int kMaxDepth = 64;

    std::optional<Value> Next(int depth)
    {
        // Nesting deeper than 64 levels fails instead of recursing further.
        if (m_Pos >= m_Bytes.size() || depth > kMaxDepth)
            return std::nullopt;
        const char c = m_Bytes[m_Pos];
        Value v;
        if (c == 'i') {
            ++m_Pos;
            v.kind = Value::Kind::Int;
            if (!Number('e', v.number))
                return std::nullopt;
            return v;
        }
        if (c == 'l' || c == 'd') {
            ++m_Pos;
            v.kind = c == 'l' ? Value::Kind::List : Value::Kind::Dict;
            while (m_Pos < m_Bytes.size() && m_Bytes[m_Pos] != 'e') {
                std::string key;
                // In a dictionary each item follows a text key; if a key repeats, its last value
                // is kept.
                if (v.kind == Value::Kind::Dict && !Text(key))
                    return std::nullopt;
                std::optional<Value> item = Next(depth + 1);
                if (!item)
                    return std::nullopt;
                if (v.kind == Value::Kind::List)
                    v.items.push_back(std::move(*item));
                else
                    v.members[key] = std::move(*item);
            }
            // Input that ends before the closing 'e' fails.
            if (m_Pos >= m_Bytes.size())
                return std::nullopt;
            ++m_Pos;
            return v;
        }
        // Anything not starting with 'i', 'l' or 'd' is read as a length-prefixed text, so a stray
        // byte fails inside Number.
        if (!Text(v.text))
            return std::nullopt;
        return v;
    }

    bool Number(char end, int64_t& out)
    {
        const size_t stop = m_Bytes.find(end, m_Pos);
        // Empty digits or more than 19 characters fail, and an out-of-range value makes stoll
        // throw, which also fails. Every character must be used, so "i12ae" fails while "i-3e"
        // gives -3.
        if (stop == std::string::npos || stop == m_Pos || stop - m_Pos > 19)
            return false;
        const std::string digits = m_Bytes.substr(m_Pos, stop - m_Pos);
        size_t used = 0;
        try {
            out = std::stoll(digits, &used);
        } catch (...) {
            return false;
        }
        if (used != digits.size())
            return false;
        m_Pos = stop + 1;
        return true;
    }

    bool Text(std::string& out)
    {
        int64_t length = 0;
        // Example: "4:spam" reads length 4, then checks that 4 bytes remain before copying them; a
        // negative length fails.
        if (!Number(':', length) || length < 0 ||
            static_cast<uint64_t>(length) > m_Bytes.size() - m_Pos)
            return false;
        out = m_Bytes.substr(m_Pos, static_cast<size_t>(length));
        m_Pos += static_cast<size_t>(length);
        return true;
    }

    const std::string& m_Bytes;
    size_t m_Pos = 0;
};

} // namespace

std::optional<TorrentContents> ReadTorrent(const std::string& bytes)
{
    using K = Value::Kind;
    const std::optional<Value> root = Decoder(bytes).Whole();
    // Each step is null when the one before failed or had the wrong kind, so a single check covers
    // a bad root, a missing info dictionary and a missing name.
    const Value* info = root && root->kind == K::Dict ? root->Member("info", K::Dict) : nullptr;
    const Value* name = info ? info->Member("name", K::Text) : nullptr;
    if (!name || name->text.empty())
        return std::nullopt;
    TorrentContents contents;
    contents.name = name->text;
    auto lengthOf = [](const Value& holder, int64_t& out) {
        const Value* length = holder.Member("length", K::Int);
        if (!length || length->number < 0)
            return false;
        out = length->number;
        return true;
    };
    // A files list marks a multi-file torrent, and each path list is joined under the name: name
    // "album" with path ["cd1","a.mp3"] gives "album/cd1/a.mp3". Without one, info's own length
    // describes a single file named after the torrent.
    if (const Value* files = info->Member("files", K::List)) {
        for (const Value& file : files->items) {
            const Value* path = file.kind == K::Dict ? file.Member("path", K::List) : nullptr;
            TorrentFile f;
            // A malformed entry, an empty path or a negative length rejects the whole torrent.
            if (!path || path->items.empty() || !lengthOf(file, f.length))
                return std::nullopt;
            f.path = contents.name;
            for (const Value& piece : path->items) {
                if (piece.kind != K::Text)
                    return std::nullopt;
                f.path += "/" + piece.text;
            }
            contents.files.push_back(std::move(f));
        }
    } else {
        TorrentFile f{contents.name, 0};
        if (!lengthOf(*info, f.length))
            return std::nullopt;
        contents.files.push_back(std::move(f));
    }
    // An empty files list is refused as well.
    if (contents.files.empty())
        return std::nullopt;
    return contents;
}

int64_t SizeInKB(const TorrentContents& torrent)
{
    // Each length is below 2^63 and counted in KB as it is added, so the sum cannot overflow
    // before it reaches the largest number, where it stays.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t kb = 0;
    int64_t rest = 0; // bytes short of a whole KB
    for (const TorrentFile& f : torrent.files) {
        const int64_t whole = f.length / 1024;
        rest += f.length % 1024;
        kb = whole > kMax - kb ? kMax : kb + whole;
    }
    // Remainders are summed over all files and rounded up once. Example: lengths 1500 and 600 give
    // 1 whole KB and remainders 476 and 600, and the 1076 remainder bytes round up to 2, so 3 KB.
    const int64_t fromRest = (rest + 1023) / 1024;
    return fromRest > kMax - kb ? kMax : kb + fromRest;
}

namespace {

// The value of the first parameter `key` of a link's query, percent-decoded; empty when absent.
std::string QueryValue(const std::string& link, const std::string& key)
{
    const size_t query = link.find('?');
    if (query == std::string::npos)
        return std::string();
    size_t at = query + 1;
    while (at < link.size()) {
        // A pair ends at the next '&' or '#', whichever comes first, and a '#' ends the search
        // because the fragment follows the query. Example: "magnet:?xt=urn:btih:ABC&dn=My%20File"
        // with key "dn" gives "My File".
        const size_t end = std::min(link.find('&', at), link.find('#', at));
        const std::string pair = link.substr(at, end == std::string::npos ? end : end - at);
        // Only the whole key followed by '=' matches, so key "dn" does not match "dnx=1".
        if (pair.compare(0, key.size() + 1, key + "=") == 0)
            return PercentDecode(pair.substr(key.size() + 1));
        if (end == std::string::npos || link[end] == '#')
            break;
        at = end + 1;
    }
    return std::string();
}

} // namespace

std::string NameFromLink(const std::string& link)
{
    if (link.compare(0, 7, "magnet:") == 0) {
        const std::string name = QueryValue(link, "dn");
        if (!name.empty())
            return name;
        // Without a display name, the part of the topic after its last colon is used, so
        // "urn:btih:ABC" gives "ABC"; with neither, the result is "magnet link".
        const std::string topic = QueryValue(link, "xt");
        const size_t colon = topic.rfind(':');
        const std::string hash = colon == std::string::npos ? topic : topic.substr(colon + 1);
        return hash.empty() ? "magnet link" : hash;
    }
    // For other links the query, the fragment and any trailing slashes are dropped, and the last
    // path segment is the name: "/files/a.torrent?x=1" gives "a.torrent", and an empty result
    // becomes "download".
    std::string path = link.substr(0, link.find_first_of("?#"));
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "download" : name;
}

} // namespace trevlo::fakenas
