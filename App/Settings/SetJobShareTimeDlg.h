#pragma once
// The task-property dialogs of protocol 0.0 ("Set Share Time", CSetJobShareTimeDlg) and 1.0
// ("BT Download Property", CSetJobShareTimeDlg1, with the DHT use): they read the task's values
// when they open and write them back on OK, each as a command whose wait runs over the dialog.
#include "App/Core/Dialogs/ShareTimeDialog.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxTextCtrl;

class CSetJobShareTimeDlgBase : public wxDialog {
protected:
    CSetJobShareTimeDlgBase(wxWindow* parent, bool withDht, CShareTimeDialogCore core);

private:
    void OnDeferredInit();
    // The read has ended: the controls show what it read.
    void OnRead(const CShareTimeDialogCore::Shown& shown);
    void OnOk();

    CShareTimeDialogCore m_Core;
    wxTextCtrl* m_pShareTime = nullptr;
    wxCheckBox* m_pDht = nullptr;
    bool m_bShareTyped = false;
    bool m_bDhtClicked = false;
};

class CSetJobShareTimeDlg final : public CSetJobShareTimeDlgBase {
public:
    CSetJobShareTimeDlg(wxWindow* parent, CShareTimeDialogCore core)
        : CSetJobShareTimeDlgBase(parent, false, std::move(core))
    {
    }
};

class CSetJobShareTimeDlg1 final : public CSetJobShareTimeDlgBase {
public:
    CSetJobShareTimeDlg1(wxWindow* parent, CShareTimeDialogCore core)
        : CSetJobShareTimeDlgBase(parent, true, std::move(core))
    {
    }
};
