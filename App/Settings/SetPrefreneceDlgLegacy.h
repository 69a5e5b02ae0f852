#pragma once
// The "Set Config" dialogs of protocol 0.0 (CSetPrefreneceDlg), 0.5 (CSetPrefreneceDlg2) and
// 1.0 (CSetPrefreneceDlg1). Each reads the NAS's settings afresh when it opens; OK checks the
// fields and hands the values to the settings command, and ends once they were carried out.
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Settings/SettingsLegacy.h"

#include <wx/dialog.h>

#include <cstdint>
#include <functional>

class CNumberEdit;
class CServer;
class wxButton;
class wxCheckBox;
class wxChoice;
class ISettingsRequests;
class wxRadioButton;
class wxTextCtrl;
struct WaitOwner;

class CSetPrefreneceDlgBase : public wxDialog {
public:
    // The settings command's requests, and how to find the NAS's record again after the read (null
    // when it has gone).
    using FindServer = std::function<const CServer*(const wxString& host, int port)>;

    // OK's request with the values as the user left them, under this dialog's wait: the
    // settings command's answer (kRequestNotCarriedOut keeps the dialog open).
    using Apply =
        std::function<void(const LegacyValues& values, WaitOwner* requester, RequestDone done)>;

    // The NAS's address and name are copied; its record is looked up again after the read.
    void SetServer(const CServer& server);
    void SetApply(Apply apply) { m_Apply = std::move(apply); }
    // After OK: the values as the user left them (empty fields given their defaults).
    const LegacyValues& Values() const { return m_Values; }
    NasGeneration Generation() const { return m_Generation; }
    const wxString& Host() const { return m_strHost; }
    int Port() const { return m_nPort; }

protected:
    CSetPrefreneceDlgBase(wxWindow* parent, int templateId, NasGeneration generation,
                          ISettingsRequests* requests, FindServer find);

private:
    void OnDeferredInit();
    // The settings block read (or not) for the dialog: its controls fill, or it closes.
    void OnSettingsRead(uint32_t result);
    void Fill();
    void ReadControls();
    void ApplyEnabling();
    void OnOk();

    NasGeneration m_Generation;
    ISettingsRequests* m_pRequests;
    FindServer m_Find;
    Apply m_Apply;
    bool m_bHasServer = false;
    wxString m_strHost, m_strName;
    int m_nPort = 0;
    LegacyValues m_Values;

    CNumberEdit* m_pMaxRunning = nullptr;
    CNumberEdit* m_pDownRate = nullptr;
    CNumberEdit* m_pUpRate = nullptr;
    CNumberEdit* m_pPortFrom = nullptr;
    CNumberEdit* m_pPortTo = nullptr;
    CNumberEdit* m_pShareTime = nullptr;
    wxCheckBox* m_pUpnp = nullptr;
    wxCheckBox* m_pOverwrite = nullptr;
    wxCheckBox* m_pEncrypt = nullptr;
    wxRadioButton* m_pContinuous = nullptr;
    wxRadioButton* m_pDaily = nullptr;
    wxCheckBox* m_pWindow1 = nullptr;
    wxCheckBox* m_pWindow2 = nullptr;
    wxChoice* m_apTimes[8] = {};
    wxButton* m_pOk = nullptr;
};

class CSetPrefreneceDlg final : public CSetPrefreneceDlgBase {
public:
    CSetPrefreneceDlg(wxWindow* parent, ISettingsRequests* requests, FindServer find)
        : CSetPrefreneceDlgBase(parent, 1500, NasGeneration::V00, requests, std::move(find))
    {
    }
};

class CSetPrefreneceDlg2 final : public CSetPrefreneceDlgBase {
public:
    CSetPrefreneceDlg2(wxWindow* parent, ISettingsRequests* requests, FindServer find)
        : CSetPrefreneceDlgBase(parent, 1534, NasGeneration::V05, requests, std::move(find))
    {
    }
};

class CSetPrefreneceDlg1 final : public CSetPrefreneceDlgBase {
public:
    CSetPrefreneceDlg1(wxWindow* parent, ISettingsRequests* requests, FindServer find)
        : CSetPrefreneceDlgBase(parent, 1519, NasGeneration::V10, requests, std::move(find))
    {
    }
};
