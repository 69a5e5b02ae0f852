#include "App/Core/Frame/CommandOutcome.h"

wxString NasNameOf(const FrameParts& parts, const wxString& host, int port)
{
    const CServer* server = parts.tree.FindServer(host, port);
    return server && !server->m_strName.empty() ? server->m_strName : host;
}

bool TellNotCarriedOut(const FrameParts& parts, const RunOutcome& outcome, int commandText,
                       const wxString& host, int port)
{
    return TellNotCarriedOut(parts.dialogs, outcome, commandText, NasNameOf(parts, host, port));
}

uint32_t ToldResult(const FrameParts& parts, const RunOutcome& outcome, int commandText,
                    const wxString& host, int port)
{
    TellNotCarriedOut(parts, outcome, commandText, host, port);
    return outcome.Result();
}
