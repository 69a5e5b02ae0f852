#pragma once
// What the "Settings" dialogs of protocol 2.0 and 3.0 NAS devices share: group buttons down the
// left side beside a book of tab sets (one per group), OK, Apply and Cancel below them, the NAS's
// address and a copy of its accounts, and the frame request that hands over what the user
// applied.
#include "App/Core/Base/FrameRequests.h"
#include "App/Settings/HttpAccountSetting.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"

#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAccountInfoArray;
class CServer;
class wxBoxSizer;
class wxButton;
class wxSimplebook;

class CGroupedSettingsDlg : public wxDialog {
public:
    ~CGroupedSettingsDlg() override;

protected:
    struct Group {
        int buttonId;
        int tabsId;
        wxString text;
    };

    CGroupedSettingsDlg(wxWindow* parent, int dialogId, ISettingsRequests* requests);

    // The NAS's address and a copy of its accounts, so a NAS that changes or goes while the
    // dialog is open cannot pull them away.
    void CopyServer(const wxString& host, int port, const CAccountInfoArray& accounts);
    // The group buttons (`buttonWidth` wide, `gap` apart) and the book of tab sets; returns the
    // dialog's top sizer, for CreateButtons once the pages are in.
    wxBoxSizer* CreateGroups(const std::vector<Group>& groups, int buttonWidth, int gap);
    // OK, Apply and Cancel below the groups; sizes the dialog to its pages.
    void CreateButtons(wxBoxSizer* top);
    virtual void ShowGroup(int group);

    template <class Page> Page* AddPage(int group, Page* page)
    {
        m_Tabs[static_cast<size_t>(group)]->AddPage(page, page->GetTitle());
        return page;
    }

    // Adds the NAS's address and the account page's entries to `request` and hands it to the
    // frame; after the queue ran, the account page reloads from the NAS's copy. After an apply
    // that lost the NAS, this one reads its accounts again. `done` gets the settings command's
    // answer once it ended (kRequestNotCarriedOut: the dialog stays with what the user set).
    template <class Request> void SendRequest(Request& request, RequestDone done)
    {
        request.strHost = m_strHost;
        request.nPort = m_nPort;
        request.accounts = m_pAccountPage->Model().Entries();
        request.bReloadAccounts = m_pAccountPage->Model().NeedsReload();
        request.pRequester = AsWaitOwner(this);
        request.onApplied = AccountReload();
        if (m_pRequests)
            Apply(*m_pRequests, request, std::move(done));
        else if (done)
            done(IPCRESULT_SUCCESS);
    }

    // Reloads the account page from the NAS's record; when the NAS has gone, drops the page's
    // pending changes.
    AccountsApplied AccountReload() const;

    static void Apply(ISettingsRequests& requests, const V2SettingsRequest& request,
                      RequestDone done)
    {
        requests.ApplyV2Settings(request, std::move(done));
    }
    static void Apply(ISettingsRequests& requests, const V3SettingsRequest& request,
                      RequestDone done)
    {
        requests.ApplyV3Settings(request, std::move(done));
    }

    ISettingsRequests* m_pRequests;
    wxString m_strHost;
    int m_nPort = 0;
    std::unique_ptr<CAccountInfoArray> m_pAccounts;

    wxSimplebook* m_pGroups = nullptr;
    std::vector<wxNotebook*> m_Tabs;
    std::vector<wxButton*> m_GroupButtons;
    wxButton* m_pOk = nullptr;
    wxButton* m_pApply = nullptr;
    CHttpAccountSetting* m_pAccountPage = nullptr;
};
