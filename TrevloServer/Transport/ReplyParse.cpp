/*
 * Keeps, per thread, the NAS whose stop flag ends parsing; each scope saves the previous owner and
 * restores it, so scopes nest.
 */
#include "TrevloServer/Transport/ReplyParse.h"

#include "TrevloServer/Transport/NasTransportOwner.h"

namespace {

thread_local INasTransportOwner* t_owner = nullptr;

} // namespace

bool ParseStopped() { return t_owner && t_owner->GetStopFlag().load(std::memory_order_relaxed); }

ReplyParseScope::ReplyParseScope(INasTransportOwner& owner) : m_previous(t_owner)
{
    t_owner = &owner;
}

ReplyParseScope::~ReplyParseScope() { t_owner = m_previous; }
