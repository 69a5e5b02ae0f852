#include "TrevloServer/Node/SvrNodeBase.h"

CSvrNodeBase::CSvrNodeBase() = default;

CSvrNodeBase::~CSvrNodeBase() = default;

CNodeProtocol& CSvrNodeBase::Protocol()
{
    const NasGeneration generation = Generation();
    if (generation.IsLegacy())
        return m_legacy;
    if (generation.Is20())
        return m_v20;
    if (generation.Is30())
        return m_v30;
    return m_unknown;
}
