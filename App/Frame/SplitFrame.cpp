#include "App/Frame/SplitFrame.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/FrameCommandRouter.h"
#include "App/Core/Menus/ToolPictures.h"
#include "App/Toolkit/GtkLook.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Toolkit/VkTextStatic.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/translation.h>

#include <cstdint>
#include <initializer_list>

namespace {

constexpr int kListHeight = 300;
constexpr int kDetailHeight = 200;
// The search controls never move further left than at this bar width.
constexpr int kSearchBarMinWidth = 550;

wxBitmap ToolBitmap(const char* icon)
{
    wxBitmap bitmap = wxArtProvider::GetBitmap(icon, wxART_TOOLBAR);
    if (!bitmap.IsOk())
        bitmap = wxArtProvider::GetBitmap(wxART_MISSING_IMAGE, wxART_TOOLBAR);
    return bitmap;
}

// A picture of the 2.0/3.0 frame's own.
wxBitmap DrawnToolBitmap(int id, int generation)
{
    const ToolPicture picture = DrawToolPicture(id, generation);
    if (picture.IsNull())
        return wxArtProvider::GetBitmap(wxART_MISSING_IMAGE, wxART_TOOLBAR);
    wxImage image(picture.width, picture.height);
    image.InitAlpha();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* px = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            image.SetRGB(x, y, px[0], px[1], px[2]);
            image.SetAlpha(x, y, px[3]);
        }
    }
    return wxBitmap(image);
}

} // namespace

// ----- shared

CListFrameBase::CListFrameBase(wxWindow* parent, ListFrameKind kind, CFrameCommandRouter& router)
    : wxPanel(parent), m_Kind(kind), m_Router(router)
{
    // A window gets its idle event before its children ask for their update, so each idle pass
    // reads the context afresh once. Dropping it with a posted call instead would wake the loop
    // for another pass, whose updates post it again: the loop would never rest.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        m_bContextFresh = false;
        event.Skip();
    });
}

void CListFrameBase::CreateToolBar()
{
    m_pToolBar =
        new wxToolBar(this, m_Kind == ListFrameKind::PreV2 ? IDB_TOOLBAR_BAR : IDB_TOOLBAR2_BAR,
                      wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT);
    if (m_Kind != ListFrameKind::PreV2)
        m_pToolBar->SetToolBitmapSize(wxSize(kToolPictureSize, kToolPictureSize));
    m_pToolBar->Bind(wxEVT_TOOL, &CListFrameBase::OnTool, this);
    m_pToolBar->Bind(wxEVT_UPDATE_UI, &CListFrameBase::OnUpdateTool, this);
}

void CListFrameBase::ArrangeTools(const std::vector<int>& tools, int generation)
{
    const bool v2Bar = m_Kind == ListFrameKind::V2V3;
    m_pToolBar->ClearTools();
    for (int id : tools) {
        if (id == kToolSeparator) {
            m_pToolBar->AddSeparator();
            continue;
        }
        const std::optional<ToolDef> tool = FindToolDef(id, v2Bar, generation);
        if (!tool)
            continue;
        const wxString tip = GuiString(tool->tipString);
        m_pToolBar->AddTool(ToWxId(id), ToolTextOf(*tool),
                            v2Bar ? DrawnToolBitmap(id, generation) : ToolBitmap(tool->icon));
        SetToolTipMarkup(m_pToolBar, ToWxId(id), ToolTipMarkupOf(tip), tip);
        // The frame shows a tool's long help in its status bar while the pointer is over it.
        m_pToolBar->SetToolLongHelp(ToWxId(id), PromptString(tool->promptString));
    }
    m_pToolBar->Realize();
    SizeToolsToTheirTexts(m_pToolBar);
    Layout();
}

CommandContext CListFrameBase::QueryContext() const
{
    CommandContext context;
    if (m_Query)
        context = m_Query();
    if (m_Views.pList)
        context.own = m_Views.pList->GetSelection();
    return context;
}

const CommandContext& CListFrameBase::CurrentContext()
{
    // Every control asks on the same idle pass; the selection of a long list is read once.
    if (!m_bContextFresh) {
        m_Context = QueryContext();
        m_bContextFresh = true;
    }
    return m_Context;
}

void CListFrameBase::OnTool(wxCommandEvent& event)
{
    // The exit button's command is posted anyway.
    m_Router.Post(FromWxId(event.GetId()));
}

void CListFrameBase::OnUpdateTool(wxUpdateUIEvent& event)
{
    // The bar asks for itself too: only its tools follow the rules, the bar stays usable.
    if (!m_pToolBar || !m_pToolBar->FindById(event.GetId())) {
        event.Skip();
        return;
    }
    const int id = FromWxId(event.GetId());
    event.Enable(m_Router.HasHandler(id) && IsToolButtonEnabled(m_Kind, id, CurrentContext()));
}

// ----- the old generations' frame

CSplitFrame::CSplitFrame(wxWindow* parent, CFrameCommandRouter& router)
    : CListFrameBase(parent, ListFrameKind::PreV2, router)
{
    CreateToolBar();
    ArrangeTools(PreV2ToolArrangement(), 0);
    m_Views = CreateJobViews(ListFrameKind::PreV2, this, nullptr, m_Router);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    sizer->Add(m_Views.pListWindow, 1, wxEXPAND);
    SetSizer(sizer);
}

// ----- the 2.0/3.0 frame

CSplitFrame2::CSplitFrame2(wxWindow* parent, CFrameCommandRouter& router)
    : CListFrameBase(parent, ListFrameKind::V2V3, router)
{
    m_pSearchBar = CreateSearchBar();
    CreateToolBar();
    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxSP_3D | wxSP_LIVE_UPDATE);
    m_pSplitter->SetMinimumPaneSize(50);
    m_Views = CreateJobViews(ListFrameKind::V2V3, m_pSplitter, m_pSplitter, m_Router);
    m_pSplitter->SplitHorizontally(m_Views.pListWindow, m_Views.pDetailWindow, kListHeight);
    // The list keeps its height and the detail row takes what the window gains: the splitter
    // is sized small first while the frame lays out, and a list that took every later pixel
    // left the details a sliver.
    m_pSplitter->SetSashGravity(0.0);
    m_nDetailHeight = kDetailHeight;

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pSearchBar, 0, wxEXPAND);
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    sizer->Add(m_pSplitter, 1, wxEXPAND);
    SetSizer(sizer);
    sizer->Hide(m_pSearchBar);
    SetGeneration(30, false);
}

wxPanel* CSplitFrame2::CreateSearchBar()
{
    auto* bar = new wxPanel(this, IDD_BT_SEARCH_BAR);
    auto iconButton = [bar](int id) {
        const wxString tip = GuiString(FindToolDef(id, true, 30)->tipString);
        auto* button = new wxButton(bar, id, ToolLabelOf(tip));
        button->SetBitmap(DrawnToolBitmap(id, 30));
        SetToolTipMarkup(button, ToolTipMarkupOf(tip), tip);
        return button;
    };
    wxButton* download = iconButton(IDC_SEARCH_DOWNLOAD);
    wxButton* clear = iconButton(IDC_SEARCH_CLEAR);
    m_pSearchStatus = new CVkTextStatic(bar, IDC_SEARCH_STATUS,
                                        wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    m_pSearchText = new wxTextCtrl(bar, IDC_SEARCH_TEXT, wxEmptyString, wxDefaultPosition,
                                   wxSize(200, -1), wxTE_PROCESS_ENTER);
    m_pSearchButton = new wxButton(bar, IDC_SEARCH_START, _("Search"));
    // The label before the edit is the status text, empty while no search runs: the edit is
    // named for what it searches, so a screen reader has more to say than "edit".
    SetAccessibleName(m_pSearchText, GuiString(IDS_CAT_BT_SEARCH));

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(download, 0, wxALL, 2);
    sizer->Add(clear, 0, wxALL, 2);
    sizer->AddStretchSpacer(1);
    // The status text is the label right before the search edit.
    sizer->Add(m_pSearchStatus, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    sizer->Add(m_pSearchText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    sizer->Add(m_pSearchButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    bar->SetSizer(sizer);
    bar->SetMinSize(wxSize(kSearchBarMinWidth, -1));

    bar->Bind(wxEVT_BUTTON, &CSplitFrame2::OnSearch, this);
    m_pSearchText->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        wxCommandEvent press(wxEVT_BUTTON, IDC_SEARCH_START);
        OnSearch(press);
    });
    bar->Bind(wxEVT_UPDATE_UI, &CSplitFrame2::OnUpdateSearch, this);
    // The search text is the bar's only text: Ctrl+V, Ctrl+X and Ctrl+C pressed on any other
    // control of the bar work on it.
    bar->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetModifiers() != wxMOD_CONTROL || FindFocus() == m_pSearchText) {
            event.Skip();
            return;
        }
        switch (event.GetKeyCode()) {
        case 'V': m_pSearchText->Paste(); break;
        case 'X': m_pSearchText->Cut(); break;
        case 'C': m_pSearchText->Copy(); break;
        default: event.Skip(); break;
        }
    });
    // A press on the bar's own background, or a click that brings the focus into the search
    // text, selects all of the text, ready to be replaced. The status label takes no clicks of
    // its own: a press on it is one on the bar.
    for (wxWindow* background : std::initializer_list<wxWindow*>{bar, m_pSearchStatus})
        background->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            OnSearchBarMouse(event, SearchBarSpot::Background);
        });
    m_pSearchText->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        OnSearchBarMouse(event, SearchBarSpot::SearchText);
    });
    m_pSearchText->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        OnSearchBarMouse(event, SearchBarSpot::SearchText);
    });
    return bar;
}

void CSplitFrame2::OnSearchBarMouse(wxMouseEvent& event, SearchBarSpot spot)
{
    // The default handling goes on either way (the text's own caret and selection, say).
    event.Skip();
    const bool select = event.LeftDown() ? m_SearchClicks.Press(spot, m_pSearchText->IsEnabled(),
                                                                FindFocus() == m_pSearchText)
                                         : m_SearchClicks.Release(spot);
    if (!select)
        return;
    // After the toolkit's own handling of the click, which would place the caret again.
    CallAfter([this] {
        m_pSearchText->SetFocus();
        // Selecting all leaves the caret at the end, in view (moving the caret in a one-line
        // entry would drop the selection).
        m_pSearchText->SelectAll();
    });
}

void CSplitFrame2::SetGeneration(int generation, bool rss)
{
    if (!m_ToolState.SetGeneration(generation, rss))
        return;
    ArrangeTools(V2ToolArrangement(m_ToolState.GetGeneration(), m_ToolState.IsRss()),
                 m_ToolState.GetGeneration());
}

void CSplitFrame2::ShowSearchBar(bool show)
{
    wxSizer* sizer = GetSizer();
    if (sizer->IsShown(m_pSearchBar) == show)
        return;
    sizer->Show(m_pSearchBar, show);
    sizer->Show(m_pToolBar, !show);
    Layout();
}

void CSplitFrame2::ShowDetailRow(bool show)
{
    if (show == IsDetailRowShown())
        return;
    if (!show) {
        // Before the frame is on screen the splitter has no real size yet: what the row has
        // then is no height the user chose.
        if (m_pSplitter->IsShownOnScreen())
            m_nDetailHeight =
                m_pSplitter->GetClientSize().GetHeight() - m_pSplitter->GetSashPosition();
        // Hiding the row keeps its view: it comes back as it was.
        m_pSplitter->Unsplit(m_Views.pDetailWindow);
        return;
    }
    m_Views.pDetailWindow->Show();
    // A negative position counts from the bottom; the splitter keeps it until it is tall enough.
    m_pSplitter->SplitHorizontally(m_Views.pListWindow, m_Views.pDetailWindow, -m_nDetailHeight);
}

bool CSplitFrame2::IsDetailRowShown() const { return m_pSplitter->IsSplit(); }

void CSplitFrame2::OnSearch(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_SEARCH_START: {
        // The text is handed over while the call runs.
        const wxString text = m_pSearchText->GetValue();
        intptr_t result = 0;
        m_Router.Send(WM_TRV_BT_SEARCH, reinterpret_cast<uintptr_t>(&text), 0, result);
        break;
    }
    case IDC_SEARCH_DOWNLOAD:
    case IDC_SEARCH_CLEAR: m_Router.Post(event.GetId()); break;
    default: event.Skip(); break;
    }
}

void CSplitFrame2::OnUpdateSearch(wxUpdateUIEvent& event)
{
    const int id = event.GetId();
    const CommandContext& context = CurrentContext();
    switch (id) {
    case IDC_SEARCH_START: {
        const wxString caption = SearchButtonCaption(context);
        if (!caption.empty() && m_pSearchButton->GetLabel() != caption)
            m_pSearchButton->SetLabel(caption);
        event.Enable(true);
        break;
    }
    case IDC_SEARCH_STATUS: {
        const wxString status = SearchStatusText(context);
        if (status != m_strLastStatus) {
            m_strLastStatus = status;
            m_pSearchStatus->SetLabelText(status); // holds the engine's name
            m_pSearchBar->Layout();
        }
        break;
    }
    case IDC_SEARCH_TEXT: event.Enable(IsToolButtonEnabled(m_Kind, id, context)); break;
    case IDC_SEARCH_DOWNLOAD:
    case IDC_SEARCH_CLEAR:
        event.Enable(m_Router.HasHandler(id) && IsToolButtonEnabled(m_Kind, id, context));
        break;
    default: event.Skip(); break;
    }
}
