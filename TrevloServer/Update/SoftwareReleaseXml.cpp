#include "TrevloServer/Update/SoftwareReleaseXml.h"

#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Xml/ReplyDocument.h"

#include <tinyxml.h>

namespace {

// The catalogue's UTF-8; a malformed sequence becomes U+FFFD rather than emptying the text.
wxString CatalogueText(const char* utf8) { return Utf8ToCString(utf8); }

// The text of the first child element of that name (its first node being text), cut to the
// catalogue's text length; empty when there is none.
wxString ChildText(const TiXmlElement* parent, const char* name)
{
    const TiXmlElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    const TiXmlNode* node = child ? child->FirstChild() : nullptr;
    if (!node || !node->ToText() || !node->Value())
        return wxString();
    wxString text = CatalogueText(node->Value());
    if (text.length() > VkSoftwareReleaseXml::kMaxText)
        text.Truncate(VkSoftwareReleaseXml::kMaxText);
    return text;
}

SoftwareRelease ReadRelease(const TiXmlElement* software)
{
    SoftwareRelease release;
    release.version = ChildText(software, "version");
    release.buildNumber = ChildText(software, "buildNumber");
    release.releaseDate = ChildText(software, "releaseDate");
    for (const TiXmlElement* link = software->FirstChildElement("downloadURL");
         link && release.downloadUrls.size() < VkSoftwareReleaseXml::kMaxLinks;
         link = link->NextSiblingElement("downloadURL")) {
        // A link element without text takes no slot.
        const TiXmlNode* node = link->FirstChild();
        if (!node || !node->ToText() || !node->Value() || !*node->Value())
            continue;
        wxString url = CatalogueText(node->Value());
        if (url.length() > VkSoftwareReleaseXml::kMaxText)
            url.Truncate(VkSoftwareReleaseXml::kMaxText);
        release.downloadUrls.push_back(url);
    }
    return release;
}

SoftwareApplication ReadApplication(const TiXmlElement* element)
{
    SoftwareApplication app;
    app.applicationName = ChildText(element, "applicationName");
    app.companyName = ChildText(element, "companyName");
    app.productName = ChildText(element, "productName");
    app.internalProductName = ChildText(element, "internalProductName");
    for (const TiXmlElement* p = element->FirstChildElement("platform");
         p && app.platforms.size() < VkSoftwareReleaseXml::kMaxPlatforms;
         p = p->NextSiblingElement("platform")) {
        SoftwarePlatform platform;
        platform.platformName = ChildText(p, "platformName");
        // An unnamed platform is skipped with its releases.
        if (platform.platformName.empty())
            continue;
        for (const TiXmlElement* s = p->FirstChildElement("software");
             s && platform.releases.size() < VkSoftwareReleaseXml::kMaxReleases;
             s = s->NextSiblingElement("software"))
            platform.releases.push_back(ReadRelease(s));
        app.platforms.push_back(std::move(platform));
    }
    return app;
}

} // namespace

int VkSoftwareReleaseXml::Parse(const char* body)
{
    Reset();
    ReplyDocument doc;
    const TiXmlElement* root = LoadDocument(doc, body, "docRoot");
    if (!root)
        return -1;
    for (const TiXmlElement* utility = root->FirstChildElement("utility"); utility;
         utility = utility->NextSiblingElement("utility")) {
        for (const TiXmlElement* app = utility->FirstChildElement("application"); app;
             app = app->NextSiblingElement("application")) {
            if (m_applications.size() >= kMaxApplications)
                return 1;
            m_applications.push_back(ReadApplication(app));
        }
    }
    return 1;
}

const SoftwareApplication* VkSoftwareReleaseXml::FindApplication(const wxString& application,
                                                                 const wxString& company) const
{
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
