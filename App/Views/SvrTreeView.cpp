#include "App/Views/SvrTreeView.h"

#include "App/Core/FrameCommandRouter.h"
#include "App/Core/SvrTreeModel.h"

#include <wx/dataview.h>
#include <wx/sizer.h>

CSvrTreeView::CSvrTreeView(wxWindow* parent, CSvrTreeModel& model, CFrameCommandRouter& router)
    : wxPanel(parent), m_Model(model), m_Router(router)
{
    m_pTree = new wxDataViewCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxDV_SINGLE | wxDV_NO_HEADER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pTree, 1, wxEXPAND);
    SetSizer(sizer);
}

CSvrTreeView::~CSvrTreeView() = default;
