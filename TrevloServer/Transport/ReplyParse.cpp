#include "TrevloServer/Transport/ReplyParse.h"

#include "TrevloServer/Transport/NasTransportOwner.h"

namespace {

thread_local INasTransportOwner* t_owner = nullptr;
thread_local unsigned t_refused = 0;

void LogRefusal(const wxString& text)
{
    if (t_owner)
        t_owner->LogTransport(text);
}

double MiB(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

} // namespace

bool ReplyParseCharge::Take(size_t bodyBytes, size_t treeBytes, const char* what)
{
    m_share.Release();
    if (treeBytes != kTreeUnmeasured && treeBytes <= kMaxReplyTreeBytes &&
        m_share.GrowTo(bodyBytes + treeBytes))
        return true;
    ++t_refused;
    if (treeBytes == kTreeUnmeasured && ParseStopped())
        return false; // stopping: nothing to tell
    if (treeBytes == kTreeUnmeasured || treeBytes > kMaxReplyTreeBytes) {
        LogRefusal(wxString::Format("%s: reply refused: reading it would take more than the %.0f "
                                    "MiB a reply may take once parsed (its body: %zu bytes)",
                                    what, MiB(kMaxReplyTreeBytes), bodyBytes));
        return false;
    }
    LogRefusal(wxString::Format("%s: reply refused: reading it would take %.1f MiB, and the %.0f "
                                "MiB all replies may take at once has no room for it",
                                what, MiB(bodyBytes + treeBytes), MiB(m_share.Budget().Limit())));
    return false;
}

unsigned RefusedParses() { return t_refused; }

bool ParseStopped() { return t_owner && t_owner->GetStopFlag().load(std::memory_order_relaxed); }

ReplyParseScope::ReplyParseScope(INasTransportOwner& owner) : m_previous(t_owner)
{
    t_owner = &owner;
}

ReplyParseScope::~ReplyParseScope() { t_owner = m_previous; }
