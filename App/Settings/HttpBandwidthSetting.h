#pragma once
// The bandwidth page of the HTTP group (and, in the 3.0 dialog, of the FTP group): one rate
// edit, kept as text while the user types.
#include "App/Settings/SettingsWidgets.h"

#include <functional>

class CHttpBandwidthSetting final : public wxPanel {
public:
    // `rateText` is the rate the page starts with ("%d" of the NAS's value).
    CHttpBandwidthSetting(wxWindow* parent, const wxString& rateText);
    wxString GetTitle() const;
    // The rate as typed (checked as it changes).
    wxString RateText() const { return m_pRate->GetValue(); }
    // Called after each change (the 2.0 dialog's page notification); none in the 3.0 dialog.
    void SetOnChanged(std::function<void()> changed) { m_OnChanged = std::move(changed); }
    bool IsModified() const { return m_bModified; }
    void ClearModified() { m_bModified = false; }

private:
    CNumberEdit* m_pRate;
    std::function<void()> m_OnChanged;
    bool m_bModified = false;
};
