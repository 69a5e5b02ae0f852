#pragma once
// The pages of the protocol 3.0 settings dialog. Each shows and edits fields of the dialog's
// settings block: it fills its controls from the block when made and writes them back when the
// dialog collects (SaveSettings). No page sends anything itself.
#include "App/Core/ScheduleGrid.h"
#include "App/Core/SettingsV3.h"
#include "App/Settings/SettingsWidgets.h"

#include <wx/panel.h>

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
    CSettingV3Schedule(wxWindow* parent, tagV3SettingInfo& block);
    wxString GetTitle() const { return "Download Schedule"; }
    // The switch into scheduleEnable, then the grid's rows.
    void SaveSettings();

private:
    void SetMode(int mode);
    void ShowGrid();

    tagV3SettingInfo& m_Block;
    CScheduleGrid m_Grid;
    int m_nSwitch = 0;
    wxRadioButton* m_pContinuous;
    wxRadioButton* m_pScheduled;
    wxPanel* m_pGridPage;
    wxToggleButton* m_apModes[3]; // indexed by mode
};

class CSettingV3DLFolder final : public wxPanel {
public:
    CSettingV3DLFolder(wxWindow* parent, tagV3SettingInfo& block, const wxArrayString& shares);
    wxString GetTitle() const { return "Directories"; }
    void SaveSettings();

private:
    tagV3SettingInfo& m_Block;
    wxArrayString m_Shares;
    wxString m_strFolderAsRead;
    wxChoice* m_pFolders;
};

class CSettingV3Notification final : public wxPanel {
public:
    CSettingV3Notification(wxWindow* parent, tagV3SettingInfo& block);
    wxString GetTitle() const { return "Notification"; }
    void SaveSettings();

private:
    tagV3SettingInfo& m_Block;
    wxCheckBox* m_pEmail;
    wxCheckBox* m_pIM;
};

// The connection page of the HTTP or FTP group, by its kind text.
class CSettingV3HttpConnection final : public wxPanel {
public:
    CSettingV3HttpConnection(wxWindow* parent, tagV3SettingInfo& block, const wxString& kind);
    wxString GetTitle() const { return "Connection"; }
    void SaveSettings();

private:
    bool IsHttp() const { return m_strKind == "HTTP"; }
    tagV3SettingInfo& m_Block;
    wxString m_strKind;
    CNumberEdit* m_pMaxNum;
    // The NAS's own limit, kept as it came.
    wxString m_strRunningLimit;
};

class CSettingV3BTConnection final : public wxPanel {
public:
    CSettingV3BTConnection(wxWindow* parent, tagV3SettingInfo& block);
    wxString GetTitle() const { return "Connection"; }
    void SaveSettings();

private:
    tagV3SettingInfo& m_Block;
    CNumberEdit* m_pPortFrom;
    CNumberEdit* m_pPortTo;
    wxCheckBox* m_pUpnp;
    wxCheckBox* m_pDht;
    CNumberEdit* m_pDhtPort;
    wxChoice* m_pEncrypt;
};

class CSettingV3BtBandwidth final : public wxPanel {
public:
    CSettingV3BtBandwidth(wxWindow* parent, tagV3SettingInfo& block);
    wxString GetTitle() const { return "Bandwidth"; }
    void SaveSettings();

private:
    tagV3SettingInfo& m_Block;
    std::vector<ChoiceItem> m_ShareTimes;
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
    CSettingV3BTSearch(wxWindow* parent, tagV3SettingInfo& block,
                       std::function<void(bool enable)> enableDialog);
    wxString GetTitle() const { return "BT Search"; }
    void SaveSettings();

private:
    tagV3SettingInfo& m_Block;
    CBtSearchAgreement m_Agreement;
    std::function<void(bool)> m_EnableDialog;
    wxCheckBox* m_pEnable;
    wxCheckBox* m_pAgree;
};

// The BT group's optional third page: which search engines the NAS uses.
class CSettingV3EngineList final : public wxPanel {
public:
    CSettingV3EngineList(wxWindow* parent, const CBTSearchEngineArray& engines);
    wxString GetTitle() const { return "BT Search"; }
    std::vector<EngineRow> Rows() const;

private:
    wxDataViewListCtrl* m_pList;
};

class CSettingV3RSSUpdate final : public wxPanel {
public:
    CSettingV3RSSUpdate(wxWindow* parent, tagV3SettingInfo& block);
    wxString GetTitle() const { return "Update RSS feed"; }
    void SaveSettings();

private:
    tagV3SettingInfo& m_Block;
    std::vector<ChoiceItem> m_Periods;
    wxCheckBox* m_pEnable;
    wxChoice* m_pPeriod;
};
