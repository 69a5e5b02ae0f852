#include "App/Views/JobListView.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/FrameCommandRouter.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Core/TaskList/HeaderStyle.h"
#include "App/Toolkit/CommandMenu.h"
#include "App/Toolkit/GtkLook.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Views/JobListHost.h"

#include <wx/menu.h>

#include <algorithm>
#include <wx/sizer.h>
#include <wx/translation.h>

// The virtual rows of the list: every value comes from the model when GTK draws it.
class CJobListDataModel final : public wxDataViewVirtualListModel {
public:
    explicit CJobListDataModel(const CJobListModel& rows)
        : wxDataViewVirtualListModel(0), m_Rows(rows)
    {
    }

    unsigned GetColumnCount() const override
    {
        return static_cast<unsigned>(m_Rows.GetColumns().size());
    }
    wxString GetColumnType(unsigned) const override { return wxS("string"); }
    void GetValueByRow(wxVariant& value, unsigned row, unsigned col) const override
    {
        const int r = static_cast<int>(row), c = static_cast<int>(col);
        // The type columns of "3.0" show a picture of the kind; here the kind is written, so
        // that a screen reader reads the same as a user sees.
        if (m_Rows.GetCellImage(r, c) >= 0) {
            value = TypeText(m_Rows.GetRow(r));
            return;
        }
        value = m_Rows.GetCellText(r, c);
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    static wxString TypeText(const CJobBaseData* data)
    {
        if (data && data->Kind() == JobRowKind::BT)
            return static_cast<const CBTJobData*>(data)->Type();
        if (data && data->Kind() == JobRowKind::Search)
            return static_cast<const CSearchResultJobData*>(data)->KindText();
        return wxString();
    }

    const CJobListModel& m_Rows;
};

CJobListView::CJobListView(wxWindow* parent, ListFrameKind, const CMorvaneRegistry* settings,
                           CFrameCommandRouter& router)
    : wxPanel(parent, wxID_ANY), m_Router(router)
{
    m_Model.SetObserver(this);
    m_Model.SetFrame(this);
    m_Model.SetSettings(settings);
    m_pCtrl = new wxDataViewCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxDV_MULTIPLE | wxDV_ROW_LINES);
    m_pData = new CJobListDataModel(m_Model);
    m_pCtrl->AssociateModel(m_pData.get());
    m_strName = _("Tasks");
    SetAccessibleName(m_pCtrl, m_strName);
    // A column without a stored width is as wide as its heading and typical cells in the list's
    // font; the heading's button and the cell draw a few pixels around the text.
    wxDataViewCtrl* ctrl = m_pCtrl;
    m_Model.SetColumnFit(
        {[ctrl](const wxString& text) { return ctrl->GetTextExtent(text).GetWidth(); },
         ctrl->FromDIP(16)});
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pCtrl, 1, wxEXPAND);
    SetSizer(sizer);

    m_pCtrl->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CJobListView::OnSelectionEvent, this);
    // The control reports every changed row as an event that climbs to the frame, a thousand a
    // poll on a busy NAS; nothing above the list listens for it.
    m_pCtrl->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, [](wxDataViewEvent&) {});
    m_pCtrl->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &CJobListView::OnContextMenu, this);
    BindContextMenuKeys(this, [this] {
        const wxDataViewItem item = m_pCtrl->GetCurrentItem();
        ShowContextMenu(item, KeyboardMenuPoint(this, m_pCtrl, item));
    });
}

CJobListView::~CJobListView()
{
    m_Model.SetObserver(nullptr);
    m_Model.SetFrame(nullptr);
    m_Model.SetDetailView(nullptr);
}

IJobListHost* CJobListView::Host() const
{
    return dynamic_cast<IJobListHost*>(wxGetTopLevelParent(const_cast<CJobListView*>(this)));
}

// ----- IJobListView

void CJobListView::RefreshList(int category, NasGeneration generation, CTaskInfoArray& tasks,
                               int supportedVersion, int credentialResult, int feedIndex,
                               const wxString& nas)
{
    m_Model.Refresh(JobListRefresh::OfNas(category, generation, tasks, supportedVersion,
                                          credentialResult, feedIndex, nas));
}

void CJobListView::ClearList() { m_Model.Clear(); }

TaskListSelection CJobListView::GetSelection() const { return m_Model.GetSelectionState(); }

int CJobListView::GetFocusedTaskId() const
{
    return m_Model.GetFocusedTaskId(m_Model.GetCategory(), m_Model.GetSelectedRow());
}

int32_t CJobListView::GetFocusedTaskType() const
{
    // The query forgets an announced row that no longer exists.
    auto& model = const_cast<CJobListModel&>(m_Model);
    return model.GetFocusedTaskType(model.GetCategory(), model.GetSelectedRow());
}

// ----- the model's notifications

void CJobListView::BuildColumns()
{
    m_pCtrl->ClearColumns();
    const std::vector<JobColumn>& columns = m_Model.GetColumns();
    for (int modelColumn : m_Model.GetDisplayOrder()) {
        const JobColumn& def = columns[static_cast<size_t>(modelColumn)];
        const unsigned col = static_cast<unsigned>(modelColumn);
        auto* renderer = new wxDataViewTextRenderer();
        renderer->SetAlignment((def.bRight ? wxALIGN_RIGHT : wxALIGN_LEFT) |
                               wxALIGN_CENTER_VERTICAL);
        auto* column = new wxDataViewColumn(m_Model.GetHeading(modelColumn), renderer, col,
                                            def.nWidth, def.bRight ? wxALIGN_RIGHT : wxALIGN_LEFT,
                                            wxDATAVIEW_COL_RESIZABLE);
        m_pCtrl->AppendColumn(column);
        // Headings are clicked to sort, but the sorting is the model's, not GTK's.
        BindHeadingActivation(column, [this, modelColumn] { m_Model.OnColumnClick(modelColumn); });
    }
    StyleHeadings(m_pCtrl, kTaskListHeaderClass,
                  [](int height) { return TaskListHeaderCss(kTaskListHeaderGradient, height); });
}

void CJobListView::UpdateHeadings()
{
    for (unsigned i = 0; i < m_pCtrl->GetColumnCount(); ++i) {
        wxDataViewColumn* column = m_pCtrl->GetColumn(i);
        const wxString title = m_Model.GetHeading(static_cast<int>(column->GetModelColumn()));
        if (column->GetTitle() != title)
            column->SetTitle(title);
    }
}

void CJobListView::OnColumnsRebuilt()
{
    // A screen reader names the list by what it shows: found torrents are no tasks.
    const wxString name =
        m_Model.GetCategory() == TRVCAT_BT_SEARCH ? GuiString(IDS_CAT_BT_SEARCH) : _("Tasks");
    if (name != m_strName) {
        m_strName = name;
        SetAccessibleName(m_pCtrl, name);
    }
    m_bApplyingSelection = true;
    m_pData->Reset(0);
    BuildColumns();
    m_pData->Reset(static_cast<unsigned>(m_Model.GetRowCount()));
    m_bApplyingSelection = false;
}

void CJobListView::OnCleared()
{
    m_bApplyingSelection = true;
    m_pData->Reset(0);
    m_pCtrl->ClearColumns();
    m_bApplyingSelection = false;
}

void CJobListView::OnRowDeleted(int row)
{
    m_bApplyingSelection = true;
    m_pData->RowDeleted(static_cast<unsigned>(row));
    m_bApplyingSelection = false;
}

void CJobListView::OnRowChanged(int row) { NotifyChanged(static_cast<unsigned>(row)); }

void CJobListView::NotifyChanged(unsigned row)
{
    if (!NotifyRowChanged(m_pCtrl, row))
        m_pData->RowChanged(row);
}

void CJobListView::OnRowsAppended(int first, int count)
{
    m_bApplyingSelection = true;
    if (first == 0) {
        m_pData->Reset(static_cast<unsigned>(first + count));
    } else {
        for (int i = 0; i < count; ++i)
            m_pData->RowAppended();
    }
    m_bApplyingSelection = false;
}

void CJobListView::OnRowsReordered()
{
    UpdateHeadings();
    // Every row may show another task now; the selection is set again right after.
    const int count = m_Model.GetRowCount();
    for (int row = 0; row < count; ++row)
        NotifyChanged(static_cast<unsigned>(row));
}

void CJobListView::OnSelectionSet(const std::vector<int>& rows)
{
    wxDataViewItemArray items;
    for (int row : rows)
        items.push_back(m_pData->GetItem(static_cast<unsigned>(row)));
    wxDataViewItemArray current;
    m_pCtrl->GetSelections(current);
    std::vector<unsigned> now, wanted;
    for (const wxDataViewItem& item : current)
        now.push_back(m_pData->GetRow(item));
    for (int row : rows)
        wanted.push_back(static_cast<unsigned>(row));
    std::sort(now.begin(), now.end());
    std::sort(wanted.begin(), wanted.end());
    if (now == wanted)
        return;
    m_bApplyingSelection = true;
    m_pCtrl->SetSelections(items);
    m_bApplyingSelection = false;
}

void CJobListView::OnSingleSelection(bool single)
{
    if (single == m_bSingle)
        return;
    m_bSingle = single;
    SetSingleSelection(m_pCtrl, single);
}

// ----- messages to the frame

void CJobListView::JobSelected(int row, bool posted)
{
    IJobListHost* frame = Host();
    if (!frame)
        return;
    if (posted)
        frame->PostFrameMessage(WM_TRV_JOB_SELECTED, 0, row);
    else
        frame->SendFrameMessage(WM_TRV_JOB_SELECTED, 0, row);
}

void CJobListView::DownloadCompleted(const wxString& text, int count)
{
    if (IJobListHost* frame = Host())
        frame->SendFrameMessage(WM_TRV_DOWNLOAD_COMPLETED, reinterpret_cast<uintptr_t>(&text),
                                count);
}

// ----- events

void CJobListView::OnSelectionEvent(wxDataViewEvent&)
{
    if (m_bApplyingSelection)
        return;
    wxDataViewItemArray items;
    m_pCtrl->GetSelections(items);
    std::vector<int> rows;
    for (const wxDataViewItem& item : items)
        rows.push_back(static_cast<int>(m_pData->GetRow(item)));
    std::sort(rows.begin(), rows.end());
    // The row the user just selected: the current row when it is selected (a click), else the
    // first row that was not selected before (a selection made without moving the cursor, as
    // assistive technologies do).
    int changed = -1;
    const wxDataViewItem current = m_pCtrl->GetCurrentItem();
    if (current.IsOk() &&
        std::binary_search(rows.begin(), rows.end(), static_cast<int>(m_pData->GetRow(current))))
        changed = static_cast<int>(m_pData->GetRow(current));
    for (size_t i = 0; changed < 0 && i < rows.size(); ++i)
        if (!m_Model.IsSelected(rows[i]))
            changed = rows[i];
    if (changed < 0 && !rows.empty())
        changed = rows.front();
    m_Model.OnSelectionChanged(rows, changed);
}

void CJobListView::OnContextMenu(wxDataViewEvent& event)
{
    ShowContextMenu(event.GetItem(), wxDefaultPosition);
}

void CJobListView::ShowContextMenu(const wxDataViewItem& item, const wxPoint& where)
{
    const int row = item.IsOk() ? static_cast<int>(m_pData->GetRow(item)) : -1;
    // A click below the rows opens nothing.
    if (row < 0)
        return;
    m_Model.OnRightButtonDown(row);
    const std::vector<MenuItem> items = TaskListMenu(m_Model.ContextMenuFacts());
    if (items.empty())
        return;
    wxMenu menu;
    FillCommandMenu(menu, items);
    const int chosen = GetPopupMenuSelectionFromUser(menu, where);
    if (chosen != wxID_NONE)
        m_Router.Post(FromWxId(chosen));
}
