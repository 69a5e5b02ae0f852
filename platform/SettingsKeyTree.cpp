/*
 * Holds the lookup rules for a settings tree kept as JSON. Key paths are split on backslashes and
 * checked against the limits, and FindKey then walks the "keys" members one component at a time,
 * matching each name without regard to case through FindNoCase and EqualNoCase. Names pass between
 * wxString and the JSON's UTF-8 member names through ToUtf8 and FromUtf8, and a matched member
 * keeps the spelling it is stored with. CreateKeyNode follows the same walk but adds the keys that
 * are missing, and IsValidNode checks a tree's layout recursively.
 */
#include "platform/SettingsKeyTree.h"

#include "platform/SettingsLimits.h"

#include <locale.h>
#include <wctype.h>

namespace trevlo::settings_tree {

namespace {

// Names match the way the registry matches them: one character at a time, without regard to case.
// wxString::CmpNoCase would follow the process's locale (ASCII only under "C"), so the folding uses
// a fixed UTF-8 locale of its own and the same file matches the same way in every program.
locale_t FoldingLocale()
{
    // Made once and never freed. When the system has no C.UTF-8 locale this is null, and Fold then
    // leaves every non-ASCII character as it is.
    static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

uint32_t Fold(uint32_t u)
{
    // ASCII is folded without the locale: 'Q' (0x51) becomes 0x51 - 0x41 + 0x61 = 0x71, 'q'.
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') ? u - 'A' + 'a' : u;
    locale_t loc = FoldingLocale();
    return loc ? static_cast<uint32_t>(::towlower_l(static_cast<wint_t>(u), loc)) : u;
}

bool HasNul(const wxString& s) { return s.find(wxUniChar(0)) != wxString::npos; }

} // namespace

std::vector<wxString> SplitComponents(const wxString& path)
{
    std::vector<wxString> parts;
    wxString part;
    // Leading, trailing and repeated backslashes produce no empty component, so "\A\\B\" gives
    // {"A", "B"}.
    for (wxUniChar c : path) {
        if (c != '\\') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

const Json::Value* Member(const Json::Value& v, const char* name)
{
    // find adds nothing to v, unlike operator[]; the isObject check comes first so that any other
    // kind of value gives null.
    return v.isObject() ? v.find(name, name + std::char_traits<char>::length(name)) : nullptr;
}

bool EqualNoCase(const wxString& a, const wxString& b)
{
    // Folding maps one character to one character, so names of different lengths can never match.
    if (a.length() != b.length())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        const uint32_t x = (*i).GetValue();
        const uint32_t y = (*j).GetValue();
        // Equal code points skip the folding; only differing ones pay for a locale lookup.
        if (x != y && Fold(x) != Fold(y))
            return false;
    }
    return true;
}

bool SplitKeyPath(const wxString& path, std::vector<wxString>& parts)
{
    parts.clear();
    if (HasNul(path))
        return false;
    parts = SplitComponents(path);
    // Depth counts components after the empty ones are dropped, so "A\\\\B" has a depth of 2.
    if (parts.size() > kMaxKeyDepth)
        return false;
    for (const wxString& p : parts) {
        if (p.length() > kMaxKeyNameChars)
            return false;
    }
    return true;
}

bool ValidValueName(const wxString& name)
{
    return !HasNul(name) && name.length() <= kMaxValueNameChars;
}

// UTF-8 of a name or text; false for a text that has no UTF-8 form (a lone surrogate).
bool ToUtf8(const wxString& s, std::string& out)
{
    if (s.empty()) {
        out.clear();
        return true;
    }
    wxScopedCharBuffer buf = s.utf8_str();
    // s is not empty here, so an empty buffer can only mean that the conversion failed.
    if (buf.length() == 0)
        return false;
    out.assign(buf.data(), buf.length());
    return true;
}

wxString FromUtf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// The member of `obj` whose name equals `name` without regard to case. Members whose names are not
// valid UTF-8 (a hand-edited file) never match.
const Json::Value* FindNoCase(const Json::Value& obj, const wxString& name, std::string* spelling)
{
    if (!obj.isObject())
        return nullptr;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string raw = it.name();
        const wxString member = FromUtf8(raw);
        // FromUTF8 gives an empty string for bytes that are not UTF-8. A non-empty raw name that
        // decodes to nothing is skipped, while a truly empty name can still match an empty one.
        if (member.empty() && !raw.empty())
            continue;
        if (EqualNoCase(member, name)) {
            if (spelling)
                *spelling = raw;
            return &*it;
        }
    }
    return nullptr;
}

Json::Value* FindNoCase(Json::Value& obj, const wxString& name, std::string* spelling)
{
    std::string raw;
    // The const lookup finds the exact stored spelling without adding anything. operator[] with
    // that spelling then returns the existing member.
    if (!FindNoCase(static_cast<const Json::Value&>(obj), name, &raw))
        return nullptr;
    if (spelling)
        *spelling = raw;
    return &obj[raw];
}

const Json::Value* FindKey(const Json::Value& root, const std::vector<wxString>& parts)
{
    const Json::Value* node = &root;
    for (const wxString& p : parts) {
        // An empty parts list returns root itself, since root is a node too.
        const Json::Value* keys = Member(*node, kKeys);
        if (!keys)
            return nullptr;
        node = FindNoCase(*keys, p);
        if (!node)
            return nullptr;
    }
    return node;
}

Json::Value* FindKey(Json::Value& root, const std::vector<wxString>& parts)
{
    // The pointer points into root, which the caller holds as non-const.
    return const_cast<Json::Value*>(FindKey(static_cast<const Json::Value&>(root), parts));
}

// Finds or creates the key; null when a name has no UTF-8 form.
Json::Value* CreateKeyNode(Json::Value& root, const std::vector<wxString>& parts)
{
    Json::Value* node = &root;
    for (const wxString& p : parts) {
        // operator[] adds a null "keys" member when it is missing, and the next line turns it into
        // an object.
        Json::Value& keys = (*node)[kKeys];
        if (keys.isNull())
            keys = Json::Value(Json::objectValue);
        Json::Value* child = FindNoCase(keys, p);
        if (!child) {
            std::string raw;
            if (!ToUtf8(p, raw))
                return nullptr;
            // A new key is stored under the caller's spelling; existing keys keep the spelling
            // they already have.
            child = &keys[raw];
            *child = Json::Value(Json::objectValue);
        }
        node = child;
    }
    return node;
}

const Json::Value* FindValue(const Json::Value& root, const wxString& key, const wxString& name)
{
    std::vector<wxString> parts;
    // The value name is checked against its own limit before the tree is walked.
    if (!SplitKeyPath(key, parts) || !ValidValueName(name))
        return nullptr;
    const Json::Value* node = FindKey(root, parts);
    if (!node)
        return nullptr;
    const Json::Value* values = Member(*node, kValues);
    return values ? FindNoCase(*values, name) : nullptr;
}

bool IsOfType(const Json::Value& value, const char* type)
{
    const Json::Value* t = Member(value, kType);
    return t && t->isString() && t->asString() == type;
}

bool IsValidNode(const Json::Value& node)
{
    // Recurses into every child key. Value records only need to be objects; their type and data
    // are not checked here.
    if (!node.isObject())
        return false;
    if (const Json::Value* keys = Member(node, kKeys)) {
        if (!keys->isObject())
            return false;
        for (const Json::Value& child : *keys) {
            if (!IsValidNode(child))
                return false;
        }
    }
    if (const Json::Value* values = Member(node, kValues)) {
        if (!values->isObject())
            return false;
        for (const Json::Value& v : *values) {
            if (!v.isObject())
                return false;
        }
    }
    return true;
}

} // namespace trevlo::settings_tree
