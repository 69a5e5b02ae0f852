#include "TrevloServer/Node/SvrNodeBase.h"

CSvrNodeBase::CSvrNodeBase()
{
    // A 2.0 session the NAS no longer knows is renewed with the user and password the node holds,
    // unless the NAS refused them already in this poll cycle.
    m_requests.SetSessionLogin([this] {
        if (!Generation().Is20() || m_requests.LoginRefused())
            return static_cast<int>(NODE_RESULT_AUTH_FAILED);
        m_requests.LogLine("CSvrNodeBase::CheckAuthorization: Session refused, login again");
        return m_v20.Login(m_state.GetUser(), nullptr);
    });
}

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
