#pragma once
// The pages of the protocol 3.0 settings dialog. Each shows and edits its part of the dialog's
// page values (V3PageValues, which meet the settings block in App/Core): it fills its controls
// from them when made and writes them back when the dialog collects (SaveSettings). No page
// sends anything itself.
#include "App/Core/Dialogs/ScheduleGrid.h"
#include "App/Core/Settings/SettingsV3.h"
#include "App/Settings/SettingsWidgets.h"

#include <wx/panel.h>
#include <wx/translation.h>

#include <functional>
#include <vector>

class wxCheckBox;
class wxChoice;
class wxDataViewListCtrl;
class wxRadioButton;
class wxToggleButton;

// The schedule grid: 7 days by 24 hours, painted with the chosen mode by a click, or by the
// keyboard (arrow keys move the focused cell, space or Enter paints it).
class CScheduleGridCtrl final : public wxWindow {
public:
    CScheduleGridCtrl(wxWindow* parent, CScheduleGrid& grid);
    bool AcceptsFocus() const override { return true; }
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnClick(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void Paint(int day, int hour);
    wxRect CellRect(int day, int hour) const;
    int LabelWidth() const;

    CScheduleGrid& m_Grid;
};

class CSettingV3Schedule final : public wxPanel {
public:
    CSettingV3Schedule(wxWindow* parent, V3PageValues& values, const tagV3SettingInfo& block);
    wxString GetTitle() const { return _("Download Schedule"); }
    // The switch into the values, the grid's rows into the block.
    void SaveSettings(tagV3SettingInfo& block);

private:
    void SetMode(int mode);
    void ShowGrid();

    V3PageValues& m_Values;
    CScheduleGrid m_Grid;
    wxRadioButton* m_pContinuous;
    wxRadioButton* m_pScheduled;
    wxPanel* m_pGridPage;
    wxToggleButton* m_apModes[3]; // indexed by mode
};

class CSettingV3DLFolder final : public wxPanel {
public:
    CSettingV3DLFolder(wxWindow* parent, V3PageValues& values);
    wxString GetTitle() const { return _("Directories"); }
    void SaveSettings();

private:
    V3PageValues& m_Values;
    wxChoice* m_pFolders;
};

class CSettingV3Notification final : public wxPanel {
public:
    CSettingV3Notification(wxWindow* parent, V3PageValues& values);
    wxString GetTitle() const { return _("Notification"); }
    void SaveSettings();

private:
    V3PageValues& m_Values;
    wxCheckBox* m_pEmail;
    wxCheckBox* m_pIM;
};

// The connection page of the HTTP or FTP group: it edits that group's maximum of concurrent
// downloads.
class CSettingV3HttpConnection final : public wxPanel {
public:
    CSettingV3HttpConnection(wxWindow* parent, wxString& maxNum);
    wxString GetTitle() const { return _("Connection"); }
    void SaveSettings();

private:
    wxString& m_MaxNum;
    CNumberEdit* m_pMaxNum;
};

class CSettingV3BTConnection final : public wxPanel {
public:
    CSettingV3BTConnection(wxWindow* parent, V3PageValues& values);
    wxString GetTitle() const { return _("Connection"); }
    void SaveSettings();

private:
    V3PageValues& m_Values;
    CNumberEdit* m_pPortFrom;
    CNumberEdit* m_pPortTo;
    wxCheckBox* m_pUpnp;
    wxCheckBox* m_pDht;
    CNumberEdit* m_pDhtPort;
    wxChoice* m_pEncrypt;
};

class CSettingV3BtBandwidth final : public wxPanel {
public:
    // `nasLimit`: the NAS's own upper limit of concurrent downloads.
    CSettingV3BtBandwidth(wxWindow* parent, V3PageValues& values, uint32_t nasLimit);
    wxString GetTitle() const { return _("Bandwidth"); }
    void SaveSettings();

private:
    V3PageValues& m_Values;
    CNumberEdit* m_pMaxNum;
    CNumberEdit* m_pUpRate;
    CNumberEdit* m_pDownRate;
    CNumberEdit* m_pTorrentUp;
    CNumberEdit* m_pMaxConn;
    CNumberEdit* m_pTorrentConn;
    CNumberEdit* m_pRatio;
    wxChoice* m_pShareTime;
};

// The Add-on group's page: the BT search function behind an explicit agreement. Switching it on
// locks the dialog (`lockDialog(false)`) until the user agrees.
class CSettingV3BTSearch final : public wxPanel {
public:
    CSettingV3BTSearch(wxWindow* parent, V3PageValues& values,
                       std::function<void(bool enable)> enableDialog);
    wxString GetTitle() const { return _("BT Search"); }
    void SaveSettings();

private:
    V3PageValues& m_Values;
    CBtSearchAgreement m_Agreement;
    std::function<void(bool)> m_EnableDialog;
    wxCheckBox* m_pEnable;
    wxCheckBox* m_pAgree;
};

// The BT group's optional third page: which search engines the NAS uses.
class CSettingV3EngineList final : public wxPanel {
public:
    CSettingV3EngineList(wxWindow* parent, const CBTSearchEngineArray& engines);
    wxString GetTitle() const { return _("BT Search"); }
    std::vector<EngineRow> Rows() const;

private:
    wxDataViewListCtrl* m_pList;
};

class CSettingV3RSSUpdate final : public wxPanel {
public:
    CSettingV3RSSUpdate(wxWindow* parent, V3PageValues& values);
    wxString GetTitle() const { return _("Update RSS feed"); }
    void SaveSettings();

private:
    V3PageValues& m_Values;
    wxCheckBox* m_pEnable;
    wxChoice* m_pPeriod;
};
