#include "App/Toolkit/GtkLook.h"

#include "App/Toolkit/GtkFunctions.h"

#include <wx/dataview.h>
#include <wx/toolbar.h>

#include <memory>

namespace {

// A screen reader reads a plain tip as the control's description, but GTK gives it none for a
// tip in markup: the tip's text is told explicitly.
void DescribeWidget(void* widget, const wxString& text)
{
    SetAccessibleText(widget, "atk_object_set_description", text);
}

} // namespace

void SetToolTipMarkup(wxToolBar* bar, int toolId, const wxString& markup, const wxString& plain)
{
    using NthItem = void* (*)(void*, int);
    using SetMarkup = void (*)(void*, const char*);
    static const auto nth = GtkFunction<NthItem>("gtk_toolbar_get_nth_item");
    static const auto set = GtkFunction<SetMarkup>("gtk_tool_item_set_tooltip_markup");
    if (!bar)
        return;
    const int pos = bar->GetToolPos(toolId);
    // The bar holds its tools, separators included, in the order of wx's positions.
    void* item = nth && set && pos != wxNOT_FOUND && bar->GTKGetToolbar()
                     ? nth(bar->GTKGetToolbar(), pos)
                     : nullptr;
    if (!item) {
        bar->SetToolShortHelp(toolId, plain);
        return;
    }
    set(item, markup.utf8_str());
    // The tip goes to the tool's button.
    using GetChild = void* (*)(void*);
    static const auto child = GtkFunction<GetChild>("gtk_bin_get_child");
    if (child)
        DescribeWidget(child(item), plain);
}

void SetToolTipMarkup(wxWindow* control, const wxString& markup, const wxString& plain)
{
    using SetMarkup = void (*)(void*, const char*);
    static const auto set = GtkFunction<SetMarkup>("gtk_widget_set_tooltip_markup");
    if (!control)
        return;
    if (!set || !control->GetHandle()) {
        control->SetToolTip(plain);
        return;
    }
    set(control->GetHandle(), markup.utf8_str());
    DescribeWidget(control->GetHandle(), plain);
}

namespace {

// GTK's priority for a program's own style sheets: above the desktop's theme.
constexpr unsigned kApplicationPriority = 600;
constexpr int kFirstHeight = 24;
const char kStyleKey[] = "trevlo-heading-style";

struct HeadingStyle {
    std::function<wxString(int)> css;
    void* provider = nullptr;
    int height = 0;

    ~HeadingStyle()
    {
        using Unref = void (*)(void*);
        static const auto unref = GtkFunction<Unref>("g_object_unref");
        if (provider && unref)
            unref(provider);
    }

    void Load(int newHeight)
    {
        using Load = int (*)(void*, const char*, long, void**);
        using FreeError = void (*)(void*);
        static const auto load = GtkFunction<Load>("gtk_css_provider_load_from_data");
        static const auto freeError = GtkFunction<FreeError>("g_error_free");
        if (!load || newHeight == height)
            return;
        height = newHeight;
        void* error = nullptr;
        load(provider, css(height).utf8_str(), -1, &error);
        if (error && freeError)
            freeError(error);
    }
};

using StyleRef = std::shared_ptr<HeadingStyle>;

void FreeStyleRef(void* data, void* /*closure*/) { delete static_cast<StyleRef*>(data); }
void FreeStyleData(void* data) { delete static_cast<StyleRef*>(data); }

// GtkAllocation: x, y, width, height.
void OnHeadingAllocated(void* /*button*/, const int* allocation, void* data)
{
    if (allocation[3] > 1)
        (*static_cast<StyleRef*>(data))->Load(allocation[3]);
}

} // namespace

namespace {

void* StyleContextOf(void* widget)
{
    using GetContext = void* (*)(void*);
    static const auto get = GtkFunction<GetContext>("gtk_widget_get_style_context");
    return get && widget ? get(widget) : nullptr;
}

// What the headings' style keeps on a GTK object: the list's style on its tree view, a mark on
// each heading already styled.
void* KeptStyle(void* object)
{
    using GetData = void* (*)(void*, const char*);
    static const auto get = GtkFunction<GetData>("g_object_get_data");
    return get ? get(object, kStyleKey) : nullptr;
}

bool KeepStyle(void* object, void* data, void (*destroy)(void*))
{
    using SetDataFull = void (*)(void*, const char*, void*, void (*)(void*));
    static const auto set = GtkFunction<SetDataFull>("g_object_set_data_full");
    if (set)
        set(object, kStyleKey, data, destroy);
    return set != nullptr;
}

// The list's one style sheet, made on first use and kept with its tree view.
StyleRef* ListStyle(void* view, const char* cssClass, const std::function<wxString(int)>& css)
{
    using NewProvider = void* (*)();
    using AddClass = void (*)(void*, const char*);
    static const auto newProvider = GtkFunction<NewProvider>("gtk_css_provider_new");
    static const auto addClass = GtkFunction<AddClass>("gtk_style_context_add_class");
    if (auto* kept = static_cast<StyleRef*>(KeptStyle(view)))
        return kept;
    if (!newProvider || !addClass || !StyleContextOf(view))
        return nullptr;
    auto style = std::make_shared<HeadingStyle>();
    style->css = css;
    style->provider = newProvider();
    if (!style->provider)
        return nullptr;
    style->Load(kFirstHeight);
    auto* kept = new StyleRef(style);
    if (!KeepStyle(view, kept, &FreeStyleData)) {
        delete kept;
        return nullptr;
    }
    addClass(StyleContextOf(view), cssClass);
    return kept;
}

} // namespace

void StyleHeadings(wxDataViewCtrl* ctrl, const char* cssClass,
                   const std::function<wxString(int height)>& css)
{
    using AddProvider = void (*)(void*, void*, unsigned);
    using GetButton = void* (*)(void*);
    static const auto addProvider = GtkFunction<AddProvider>("gtk_style_context_add_provider");
    static const auto getButton = GtkFunction<GetButton>("gtk_tree_view_column_get_button");
    StyleRef* kept =
        ctrl && ctrl->GtkGetTreeView() ? ListStyle(ctrl->GtkGetTreeView(), cssClass, css) : nullptr;
    if (!kept || !addProvider || !getButton)
        return;

    // A provider added to a widget's style context styles that widget alone, so each heading
    // gets it; a theme's or another list's headings never see it.
    for (unsigned i = 0; i < ctrl->GetColumnCount(); ++i) {
        wxDataViewColumn* column = ctrl->GetColumn(i);
        void* button =
            column && column->GetGtkHandle() ? getButton(column->GetGtkHandle()) : nullptr;
        if (!button || KeptStyle(button) || !StyleContextOf(button))
            continue;
        addProvider(StyleContextOf(button), (*kept)->provider, kApplicationPriority);
        // The bands are laid out for the header's height, which only GTK knows.
        ConnectSignal(button, "size-allocate", reinterpret_cast<void (*)()>(&OnHeadingAllocated),
                      new StyleRef(*kept), &FreeStyleRef);
        KeepStyle(button, kept, nullptr);
    }
}

namespace {

const char kToolsClass[] = "trevlo-tools";

// The tools' own style sheet, for the bars that carry its class: the theme's wide padding each
// side of every tool (the button's, and its label's again on a button with a picture and a
// text), and round each separator, would push the last tools into the overflow.
bool InstallToolsStyle()
{
    using NewProvider = void* (*)();
    using Load = int (*)(void*, const char*, long, void**);
    using FreeError = void (*)(void*);
    using DefaultScreen = void* (*)();
    using AddForScreen = void (*)(void*, void*, unsigned);
    static const auto newProvider = GtkFunction<NewProvider>("gtk_css_provider_new");
    static const auto load = GtkFunction<Load>("gtk_css_provider_load_from_data");
    static const auto freeError = GtkFunction<FreeError>("g_error_free");
    static const auto screen = GtkFunction<DefaultScreen>("gdk_screen_get_default");
    static const auto add = GtkFunction<AddForScreen>("gtk_style_context_add_provider_for_screen");
    if (!newProvider || !load || !screen || !add || !screen())
        return false;
    void* provider = newProvider();
    if (!provider)
        return false;
    void* error = nullptr;
    load(provider,
         "toolbar.trevlo-tools button { padding-left: 3px; padding-right: 3px; }\n"
         "toolbar.trevlo-tools button label { padding-left: 0; padding-right: 0; }\n"
         "toolbar.trevlo-tools separator { margin-left: 2px; margin-right: 2px; }\n",
         -1, &error);
    if (error && freeError)
        freeError(error);
    // Kept for the program's life: the screen holds it for every bar made later.
    add(screen(), provider, kApplicationPriority);
    return true;
}

} // namespace

void SizeToolsToTheirTexts(wxToolBar* bar)
{
    using AddClass = void (*)(void*, const char*);
    static const auto addClass = GtkFunction<AddClass>("gtk_style_context_add_class");
    static const bool styled = InstallToolsStyle();
    if (styled && addClass && bar && bar->GTKGetToolbar() && StyleContextOf(bar->GTKGetToolbar()))
        addClass(StyleContextOf(bar->GTKGetToolbar()), kToolsClass);
    using CountItems = int (*)(void*);
    using NthItem = void* (*)(void*, int);
    using SetHomogeneous = void (*)(void*, int);
    static const auto count = GtkFunction<CountItems>("gtk_toolbar_get_n_items");
    static const auto nth = GtkFunction<NthItem>("gtk_toolbar_get_nth_item");
    static const auto set = GtkFunction<SetHomogeneous>("gtk_tool_item_set_homogeneous");
    if (!bar || !count || !nth || !set || !bar->GTKGetToolbar())
        return;
    void* toolbar = bar->GTKGetToolbar();
    for (int i = 0, n = count(toolbar); i < n; ++i)
        if (void* item = nth(toolbar, i))
            set(item, 0);
}
