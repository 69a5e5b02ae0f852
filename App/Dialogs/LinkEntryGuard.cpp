#include "App/Dialogs/LinkEntryGuard.h"

#include "App/Dialogs/TaskDialogWidgets.h"
#include "App/Toolkit/GtkFunctions.h"

#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

struct Guard {
    wxTextCtrl* entry;
    LinkEntryKind kind;
    std::function<wxString()> lastWhole;
    // A box's text when the user's current change began; set only while one runs.
    wxString atChangeStart;
    bool inChange = false;
};

void Refuse(Guard& guard, void* instance, const wxString& refusal)
{
    using StopEmission = void (*)(void*, const char*);
    static const auto stop = GtkFunction<StopEmission>("g_signal_stop_emission_by_name");
    if (stop)
        stop(instance, "insert-text");
    const wxString before = guard.lastWhole  ? guard.lastWhole()
                            : guard.inChange ? guard.atChangeStart
                                             : guard.entry->GetValue();
    // The box waits until the toolkit has ended the change the text came with. The call belongs
    // to the entry, so it is dropped with it.
    wxTextCtrl* entry = guard.entry;
    entry->CallAfter([entry, before, refusal] {
        // What the change removed first comes back (the entry's handlers see it as any change).
        if (entry->GetValue() != before)
            entry->SetValue(before);
        ShowTaskMessage(wxGetTopLevelParent(entry), refusal, BoxIcon::Error, wxString());
    });
}

// A box of links takes the lines of the text that fit in place of the whole text, and says
// which it left out.
void TakePart(Guard& guard, void* instance, size_t at, const LinkInsert& taken)
{
    using StopEmission = void (*)(void*, const char*);
    static const auto stop = GtkFunction<StopEmission>("g_signal_stop_emission_by_name");
    if (!stop)
        return;
    stop(instance, "insert-text");
    // What the change removed first (a selection the text replaces) stays removed, as the whole
    // text would have left it.
    const wxString current = guard.entry->GetValue();
    at = std::min(at, current.length());
    const wxString result = current.Left(at) + taken.kept + current.Mid(at);
    const long caret = static_cast<long>(at + taken.kept.length());
    wxTextCtrl* entry = guard.entry;
    entry->CallAfter([entry, result, caret, refusal = taken.refusal] {
        entry->SetValue(result);
        entry->SetInsertionPoint(caret);
        ShowTaskMessage(wxGetTopLevelParent(entry), refusal, BoxIcon::Error, wxString());
    });
}

void Judge(Guard& guard, void* instance, const char* text, int length, size_t at)
{
    const wxString inserted =
        wxString::FromUTF8(text, length < 0 ? wxString::npos : static_cast<size_t>(length));
    const LinkInsert taken = JudgeLinkInsert(guard.entry->GetValue(), at, inserted, guard.kind);
    if (taken.refusal.empty())
        return;
    if (taken.kept.empty())
        Refuse(guard, instance, taken.refusal);
    else
        TakePart(guard, instance, at, taken);
}

void OnEntryInsert(void* editable, const char* text, int length, int* position, void* data)
{
    Judge(*static_cast<Guard*>(data), editable, text, length,
          static_cast<size_t>(std::max(0, *position)));
}

void OnBufferInsert(void* buffer, void* iter, const char* text, int length, void* data)
{
    using IterOffset = int (*)(const void*);
    static const auto offsetOf = GtkFunction<IterOffset>("gtk_text_iter_get_offset");
    const int at = offsetOf ? offsetOf(iter) : 0;
    Judge(*static_cast<Guard*>(data), buffer, text, length, static_cast<size_t>(std::max(0, at)));
}

void OnBeginUserAction(void*, void* data)
{
    auto& guard = *static_cast<Guard*>(data);
    guard.atChangeStart = guard.entry->GetValue();
    guard.inChange = true;
}

void OnEndUserAction(void*, void* data)
{
    auto& guard = *static_cast<Guard*>(data);
    guard.inChange = false;
    guard.atChangeStart.clear();
}

template <class Handler> void (*Untyped(Handler handler))()
{
    return reinterpret_cast<void (*)()>(handler);
}

} // namespace

void GuardLinkEntry(wxTextCtrl* entry, LinkEntryKind kind, std::function<wxString()> lastWhole)
{
    // The entry's own widget for one line, the text buffer of a box's view: the signals' owner,
    // which frees the guard with its last connection.
    void* owner = entry->GetConnectWidget();
    if (entry->IsMultiLine()) {
        using GetBuffer = void* (*)(void*);
        static const auto buffer = GtkFunction<GetBuffer>("gtk_text_view_get_buffer");
        owner = buffer && owner ? buffer(owner) : nullptr;
    }
    auto guard = std::make_unique<Guard>(Guard{entry, kind, std::move(lastWhole), {}, false});
    Guard* data = guard.get();
    const auto keep = [](void*, void*) {};
    const auto free = [](void* g, void*) { delete static_cast<Guard*>(g); };
    if (!entry->IsMultiLine()) {
        ConnectSignal(owner, "insert-text", Untyped(&OnEntryInsert), guard.release(), free);
        return;
    }
    ConnectSignal(owner, "begin-user-action", Untyped(&OnBeginUserAction), data, keep);
    ConnectSignal(owner, "end-user-action", Untyped(&OnEndUserAction), data, keep);
    ConnectSignal(owner, "insert-text", Untyped(&OnBufferInsert), guard.release(), free);
}
