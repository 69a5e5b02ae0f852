#pragma once
// The pages of the protocol 2.0 settings dialog. Each fills its controls from the dialog's page
// values (V2PageValues, which meet the NAS's records in App/Core), writes them back when the
// dialog collects (Save), and marks itself modified on every change the user makes, which the
// dialog's Apply and the groups it sends follow.
#include "App/Core/Settings/SettingsV2.h"
#include "App/Settings/SettingsWidgets.h"

#include <wx/panel.h>

#include <functional>

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;

class CV2SettingPage : public wxPanel {
public:
    wxString GetTitle() const { return m_strTitle; }
    bool IsModified() const { return m_bModified; }
    // The dialog's notification, set once the page exists: its own filling notifies nothing.
    void SetOnChanged(std::function<void()> changed) { m_OnChanged = std::move(changed); }
    virtual void Save(V2PageValues& values) const = 0;

protected:
    CV2SettingPage(wxWindow* parent, int id, const wxString& title);
    void Changed();
    // A number edit in a labelled row, filled (and checked) now, reporting user changes.
    CNumberEdit* AddNumberEdit(wxSizer* sizer, const wxString& label, int labelId, int id,
                               const NumberEditRule& rule, const wxString& text);

private:
    wxString m_strTitle;
    bool m_bModified = false;
    std::function<void()> m_OnChanged;
};

class CGlobalGeneralSetting final : public CV2SettingPage {
public:
    CGlobalGeneralSetting(wxWindow* parent, const V2PageValues& values);
    void Save(V2PageValues& values) const override;

private:
    void ApplyEnabling();
    int m_nType;
    bool m_bWindow1, m_bWindow2;
    wxRadioButton* m_pContinuous;
    wxRadioButton* m_pDaily;
    wxCheckBox* m_pWindow1;
    wxCheckBox* m_pWindow2;
    wxChoice* m_apTimes[8];
};

class CBTGeneralSetting final : public CV2SettingPage {
public:
    CBTGeneralSetting(wxWindow* parent, const V2PageValues& values);
    void Save(V2PageValues& values) const override;

private:
    CNumberEdit* m_pMaxNum;
    CNumberEdit* m_pRatio;
};

// The folder pages of the BT and HTTP groups: one page, two sets of control ids.
class CBTDirectoriesSetting : public CV2SettingPage {
public:
    CBTDirectoriesSetting(wxWindow* parent, const V2PageValues& values)
        : CBTDirectoriesSetting(parent, values, false)
    {
    }
    void Save(V2PageValues& values) const override;

protected:
    CBTDirectoriesSetting(wxWindow* parent, const V2PageValues& values, bool http);

private:
    bool m_bHttp;
    wxChoice* m_pFolder;
    wxCheckBox* m_pMove;
    wxChoice* m_pMoveFolder;
};

class CHttpDirectoriesSetting final : public CBTDirectoriesSetting {
public:
    CHttpDirectoriesSetting(wxWindow* parent, const V2PageValues& values)
        : CBTDirectoriesSetting(parent, values, true)
    {
    }
};

class CBTConnectionSetting final : public CV2SettingPage {
public:
    CBTConnectionSetting(wxWindow* parent, const V2PageValues& values);
    void Save(V2PageValues& values) const override;

private:
    CNumberEdit* m_pPortFrom;
    CNumberEdit* m_pPortTo;
    wxCheckBox* m_pUpnp;
    wxCheckBox* m_pDht;
    wxStaticText* m_pDhtLabel;
    CNumberEdit* m_pDhtPort;
};

class CBTBandwidthSetting final : public CV2SettingPage {
public:
    CBTBandwidthSetting(wxWindow* parent, const V2PageValues& values);
    void Save(V2PageValues& values) const override;

private:
    CNumberEdit* m_pUp;
    CNumberEdit* m_pDown;
    CNumberEdit* m_pTorrentUp;
    CNumberEdit* m_pConn;
    CNumberEdit* m_pTorrentConn;
};

class CBTBitTorrentSetting final : public CV2SettingPage {
public:
    CBTBitTorrentSetting(wxWindow* parent, const V2PageValues& values);
    void Save(V2PageValues& values) const override;

private:
    wxChoice* m_pEncrypt;
};

class CHttpGeneralSetting final : public CV2SettingPage {
public:
    CHttpGeneralSetting(wxWindow* parent, const V2PageValues& values);
    void Save(V2PageValues& values) const override;

private:
    CNumberEdit* m_pMaxNum;
};
