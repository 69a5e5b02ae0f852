#pragma once
// GTK is loaded by wx already; the few of its functions that wx does not wrap are looked up in
// the running program rather than built against.
#include <wx/string.h>

#include <dlfcn.h>

template <class Fn> Fn GtkFunction(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// Sets a text of the widget's accessible object through the ATK setter named (its name, its
// description), as a screen reader reads it.
inline void SetAccessibleText(void* widget, const char* setter, const wxString& text)
{
    using GetAccessible = void* (*)(void*);
    using SetText = void (*)(void*, const char*);
    static const auto get = GtkFunction<GetAccessible>("gtk_widget_get_accessible");
    const auto set = GtkFunction<SetText>(setter);
    if (!get || !set || !widget)
        return;
    if (void* accessible = get(widget))
        set(accessible, text.utf8_str());
}

// Connects a GObject signal; `destroy` frees `data` with the connection.
inline void ConnectSignal(void* instance, const char* signal, void (*handler)(), void* data,
                          void (*destroy)(void*, void*))
{
    using Connect =
        unsigned long (*)(void*, const char*, void (*)(), void*, void (*)(void*, void*), int);
    static const auto connect = GtkFunction<Connect>("g_signal_connect_data");
    if (connect && instance)
        connect(instance, signal, handler, data, destroy, 0);
    else
        destroy(data, nullptr);
}
