#include "App/Toolkit/DialogButtons.h"

#include <wx/button.h>
#include <wx/sizer.h>

OkCancelRow CreateOkCancelRow(wxWindow* parent, const OkCancelRowSpec& spec)
{
    OkCancelRow row;
    auto* sizer = new wxStdDialogButtonSizer;
    row.pSizer = sizer;
    row.pOk = new wxButton(parent, spec.okId != 0 ? spec.okId : wxID_OK, spec.okLabel);
    if (spec.okDefault)
        row.pOk->SetDefault();
    if (spec.okFocused)
        row.pOk->SetFocus();
    // Placed as the affirmative button whatever its id (AddButton knows the standard ids only).
    sizer->SetAffirmativeButton(row.pOk);
    if (spec.cancel)
        sizer->AddButton(new wxButton(parent, wxID_CANCEL, "Cancel"));
    sizer->Realize();
    if (spec.applyId != 0) {
        // The standard sizer knows an Apply button only by wxID_APPLY, and the dialogs keep their
        // own ids: it goes right before OK, where the standard sizer puts Apply on GTK.
        row.pApply = new wxButton(parent, spec.applyId, "Apply");
        size_t okIndex = 0;
        while (okIndex < sizer->GetItemCount() && sizer->GetItem(okIndex)->GetWindow() != row.pOk)
            ++okIndex;
        sizer->Insert(okIndex, row.pApply, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    }
    if (spec.extraId != 0) {
        row.pExtra = new wxButton(parent, spec.extraId, spec.extraLabel);
        sizer->Add(row.pExtra, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    }
    return row;
}
