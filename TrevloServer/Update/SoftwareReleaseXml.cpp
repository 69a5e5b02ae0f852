/*
 * Reads the release catalogue through a chain of nested scopes, one for each element level, and
 * each scope object is reused for every element of its kind. The root enters only utility
 * elements, and inside them only application elements. On entering an application or software
 * element, a fresh record is appended first; a platform instead gets its scope's record reset.
 * Each scope's Begin then points its text slots at that record's fields. A platform is held in its
 * scope and moved into the application only when its element ends with a name. Every count limit
 * is checked on entry, so surplus elements get no scope.
 */
#include "TrevloServer/Update/SoftwareReleaseXml.h"

#include "TrevloServer/Transport/UrlCodec.h"

#include <utility>

namespace {

using Catalogue = VkSoftwareReleaseXml;

// The catalogue's UTF-8, cut to the catalogue's text length; a malformed sequence becomes
// U+FFFD rather than emptying the text.
wxString CatalogueText(const char* utf8)
{
    wxString text = Utf8ToCString(utf8);
    // Length counts the decoded string's units, not UTF-8 bytes, so a 300-character text keeps its
    // first 255.
    if (text.length() > Catalogue::kMaxText)
        text.Truncate(Catalogue::kMaxText);
    return text;
}

// The first child of a name sets its text (or leaves it empty when its first node is no text).
class TextsScope : public XmlScope {
public:
    void Text(std::string_view name, const char* text) override
    {
        for (size_t i = 0; i < m_count; ++i)
            if (name == m_names[i]) {
                // First(i) answers true once per name until the next Bind, so a later element of
                // the same name never overwrites. A first element without text still uses up its
                // turn and leaves the field empty.
                if (m_first.First(i) && text)
                    *m_targets[i] = CatalogueText(text);
                return;
            }
    }

protected:
    void Bind(const char* const* names, wxString* const* targets, size_t count)
    {
        m_names = names;
        m_targets = targets;
        m_count = count;
        // One scope object serves every record, so the first-of-name state must restart here;
        // without this, the second release would take no texts.
        m_first.Reset();
    }

private:
    const char* const* m_names = nullptr;
    wxString* const* m_targets = nullptr;
    size_t m_count = 0;
    XmlFirstOfName m_first;
};

class ReleaseScope : public TextsScope {
public:
    void Begin(SoftwareRelease& release)
    {
        m_release = &release;
        m_targets[0] = &release.version;
        m_targets[1] = &release.buildNumber;
        m_targets[2] = &release.releaseDate;
        Bind(kNames, m_targets, 3);
    }
    void Text(std::string_view name, const char* text) override
    {
        // downloadURL may repeat, so it bypasses the first-of-name rule and appends each non-empty
        // link, up to kMaxLinks; a fourth link is dropped.
        if (name != "downloadURL") {
            TextsScope::Text(name, text);
            return;
        }
        // A link element without text takes no slot.
        if (text && *text && m_release->downloadUrls.size() < Catalogue::kMaxLinks)
            m_release->downloadUrls.push_back(CatalogueText(text));
    }

private:
    static constexpr const char* kNames[] = {"version", "buildNumber", "releaseDate"};
    SoftwareRelease* m_release = nullptr;
    wxString* m_targets[3] = {};
};

class PlatformScope : public TextsScope {
public:
    void Begin()
    {
        // Starts from an empty platform, because the previous one was moved into the application
        // or discarded for having no name.
        platform = SoftwarePlatform();
        m_target = &platform.platformName;
        Bind(kNames, &m_target, 1);
    }
    XmlScope* Enter(std::string_view name) override
    {
        // With kMaxReleases at 3, the fourth software element of a platform gets no scope and is
        // not read.
        if (name != "software" || platform.releases.size() >= Catalogue::kMaxReleases)
            return nullptr;
        platform.releases.emplace_back();
        m_release.Begin(platform.releases.back());
        return &m_release;
    }
    SoftwarePlatform platform;

private:
    static constexpr const char* kNames[] = {"platformName"};
    wxString* m_target = nullptr;
    ReleaseScope m_release;
};

class ApplicationScope : public TextsScope {
public:
    void Begin(SoftwareApplication& app)
    {
        m_app = &app;
        m_targets[0] = &app.applicationName;
        m_targets[1] = &app.companyName;
        m_targets[2] = &app.productName;
        m_targets[3] = &app.internalProductName;
        Bind(kNames, m_targets, 4);
    }
    XmlScope* Enter(std::string_view name) override
    {
        // The limit counts only platforms already kept; an unnamed one never counts, since it is
        // never appended.
        if (name != "platform" || m_app->platforms.size() >= Catalogue::kMaxPlatforms)
            return nullptr;
        m_platform.Begin();
        // Returning PlatformEnd rather than the platform scope hands the element's end to the
        // application, which decides whether to keep the platform.
        return &m_platformEnd;
    }

private:
    // An unnamed platform is skipped with its releases.
    struct PlatformEnd : XmlScope {
        ApplicationScope& owner;
        explicit PlatformEnd(ApplicationScope& o) : owner(o) {}
        XmlScope* Enter(std::string_view name) override { return owner.m_platform.Enter(name); }
        void Text(std::string_view name, const char* text) override
        {
            owner.m_platform.Text(name, text);
        }
        void Leave() override
        {
            if (!owner.m_platform.platform.platformName.empty())
                owner.m_app->platforms.push_back(std::move(owner.m_platform.platform));
        }
    };
    static constexpr const char* kNames[] = {"applicationName", "companyName", "productName",
                                             "internalProductName"};
    SoftwareApplication* m_app = nullptr;
    wxString* m_targets[4] = {};
    PlatformScope m_platform;
    PlatformEnd m_platformEnd{*this};
};

class CatalogueScope : public XmlScope {
public:
    explicit CatalogueScope(std::vector<SoftwareApplication>& apps) : m_apps(apps) {}
    XmlScope* Enter(std::string_view name) override
    {
        // At the root only a utility is entered, and the scope re-enters itself one level down;
        // anything else at the root is skipped.
        if (m_depth == 0)
            return name == "utility" ? (++m_depth, this) : nullptr;
        if (name != "application" || m_apps.size() >= Catalogue::kMaxApplications)
            return nullptr;
        m_apps.emplace_back();
        m_application.Begin(m_apps.back());
        return &m_application;
    }
    void Leave() override
    {
        // Lowering the depth when a utility ends lets a following utility be entered again.
        if (m_depth > 0)
            --m_depth;
    }

private:
    std::vector<SoftwareApplication>& m_apps;
    ApplicationScope m_application;
    int m_depth = 0; // 0 the root, 1 a utility
};

} // namespace

int VkSoftwareReleaseXml::Parse(const XmlBody& body)
{
    // Dropping the previous result first keeps stale applications out. The second Reset discards
    // whatever a failed read had already appended, so a failure leaves nothing rather than half a
    // catalogue.
    Reset();
    CatalogueScope root(m_applications);
    if (!XmlReplyReader::Read(body, "docRoot", root)) {
        Reset();
        return -1;
    }
    return 1;
}

const SoftwareApplication* VkSoftwareReleaseXml::FindApplication(const wxString& application,
                                                                 const wxString& company) const
{
    // Comparison is exact and case-sensitive; with duplicates, the earlier entry wins.
    for (const auto& app : m_applications)
        if (app.applicationName == application && app.companyName == company)
            return &app;
    return nullptr;
}

const SoftwarePlatform*
VkSoftwareReleaseXml::FindWindowsPlatform(const SoftwareApplication& application)
{
    for (const auto& platform : application.platforms)
        if (platform.platformName == "Windows")
            return &platform;
    return nullptr;
}
