/*
 * Implements the drop target. The constructor registers the URI-list and text formats. The drag
 * callbacks report acceptance and highlighting through the owner's sender. OnData reads the
 * arrived data into a DropOffer, which Deliver classifies and forwards.
 */
#include "App/Frame/ListDropTarget.h"

#include "App/Core/Base/FrameMessages.h"

namespace {

const char kUriListFormat[] = "text/uri-list";

} // namespace

CListDropTarget::CListDropTarget(Sender send, std::function<CServer*()> selected)
    : m_Send(std::move(send)), m_Selected(std::move(selected))
{
    // SetDataObject hands the composite to the drop target, which owns it and its parts; the raw
    // member pointers are kept only for reading received data.
    m_pData = new wxDataObjectComposite;
    m_pUriList = new wxCustomDataObject(wxDataFormat(kUriListFormat));
    m_pText = new wxTextDataObject;
    // The address list first: a file manager offers its files as plain text too.
    m_pData->Add(m_pUriList, true);
    m_pData->Add(m_pText);
    SetDataObject(m_pData);
    SetDefaultAction(wxDragCopy);
}

bool CListDropTarget::OffersKnownKind() const
{
    // GetMatchingPair is not const in the toolkit, hence the cast.
    const wxDataFormat format = const_cast<CListDropTarget*>(this)->GetMatchingPair();
    return format != wxDF_INVALID;
}

wxDragResult CListDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def)
{
    // Entering is handled like hovering, so the highlight starts as soon as the drag arrives.
    return OnDragOver(x, y, def);
}

wxDragResult CListDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult)
{
    if (!OffersKnownKind())
        return wxDragNone;
    m_Send(WM_TRV_DRAG_HIGHLIGHT, 1, 0);
    return wxDragCopy;
}

void CListDropTarget::OnLeave() { m_Send(WM_TRV_DRAG_HIGHLIGHT, 0, 0); }

// Returning true lets the toolkit go on to OnData.
bool CListDropTarget::OnDrop(wxCoord, wxCoord) { return OffersKnownKind(); }

wxDragResult CListDropTarget::OnData(wxCoord, wxCoord, wxDragResult)
{
    if (!GetData()) {
        m_Send(WM_TRV_DRAG_HIGHLIGHT, 0, 0);
        return wxDragNone;
    }
    DropOffer offer;
    // The received format tells which part got the data; the URI-list bytes are not
    // zero-terminated, so their size bounds the copy.
    if (m_pData->GetReceivedFormat() == m_pUriList->GetFormat()) {
        const char* bytes = static_cast<const char*>(m_pUriList->GetData());
        offer = OfferFromUriList(std::string(bytes, bytes + m_pUriList->GetSize()));
    } else {
        // The toolkit hands text over as UTF-8 and keeps it Unicode.
        offer.bText = true;
        offer.strText = m_pText->GetText();
    }
    Deliver(offer);
    // The drag source is never told that something moved: its data stays where it was.
    return wxDragCopy;
}

void CListDropTarget::Deliver(const DropOffer& offer)
{
    switch (ClassifyDrop(offer)) {
    case DropKind::Text: {
        // The text here and the files below are locals passed by address, so the owner must use
        // them before the sender returns.
        const wxString text = offer.strText;
        m_Send(WM_TRV_DROP_TEXT, 0, reinterpret_cast<intptr_t>(&text));
        break;
    }
    case DropKind::Torrents: {
        const std::vector<wxString> files = TorrentFilesOf(offer.files);
        CServer* server = m_Selected ? m_Selected() : nullptr;
        m_Send(WM_TRV_DROP_TORRENTS, reinterpret_cast<uintptr_t>(server),
               reinterpret_cast<intptr_t>(&files));
        break;
    }
    case DropKind::Refused: break;
    }
    // The highlight is cleared after every delivery, a refused one included.
    m_Send(WM_TRV_DRAG_HIGHLIGHT, 0, 0);
}
