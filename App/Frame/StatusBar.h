#pragma once
// The main frame's status bar. Each pane's text is a label of its own, so a screen reader reads
// what the bar says as a user sees it, and a pane that has nothing to say (the pause time, the
// transfer totals while no NAS is shown) gives its width to the message pane, whose sentences
// then show whole.
#include <wx/statusbr.h>

#include <vector>

class wxStaticText;

class CStatusBar final : public wxStatusBar {
public:
    explicit CStatusBar(wxWindow* parent);

    // The panes, with their widths as wxStatusBar takes them (a negative width is a share of
    // what the others leave); a pane listed in `givingWay` is 0 wide while its text is empty.
    void SetPanes(const std::vector<int>& widths, const std::vector<int>& givingWay);

protected:
    void DoUpdateStatusText(int number) override;
    // The labels show the texts.
    void DrawFieldText(wxDC&, const wxRect&, int, int) override {}

private:
    bool GivesWay(int pane) const;
    void ApplyWidths();
    void PlaceLabels();

    std::vector<int> m_Widths;
    std::vector<int> m_GivingWay;
    std::vector<wxStaticText*> m_Labels;
};
