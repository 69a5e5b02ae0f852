#pragma once
// The protocol generation a NAS's download service speaks, read once from its version text.
// Every decision that depends on the generation asks this type instead of comparing texts.
#include <wx/string.h>

#include <cstdint>
#include <string_view>

class NasGeneration {
public:
    enum Kind : uint8_t { Unknown, V00, V05, V10, V20, V30 };

    constexpr NasGeneration(Kind kind = Unknown) : m_Kind(kind) {}
    // "0.0", "0.5", "1.0", "2.0" or "3.0"; any other text (empty until detected) is Unknown.
    static NasGeneration FromText(std::string_view text);
    static NasGeneration FromText(const wxString& text);
    static NasGeneration FromText(const char* text)
    {
        return FromText(std::string_view(text ? text : ""));
    }

    constexpr Kind Value() const { return m_Kind; }
    constexpr bool IsKnown() const { return m_Kind != Unknown; }
    // 0.0 to 1.0: Basic authorization, run/pause/finish lists, CGI replies of lines.
    constexpr bool IsLegacy() const { return m_Kind == V00 || m_Kind == V05 || m_Kind == V10; }
    // 2.0 and 3.0: a session login, the BitTorrent and HTTP/FTP categories, RSS.
    constexpr bool IsModern() const { return m_Kind == V20 || m_Kind == V30; }
    constexpr bool Is20() const { return m_Kind == V20; }
    constexpr bool Is30() const { return m_Kind == V30; }

    constexpr bool operator==(const NasGeneration&) const = default;

private:
    Kind m_Kind;
};
