#include "App/Toolkit/DialogButtons.h"

#include "App/Toolkit/GtkFunctions.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/translation.h>

#include <memory>

OkCancelRow CreateOkCancelRow(wxWindow* parent, const OkCancelRowOptions& options)
{
    OkCancelRow row;
    auto* sizer = new wxStdDialogButtonSizer;
    row.pSizer = sizer;
    row.pOk = new wxButton(parent, options.okId != 0 ? options.okId : wxID_OK, options.okLabel);
    row.pOk->SetDefault();
    if (options.okFocused)
        row.pOk->SetFocus();
    // Placed as the affirmative button whatever its id (AddButton knows the standard ids only).
    sizer->SetAffirmativeButton(row.pOk);
    if (options.cancel) {
        auto* cancel = new wxButton(parent, wxID_CANCEL, _("Cancel"));
        // A click on Cancel leaves the keyboard where it was: Cancel keeps nothing of what the
        // window holds, so the field it interrupts is not left (nor checked), while the keyboard
        // moving on to the button (Tab) is the user leaving that field like any other.
        using SetFocusOnClick = void (*)(void*, int);
        static const auto setFocusOnClick =
            GtkFunction<SetFocusOnClick>("gtk_widget_set_focus_on_click");
        if (setFocusOnClick && cancel->GetHandle())
            setFocusOnClick(cancel->GetHandle(), 0);
        sizer->AddButton(cancel);
    }
    sizer->Realize();
    if (options.applyId != 0) {
        // The standard sizer knows an Apply button only by wxID_APPLY, and the dialogs keep their
        // own ids: it goes right before OK, where the standard sizer puts Apply on GTK.
        row.pApply = new wxButton(parent, options.applyId, _("Apply"));
        size_t okIndex = 0;
        while (okIndex < sizer->GetItemCount() && sizer->GetItem(okIndex)->GetWindow() != row.pOk)
            ++okIndex;
        sizer->Insert(okIndex, row.pApply, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    }
    if (options.extraId != 0) {
        row.pExtra = new wxButton(parent, options.extraId, options.extraLabel);
        sizer->Add(row.pExtra, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    }
    return row;
}

void BindClickDeferred(wxWindow* window, int id, std::function<void()> action)
{
    auto busy = std::make_shared<bool>(false);
    window->Bind(
        wxEVT_BUTTON,
        [window, busy, action = std::move(action)](wxCommandEvent&) {
            if (*busy)
                return;
            *busy = true;
            // Dropped with the window when it goes first.
            window->CallAfter([window, busy, action] {
                auto* dialog = wxDynamicCast(wxGetTopLevelParent(window), wxDialog);
                if (!dialog) {
                    action();
                    *busy = false;
                    return;
                }
                // A Cancel or the close box may have ended the dialog first.
                if (!dialog->IsModal()) {
                    *busy = false;
                    return;
                }
                // A dialog run over this one since the press (a message box) has the
                // loop: the action waits until it has returned.
                RunWhenInnermost(*dialog, [busy, action] {
                    action();
                    *busy = false;
                });
            });
        },
        id);
}

void BindClickDeferred(wxButton* button, std::function<void()> action)
{
    BindClickDeferred(button, button->GetId(), std::move(action));
}
