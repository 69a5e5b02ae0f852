#include "App/Views/JobTabView.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/FrameCommandRouter.h"
#include "App/Core/TaskList/JobDetail.h"
#include "App/Toolkit/GtkTreeAccess.h"

#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/translation.h>

namespace {

struct LabelDef {
    const char* text;
    bool heading; // a section heading in bold, without a value
};

// The General page: the "Transfer" section, then "General", each label with its value beside it.
const LabelDef kGeneralLabels[] = {
    {wxTRANSLATE("Transfer"), true},      {wxTRANSLATE("Time Elapsed"), false},
    {wxTRANSLATE("Downloaded"), false},   {wxTRANSLATE("Download Speed"), false},
    {wxTRANSLATE("Seeds"), false},        {wxTRANSLATE("Start Time"), false},
    {wxTRANSLATE("Uploaded"), false},     {wxTRANSLATE("Upload Speed"), false},
    {wxTRANSLATE("Peers"), false},        {wxTRANSLATE("Share Ratio"), false},
    {wxTRANSLATE("General"), true},       {wxTRANSLATE("Save As"), false},
    {wxTRANSLATE("Torrent Size"), false}, {wxTRANSLATE("Created On"), false},
    {wxTRANSLATE("Hash"), false},         {wxTRANSLATE("Comment"), false},
};

const LabelDef kHttpLabels[] = {
    {wxTRANSLATE("Transfer"), true},    {wxTRANSLATE("Status"), false},
    {wxTRANSLATE("Downloaded"), false}, {wxTRANSLATE("Download Speed"), false},
    {wxTRANSLATE("Progress"), false},   {wxTRANSLATE("Start Time"), false},
    {wxTRANSLATE("Time Left"), false},  {wxTRANSLATE("Finish Time"), false},
    {wxTRANSLATE("Paused"), false},     {wxTRANSLATE("General"), true},
    {wxTRANSLATE("File Name"), false},  {wxTRANSLATE("Size"), false},
    {wxTRANSLATE("Type"), false},       {wxTRANSLATE("Move the completed downloads to"), false},
};

// A scrolled page of labels with a value text after each (the label comes first in the same
// parent, so screen readers and tests find a value by its label).
template <size_t N, size_t M>
wxWindow* BuildValuePage(wxWindow* parent, const LabelDef (&labels)[N],
                         std::array<wxStaticText*, M>& values)
{
    auto* page = new wxScrolledWindow(parent);
    page->SetScrollRate(0, 10);
    auto* grid = new wxFlexGridSizer(2, wxSize(12, 4));
    grid->AddGrowableCol(1, 1);
    size_t next = 0;
    for (const LabelDef& def : labels) {
        auto* label = new wxStaticText(page, wxID_ANY, wxGetTranslation(def.text));
        if (def.heading) {
            // GTK restyles a label when it next draws, so the size it reports right after the
            // font changed is still that of the regular font, and the bold text would be cut
            // to it: the heading is as wide as its text measured in its own font.
            label->SetFont(label->GetFont().Bold());
            label->SetMinSize(label->GetTextExtent(label->GetLabelText()));
            grid->Add(label, 0, wxTOP, 6);
            grid->AddSpacer(0);
            continue;
        }
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
        auto* value = new wxStaticText(page, wxID_ANY, wxS("--"), wxDefaultPosition, wxDefaultSize,
                                       wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        grid->Add(value, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        if (next < M)
            values[next++] = value;
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 1, wxEXPAND | wxALL, 6);
    page->SetSizer(outer);
    return page;
}

template <size_t M>
void SetValues(std::array<wxStaticText*, M>& labels, const std::array<wxString, M>& texts)
{
    for (size_t i = 0; i < M; ++i)
        if (labels[i] && labels[i]->GetLabelText() != texts[i])
            labels[i]->SetLabelText(texts[i]); // NAS texts: an "&" is no mnemonic
}

} // namespace

CJobTabView::CJobTabView(wxWindow* parent, CFrameCommandRouter& router)
    : wxPanel(parent, wxID_ANY), m_Router(router)
{
    m_pBTTabs = new wxNotebook(this, wxID_ANY);
    auto* filesPage = new wxPanel(m_pBTTabs);
    m_pFiles = new wxDataViewListCtrl(filesPage, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxDV_SINGLE | wxDV_ROW_LINES);
    m_pFiles->AppendTextColumn(GuiString(IDS_JOB_NO_COLUMN), wxDATAVIEW_CELL_INERT, 60);
    m_pFiles->AppendTextColumn(GuiString(IDS_JOB_FILE_NAME), wxDATAVIEW_CELL_INERT, 1200);
    SetAccessibleName(m_pFiles, GuiString(IDS_JOB_FILES));
    auto* filesSizer = new wxBoxSizer(wxVERTICAL);
    filesSizer->Add(m_pFiles, 1, wxEXPAND);
    filesPage->SetSizer(filesSizer);
    m_pBTTabs->AddPage(filesPage, GuiString(IDS_JOB_FILES));
    m_pBTTabs->AddPage(BuildValuePage(m_pBTTabs, kGeneralLabels, m_General),
                       GuiString(IDS_JOB_GENERAL));

    m_pHttpTabs = new wxNotebook(this, wxID_ANY);
    m_pHttpTabs->AddPage(BuildValuePage(m_pHttpTabs, kHttpLabels, m_Http),
                         GuiString(IDS_JOB_HTTP_INFO));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pBTTabs, 1, wxEXPAND);
    sizer->Add(m_pHttpTabs, 1, wxEXPAND);
    SetSizer(sizer);
    sizer->Hide(m_pHttpTabs);

    m_pFiles->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &CJobTabView::OnFileActivated, this);
}

void CJobTabView::SetDetailKind(int kind)
{
    if (kind != m_nKind) {
        GetSizer()->Show(m_pBTTabs, kind == 0);
        GetSizer()->Show(m_pHttpTabs, kind == 1);
        Layout();
    }
    m_nKind = kind;
}

bool CJobTabView::ShowsRows(const std::vector<std::pair<wxString, wxString>>& rows) const
{
    if (m_pFiles->GetItemCount() != static_cast<int>(rows.size()))
        return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto row = static_cast<unsigned>(i);
        if (m_pFiles->GetTextValue(row, 0) != rows[i].first ||
            m_pFiles->GetTextValue(row, 1) != rows[i].second)
            return false;
    }
    return true;
}

void CJobTabView::ShowFiles(const CBTJobDetail* detail)
{
    const bool listed = detail && detail->eFiles == DetailFiles::Listed;
    const std::vector<std::pair<wxString, wxString>> rows = FilesTabRows(detail);
    const int n = static_cast<int>(rows.size());
    // A row that says the files are loading (or could not be read) goes whole rather than being
    // rewritten into another: the accessibility tree went on reading a rewritten row's old texts.
    if (!(listed && m_bFilesListed) && !ShowsRows(rows))
        m_pFiles->DeleteAllItems();
    m_bFilesListed = listed;
    // Only what differs is rewritten: the surplus rows go from the end, a changed row rewrites
    // its cells.
    while (m_pFiles->GetItemCount() > n)
        m_pFiles->DeleteItem(static_cast<unsigned>(m_pFiles->GetItemCount() - 1));
    for (int i = 0; i < n; ++i) {
        const auto& [number, name] = rows[static_cast<size_t>(i)];
        if (i < m_pFiles->GetItemCount()) {
            const auto row = static_cast<unsigned>(i);
            if (m_pFiles->GetTextValue(row, 0) != number)
                m_pFiles->SetTextValue(number, row, 0);
            if (m_pFiles->GetTextValue(row, 1) != name)
                m_pFiles->SetTextValue(name, row, 1);
            continue;
        }
        wxVector<wxVariant> row;
        row.push_back(wxVariant(number));
        row.push_back(wxVariant(name));
        m_pFiles->AppendItem(row);
    }
}

void CJobTabView::ShowBTDetail(const CBTJobDetail* detail)
{
    ShowFiles(detail);
    SetValues(m_General, GeneralPageTexts(detail));
}

void CJobTabView::ShowHttpTask(const CompactBTTask& task)
{
    SetValues(m_Http, HttpPageTexts(&task));
}

void CJobTabView::ClearDetails()
{
    m_pFiles->DeleteAllItems();
    m_bFilesListed = false;
    SetValues(m_General, GeneralPageTexts(nullptr));
    SetValues(m_Http, HttpPageTexts(nullptr));
    GetSizer()->Show(m_pBTTabs, true);
    GetSizer()->Show(m_pHttpTabs, false);
    Layout();
    m_nKind = 0;
}

void CJobTabView::OnFileActivated(wxDataViewEvent&)
{
    // The same command as the "BT File" button; a row that says the files are loading is none.
    if (m_bFilesListed && m_pFiles->GetItemCount() >= 1)
        m_Router.Post(IDC_TB_BT_FILE);
}
