#include "App/Toolkit/GtkTreeAccess.h"

#include "App/Toolkit/GtkFunctions.h"

#include <wx/dataview.h>

void MakeHeadingClickable(wxDataViewColumn* column)
{
    using SetClickable = void (*)(void*, int);
    static const auto fn = GtkFunction<SetClickable>("gtk_tree_view_column_set_clickable");
    if (fn && column && column->GetGtkHandle())
        fn(column->GetGtkHandle(), 1);
}

namespace {

void OnHeadingClicked(void* /*column*/, void* data)
{
    (*static_cast<std::function<void()>*>(data))();
}

void FreeHeadingHandler(void* data, void* /*closure*/)
{
    delete static_cast<std::function<void()>*>(data);
}

} // namespace

void BindHeadingActivation(wxDataViewColumn* column, std::function<void()> activated)
{
    MakeHeadingClickable(column);
    if (!column || !column->GetGtkHandle())
        return;
    // The handler lives as long as the column's GTK object: GObject frees it with the column.
    ConnectSignal(column->GetGtkHandle(), "clicked",
                  reinterpret_cast<void (*)()>(&OnHeadingClicked),
                  new std::function<void()>(std::move(activated)), &FreeHeadingHandler);
}

int TreeLevelIndent(wxDataViewCtrl* ctrl)
{
    // GTK's own default size, and the padding it adds to it on both sides.
    constexpr int kDefaultExpander = 14;
    constexpr int kExpanderPadding = 4;
    using StyleGet = void (*)(void*, const char*, ...);
    static const auto styleGet = GtkFunction<StyleGet>("gtk_widget_style_get");
    int expander = kDefaultExpander;
    if (styleGet && ctrl && ctrl->GtkGetTreeView())
        styleGet(ctrl->GtkGetTreeView(), "expander-size", &expander, nullptr);
    return expander + kExpanderPadding;
}

void CancelInPlaceEdits(wxWindow* window)
{
    using GetArea = void* (*)(void*);
    using StopEditing = void (*)(void*, int);
    static const auto getArea = GtkFunction<GetArea>("gtk_cell_layout_get_area");
    static const auto stop = GtkFunction<StopEditing>("gtk_cell_area_stop_editing");
    if (!getArea || !stop || !window)
        return;
    if (auto* ctrl = dynamic_cast<wxDataViewCtrl*>(window))
        for (unsigned i = 0; i < ctrl->GetColumnCount(); ++i) {
            // A column's cells share one area, which knows the entry of a running edit and
            // takes it away: the tree view is told to remove it.
            wxDataViewColumn* column = ctrl->GetColumn(i);
            if (void* area =
                    column && column->GetGtkHandle() ? getArea(column->GetGtkHandle()) : nullptr)
                stop(area, 1);
        }
    for (wxWindow* child : window->GetChildren())
        CancelInPlaceEdits(child);
}

bool NotifyRowChanged(wxDataViewCtrl* ctrl, unsigned row)
{
    // GtkTreeIter's layout: the model's stamp and three words of its own.
    struct TreeIter {
        int stamp = 0;
        void* data[3] = {};
    };
    using GetModel = void* (*)(void*);
    using NthChild = int (*)(void*, TreeIter*, TreeIter*, int);
    using NewPath = void* (*)(int*, size_t);
    using Changed = void (*)(void*, void*, TreeIter*);
    using FreePath = void (*)(void*);
    static const auto getModel = GtkFunction<GetModel>("gtk_tree_view_get_model");
    static const auto nthChild = GtkFunction<NthChild>("gtk_tree_model_iter_nth_child");
    static const auto newPath = GtkFunction<NewPath>("gtk_tree_path_new_from_indicesv");
    static const auto changed = GtkFunction<Changed>("gtk_tree_model_row_changed");
    static const auto freePath = GtkFunction<FreePath>("gtk_tree_path_free");
    if (!getModel || !nthChild || !newPath || !changed || !freePath || !ctrl ||
        !ctrl->GtkGetTreeView())
        return false;
    void* model = getModel(ctrl->GtkGetTreeView());
    int index = static_cast<int>(row);
    TreeIter iter;
    // The model fills the iterator as its own (a row past its end is no row at all).
    if (!model || !nthChild(model, &iter, nullptr, index))
        return true;
    void* path = newPath(&index, 1);
    if (!path)
        return false;
    changed(model, path, &iter);
    freePath(path);
    return true;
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
    SetAccessibleText(widget, "atk_object_set_name", name);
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

void LeaveAccessibilityBus()
{
    // GTK loads the bridge where an accessibility bus is wanted; without it there is nothing to
    // leave. The bridge's clean-up is safe to call when it never started.
    using Cleanup = void (*)();
    if (const auto cleanup = GtkFunction<Cleanup>("atk_bridge_adaptor_cleanup"))
        cleanup();
}

void BindContextMenuKeys(wxWindow* view, std::function<void()> open)
{
    // The hook sees the key before the focused child does and before GTK's own bindings.
    view->Bind(wxEVT_CHAR_HOOK, [open = std::move(open)](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool menuKey = key == WXK_MENU || key == WXK_WINDOWS_MENU;
        const bool shiftF10 = key == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT;
        if (!menuKey && !shiftF10) {
            event.Skip();
            return;
        }
        open();
    });
}

wxPoint KeyboardMenuPoint(wxWindow* view, wxDataViewCtrl* ctrl, const wxDataViewItem& item)
{
    if (!item.IsOk())
        return wxDefaultPosition;
    const wxRect rect = ctrl->GetItemRect(item);
    if (rect.IsEmpty())
        return wxDefaultPosition;
    return view->ScreenToClient(ctrl->ClientToScreen(rect.GetBottomLeft()));
}
