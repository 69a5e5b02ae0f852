#include "App/Toolkit/DisplayBackend.h"

#include <cstdlib>
#include <dlfcn.h>

void PreferX11Display()
{
    const char* chosen = std::getenv("GDK_BACKEND");
    if (chosen && *chosen)
        return;
    // GTK is loaded with wx, before main; looked up like the other GTK calls of this folder.
    using SetAllowedBackends = void (*)(const char*);
    const auto allow =
        reinterpret_cast<SetAllowedBackends>(dlsym(RTLD_DEFAULT, "gdk_set_allowed_backends"));
    if (allow)
        allow("x11,wayland");
}
