/*
 * Calls GTK functions that wx does not wrap on the GTK widgets under wx controls: making a column
 * heading clickable, switching a tree view between single and multiple selection, and setting the
 * name a screen reader reads. Each function is found by name in the running program, once, into a
 * function-local static; a symbol not found, or a null control or widget, makes the call do
 * nothing.
 */
#include "App/Views/GtkTreeAccess.h"

#include <wx/dataview.h>

#include <dlfcn.h>

namespace {

template <class Fn>
Fn GtkFunction(const char* name)
{
    // RTLD_DEFAULT searches the program and every library already loaded, so GTK as loaded by wx
    // is found; the result is null when no such symbol exists.
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

} // namespace

void MakeHeadingClickable(wxDataViewColumn* column)
{
    using SetClickable = void (*)(void*, int);
    static const auto fn = GtkFunction<SetClickable>("gtk_tree_view_column_set_clickable");
    // The integer 1 is passed as GTK's true.
    if (fn && column && column->GetGtkHandle())
        fn(column->GetGtkHandle(), 1);
}

void SetSingleSelection(wxDataViewCtrl* ctrl, bool single)
{
    using GetSelection = void* (*)(void*);
    using SetMode = void (*)(void*, int);
    static const auto get = GtkFunction<GetSelection>("gtk_tree_view_get_selection");
    static const auto set = GtkFunction<SetMode>("gtk_tree_selection_set_mode");
    constexpr int kGtkSelectionSingle = 1, kGtkSelectionMultiple = 3;
    if (!get || !set || !ctrl || !ctrl->GtkGetTreeView())
        return;
    if (void* selection = get(ctrl->GtkGetTreeView()))
        set(selection, single ? kGtkSelectionSingle : kGtkSelectionMultiple);
}

namespace {

void NameWidget(void* widget, const wxString& name)
{
    using GetAccessible = void* (*)(void*);
    using SetName = void (*)(void*, const char*);
    static const auto get = GtkFunction<GetAccessible>("gtk_widget_get_accessible");
    static const auto set = GtkFunction<SetName>("atk_object_set_name");
    if (!get || !set || !widget)
        return;
    if (void* accessible = get(widget))
        set(accessible, name.utf8_str());
}

} // namespace

void SetAccessibleName(wxDataViewCtrl* ctrl, const wxString& name)
{
    if (ctrl)
        NameWidget(ctrl->GtkGetTreeView(), name);
}

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    if (window)
        NameWidget(window->GetHandle(), name);
}
