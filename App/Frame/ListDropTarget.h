#pragma once
// The drop target of the main frame and of the drop area: takes links (text, or the address
// list browsers drag) and torrent files (the address list file managers drag) and hands them to
// its owner as WM_TRV_DROP_TEXT or WM_TRV_DROP_TORRENTS; WM_TRV_DRAG_HIGHLIGHT tells the owner
// when an acceptable drag is over it.
#include "App/Core/Frame/DropCommands.h"

#include <wx/dnd.h>

#include <cstdint>
#include <functional>

class CServer;

class CListDropTarget final : public wxDropTarget {
public:
    // `send` is the owner's sent-message entry; `selected` the NAS selected in the tree now.
    using Sender = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
    CListDropTarget(Sender send, std::function<CServer*()> selected);

    // What a drop of `offer` does: the messages to the owner. Public so that a drop can be
    // played without a drag source.
    void Deliver(const DropOffer& offer);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

private:
    // Whether the drag offers a kind this target takes. The toolkit tells the kinds before the
    // drop but not the data: a mixture of files is refused when the data arrives.
    bool OffersKnownKind() const;

    Sender m_Send;
    std::function<CServer*()> m_Selected;
    wxDataObjectComposite* m_pData;
    wxCustomDataObject* m_pUriList;
    wxTextDataObject* m_pText;
};
