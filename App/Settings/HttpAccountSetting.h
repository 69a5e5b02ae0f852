#pragma once
// The file-host account page of the 2.0 and 3.0 settings dialogs and the two dialogs that enter
// one account. The changes wait in the page (CAccountListModel) until the dialog applies them.
#include "App/Core/Dialogs/AccountList.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/translation.h>

#include <functional>

class CAccountInfoArray;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxDataViewListCtrl;
class wxDataViewEvent;
class wxTextCtrl;

class CHttpAccountSetting final : public wxPanel {
public:
    CHttpAccountSetting(wxWindow* parent, const CAccountInfoArray* accounts);
    wxString GetTitle() const { return _("Account"); }
    // After the dialog applied: the NAS's accounts again, or (null: the NAS is not listed) the
    // accounts it last gave, with only the changes never sent pending (CAccountListModel).
    void AfterApply(const CAccountInfoArray* nasAccounts, const std::vector<Account_Info>& unsent);
    CAccountListModel& Model() { return m_Model; }
    // Called after each change (the 2.0 dialog's notification); the 3.0 dialog gives none.
    void SetOnChanged(std::function<void()> changed) { m_OnChanged = std::move(changed); }

private:
    void Refill();
    void UpdateButtons();
    void Changed();
    void OnAdd();
    void OnEdit();
    void OnDelete(wxCommandEvent& event);
    void OnSelection(wxDataViewEvent& event);
    void OnHeadingActivated(int column);

    CAccountListModel m_Model;
    wxDataViewListCtrl* m_pList;
    wxButton* m_pEdit;
    wxButton* m_pDelete;
    std::function<void()> m_OnChanged;
    bool m_bRefilling = false;
};

// Dialog 1264 "Add a New Account", for adding (CHttpAccountAddDlg) and editing
// (CHttpAccountUpdateDlg) one account.
class CHttpAccountAddDlg : public wxDialog {
public:
    explicit CHttpAccountAddDlg(wxWindow* parent)
        : CHttpAccountAddDlg(parent, CAccountDialogCore::ForAdd(), wxString(), wxString())
    {
    }
    // After OK.
    wxString GetHost() const { return m_Core.Host(); }
    wxString GetName() const;
    wxString GetPassword() const;
    bool GetEnabled() const { return m_Core.Enabled(); }

protected:
    CHttpAccountAddDlg(wxWindow* parent, const CAccountDialogCore& core, const wxString& name,
                       const wxString& password);

private:
    void UpdateOkButton();
    void ShowHostControls();

    CAccountDialogCore m_Core;
    wxChoice* m_pHosts;
    wxCheckBox* m_pManual;
    wxTextCtrl* m_pHost;
    wxTextCtrl* m_pName;
    wxTextCtrl* m_pPassword;
    wxChoice* m_pEnabled;
    wxButton* m_pOk;
};

class CHttpAccountUpdateDlg final : public CHttpAccountAddDlg {
public:
    CHttpAccountUpdateDlg(wxWindow* parent, const Account_Info& entry);
};
