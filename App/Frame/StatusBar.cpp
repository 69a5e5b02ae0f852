/*
 * Shows each pane's text in a label of its own laid over the bar's field, and collapses any pane
 * listed as giving way to zero width while its text is empty. SetPanes stores the widths and adds
 * missing labels, ApplyWidths turns them into the widths in force and re-places the labels, and
 * DoUpdateStatusText copies the bar's text into the label, redoing widths only when a giving-way
 * pane empties or fills.
 */
#include "App/Frame/StatusBar.h"

#include <wx/stattext.h>

#include <algorithm>

CStatusBar::CStatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE)
{
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skip keeps the bar's own size handling; the labels follow the new field rects.
        event.Skip();
        PlaceLabels();
    });
}

void CStatusBar::SetPanes(const std::vector<int>& widths, const std::vector<int>& givingWay)
{
    m_Widths = widths;
    m_GivingWay = givingWay;
    SetFieldsCount(static_cast<int>(widths.size()));
    // Labels are only added, from the current count up to the pane count.
    for (size_t pane = m_Labels.size(); pane < widths.size(); ++pane) {
        // Sized by the bar, never by its text: a long text is cut at its pane's edge.
        auto* label = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                       wxST_NO_AUTORESIZE);
        label->Hide();
        m_Labels.push_back(label);
    }
    ApplyWidths();
}

bool CStatusBar::GivesWay(int pane) const
{
    return std::find(m_GivingWay.begin(), m_GivingWay.end(), pane) != m_GivingWay.end();
}

void CStatusBar::ApplyWidths()
{
    // With widths {-1, 80, 120} and an empty pane 1 giving way, the bar gets {-1, 0, 120}, so pane
    // 0 also takes those 80 pixels.
    std::vector<int> widths = m_Widths;
    for (size_t pane = 0; pane < widths.size(); ++pane)
        if (GivesWay(static_cast<int>(pane)) && GetStatusText(static_cast<int>(pane)).empty())
            widths[pane] = 0;
    SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    PlaceLabels();
    Refresh();
}

void CStatusBar::PlaceLabels()
{
    const int margin = FromDIP(3);
    for (size_t pane = 0; pane < m_Labels.size(); ++pane) {
        wxRect field;
        if (!GetFieldRect(static_cast<int>(pane), field))
            continue;
        wxStaticText* label = m_Labels[pane];
        // The label is centred vertically and no taller than its field; its width loses a margin
        // on each side, floored at 0.
        const int height = std::min(label->GetBestSize().y, field.height);
        label->SetSize(field.x + margin, field.y + (field.height - height) / 2,
                       std::max(field.width - 2 * margin, 0), height);
    }
}

void CStatusBar::DoUpdateStatusText(int number)
{
    if (number < 0 || static_cast<size_t>(number) >= m_Labels.size())
        return;
    wxStaticText* label = m_Labels[static_cast<size_t>(number)];
    const wxString text = GetStatusText(number);
    // Nothing changed, so there is no relayout.
    if (label->GetLabelText() == text && label->IsShown() == !text.empty())
        return;
    const bool wasEmpty = !label->IsShown();
    label->SetLabelText(text);
    label->Show(!text.empty());
    // The widths change only when a giving-way pane goes between empty and non-empty.
    if (GivesWay(number) && wasEmpty != text.empty())
        ApplyWidths();
}
