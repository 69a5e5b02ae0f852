#include "App/Toolkit/PopupMenu.h"

#include "App/Toolkit/GtkFunctions.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <cstdint>
#include <utility>

namespace {

// The trigger of the posted call being run; empty outside one.
CInputTrigger g_PostedTrigger;

// While one lives, pop-ups take `trigger` when no event is being handled.
class CPostedTriggerScope {
public:
    explicit CPostedTriggerScope(CInputTrigger trigger)
        : m_Previous(std::exchange(g_PostedTrigger, std::move(trigger)))
    {
    }
    ~CPostedTriggerScope() { g_PostedTrigger = std::move(m_Previous); }
    CPostedTriggerScope(const CPostedTriggerScope&) = delete;
    CPostedTriggerScope& operator=(const CPostedTriggerScope&) = delete;

private:
    CInputTrigger m_Previous;
};

// Takes the chosen item's id while the menu shows, and holds back the owner's own updating of
// ids that its menus share with the pop-up's (as wx's GetPopupMenuSelectionFromUser does).
class CPopupChoice : public wxEvtHandler {
public:
    explicit CPopupChoice(wxWindow& owner) : m_Owner(owner)
    {
        m_Owner.Bind(wxEVT_MENU, &CPopupChoice::OnMenu, this);
        m_Owner.Bind(wxEVT_UPDATE_UI, &CPopupChoice::OnUpdate, this);
    }
    ~CPopupChoice() override
    {
        m_Owner.Unbind(wxEVT_UPDATE_UI, &CPopupChoice::OnUpdate, this);
        m_Owner.Unbind(wxEVT_MENU, &CPopupChoice::OnMenu, this);
    }
    CPopupChoice(const CPopupChoice&) = delete;
    CPopupChoice& operator=(const CPopupChoice&) = delete;

    int Chosen() const { return m_Chosen; }

private:
    void OnMenu(wxCommandEvent& event) { m_Chosen = event.GetId(); }
    void OnUpdate(wxUpdateUIEvent&) {}

    wxWindow& m_Owner;
    int m_Chosen = wxID_NONE;
};

} // namespace

CInputTrigger CInputTrigger::Current()
{
    using GetEvent = void* (*)();
    using FreeEvent = void (*)(void*);
    static const auto get = GtkFunction<GetEvent>("gtk_get_current_event");
    static const auto release = GtkFunction<FreeEvent>("gdk_event_free");
    CInputTrigger trigger;
    // A copy of its own, which GTK frees.
    if (void* event = get && release ? get() : nullptr)
        trigger.m_Event = std::shared_ptr<void>(event, release);
    return trigger;
}

void CallAfterWithTrigger(wxEvtHandler& handler, std::function<void()> call)
{
    handler.CallAfter([trigger = CInputTrigger::Current(), call = std::move(call)] {
        CPostedTriggerScope scope(trigger);
        call();
    });
}

int PopupMenuSelection(wxWindow& owner, wxMenu& menu)
{
    using AtPointer = void (*)(void*, const void*);
    using PopupForTime = void (*)(void*, void*, void*, void*, void*, unsigned, uint32_t);
    using IsVisible = int (*)(void*);
    using Iterate = int (*)();
    static const auto atPointer = GtkFunction<AtPointer>("gtk_menu_popup_at_pointer");
    static const auto forTime = GtkFunction<PopupForTime>("gtk_menu_popup");
    static const auto visible = GtkFunction<IsVisible>("gtk_widget_get_visible");
    static const auto iterate = GtkFunction<Iterate>("gtk_main_iteration");
    if (!atPointer || !forTime || !visible || !iterate || !menu.m_menu)
        return owner.GetPopupMenuSelectionFromUser(menu);

    CInputTrigger trigger = CInputTrigger::Current();
    if (trigger.IsEmpty())
        trigger = g_PostedTrigger;
    CPopupChoice choice(owner);
    const wxMenuInvokingWindowSetter invoking(menu, &owner);
    menu.SetupBitmaps(&owner);
    // wx's handler of the menu's "hide" ends the wait below.
    menu.m_popupShown = true;
    if (!trigger.IsEmpty()) {
        atPointer(menu.m_menu, trigger.Event());
    } else {
        // An accessibility client's action comes with no input event at all. GTK's calls that
        // take one then warn (and at the pointer on Wayland show nothing); the call it keeps for
        // menus without one takes the time of the grab instead (now), as wx uses it on X11.
        forTime(menu.m_menu, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    // GTK shows nothing where it cannot grab the pointer.
    if (!visible(menu.m_menu))
        menu.m_popupShown = false;
    while (menu.m_popupShown)
        iterate();
    return choice.Chosen();
}
