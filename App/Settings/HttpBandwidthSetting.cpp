/*
 * Builds the single-edit bandwidth page and records whether the user changed its rate.
 */
#include "App/Settings/HttpBandwidthSetting.h"

#include <wx/sizer.h>
#include <wx/translation.h>

CHttpBandwidthSetting::CHttpBandwidthSetting(wxWindow* parent, const wxString& rateText)
    : wxPanel(parent, 1256)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* group = AddGroup(this, top, _("Single Task Bandwidth Limit:"));
    wxSizer* row =
        LabelRow(this, group, _("Global maximum download rate (KB/s):  [0 means unlimited]"), 1257);
    m_pRate = new CNumberEdit(this, 1258, kHttpBandwidthRule);
    row->Add(m_pRate, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(top);
    // The text handler is bound only after the starting rate is set, so filling the page neither
    // marks it modified nor calls m_OnChanged.
    m_pRate->SetNumberText(rateText);
    m_bModified = false;
    m_pRate->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // Skip passes the event on, so the edit's own text handling still runs.
        event.Skip();
        m_bModified = true;
        if (m_OnChanged)
            m_OnChanged();
    });
}

wxString CHttpBandwidthSetting::GetTitle() const { return _("Bandwidth"); }
