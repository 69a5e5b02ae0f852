#pragma once
// The RSS dialogs: adding a feed, renaming one, and the RSS download manager with its filters.
// Their logic lives in App/Core/RssFeeds; the dialogs move values between it and the widgets.
#include "App/Core/Dialogs/RssFeeds.h"
#include "App/Core/Settings/SettingsV3.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <vector>

class CServer;
class IRssFilterRequests;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxDataViewEvent;
class wxDataViewListCtrl;
class wxStaticText;
class wxTextCtrl;

// Whether a feed label may be used; when not, it has told the user why.
using FeedLabelCheck = std::function<bool(const wxString& label)>;

// Dialog 1178 "Add RSS Feed". After OK: the feed's URL and label.
class CCreateRSSDownloadDlg final : public wxDialog {
public:
    // `labelFree` is asked on OK; a label it refuses keeps the dialog open with what was typed.
    CCreateRSSDownloadDlg(wxWindow* parent, FeedLabelCheck labelFree);
    wxString GetUrl() const { return m_Core.Url(); }
    wxString GetLabel() const { return m_Core.Label(); }
    // The fields as the user typed them before, in place of the clipboard's link: a feed that
    // could not be added comes back in the dialog.
    void SetTyped(const wxString& url, const wxString& label);

private:
    void OnFieldsChanged();
    CRssFeedDialogCore m_Core;
    FeedLabelCheck m_LabelFree;
    wxTextCtrl* m_pUrl;
    wxTextCtrl* m_pLabel;
    wxStaticText* m_pMessage;
    wxButton* m_pOk;
};

// Dialog 1183 "Edit RSS Feed": the new label for a feed; false when cancelled (also at once for
// a feed whose link is refused).
bool RunEditRSSDownloadDlg(wxWindow* parent, const wxString& url, wxString& label,
                           const FeedLabelCheck& labelFree);

// Dialog 1184 "RSS Download Manager".
class CRSSDownloadManagerDlg final : public wxDialog {
public:
    CRSSDownloadManagerDlg(wxWindow* parent, const wxString& host, int port,
                           IRssFilterRequests* requests);
    void SetFeedNames(const wxArrayString& names);
    void SetFilters(const CRSSDownloaderInfoArray& filters);
    // Builds the widgets; call after the two above.
    void CreateControls();

private:
    void FillFeedCombo(const wxArrayString& names);
    void FillList();
    void ShowFilter();
    void Edited();
    bool CheckFilters();
    // Starts the changes and returns; once the NAS has taken them all, `saved` runs. When it did
    // not, which filters failed is said and the manager holds them still.
    void Send(bool reload, std::function<void()> saved);
    void OnAdd();
    void StartRename(int row);
    void OnDelete();
    void OnSelected();
    void OnRenamed(wxDataViewEvent& event);

    wxString m_strHost;
    int m_nPort;
    IRssFilterRequests* m_pRequests;
    CRssFilterManager m_Filters;
    bool m_bShowing = false;
    // Set while the manager itself starts editing a filter's name.
    bool m_bRenameAsked = false;
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);

    wxDataViewListCtrl* m_pList = nullptr;
    wxTextCtrl* m_pKeyword = nullptr;
    wxTextCtrl* m_pExclusion = nullptr;
    wxChoice* m_pFeed = nullptr;
    wxChoice* m_pQuality = nullptr;
    wxCheckBox* m_pEpisodeOn = nullptr;
    wxTextCtrl* m_pEpisode = nullptr;
    wxChoice* m_pPeriod = nullptr;
    // The periods m_pPeriod lists for the filter shown.
    std::vector<ChoiceItem> m_PeriodItems;
    wxButton* m_pApply = nullptr;
    wxButton* m_pDelete = nullptr;
    // The filter's labels and fields.
    std::vector<wxWindow*> m_Fields;

public:
    ~CRSSDownloadManagerDlg() override { *m_pAlive = false; }
};
