#include "App/Core/Shares/SmbShareConnector.h"

namespace {

class SmbShareConnector final : public IShareConnector {
public:
    explicit SmbShareConnector(trevlo::SmbCheckOptions options) : m_Options(options) {}

    int Connect(const wxString& remoteName, const wxString& user, const wxString& password) override
    {
        // "\\host": the server's own shares, no share or path.
        if (!remoteName.StartsWith(wxS("\\\\")))
            return trevlo::kNetErrorBadNetName;
        const wxString host = remoteName.Mid(2);
        // "\\nas" gives host "nas"; "\\nas\share" or a bare "\\" is refused.
        if (host.empty() || host.find_first_of(wxS("\\/")) != wxString::npos)
            return trevlo::kNetErrorBadNetName;
        return trevlo::SmbCheckCredentials(host.utf8_string(), user.utf8_string(),
                                           password.utf8_string(), m_Options);
    }
    bool Cancel(const wxString&) override { return true; }

private:
    trevlo::SmbCheckOptions m_Options;
};

} // namespace

std::shared_ptr<IShareConnector> MakeSmbShareConnector(trevlo::SmbCheckOptions options)
{
    return std::make_shared<SmbShareConnector>(options);
}

int SmbCheckLocation(const wxString& location, const wxString& user, const wxString& password,
                     const trevlo::SmbCheckOptions& options)
{
    static const wxString kScheme = wxS("smb://");
    if (!location.StartsWith(kScheme))
        return trevlo::kNetErrorBadNetName;
    wxString rest = location.Mid(kScheme.length());
    const size_t slash = rest.find('/');
    // A location with no '/' after the host has no share and is refused.
    if (slash == wxString::npos)
        return trevlo::kNetErrorBadNetName;
    wxString authority = rest.Left(slash);
    const wxString path = rest.Mid(slash + 1);
    const size_t at = authority.rfind('@');
    if (at != wxString::npos)
        authority = authority.Mid(at + 1);
    return trevlo::SmbCheckFolder(authority.utf8_string(), user.utf8_string(),
                                  password.utf8_string(), path.utf8_string(), options);
}
