#include "App/Core/Dialogs/ShareTimeDialog.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "Common/Server.h"

CShareTimeDialogCore::CShareTimeDialogCore(bool withDht, const wxString& host, int port,
                                           int category, int taskId, IShareTimeRequests* requests,
                                           FindServer find, FindTask findTask)
    : m_bWithDht(withDht), m_strHost(host), m_nPort(port), m_nCategory(category), m_nTaskId(taskId),
      m_pRequests(requests), m_Find(std::move(find)), m_FindTask(std::move(findTask))
{
}

ShareTimeRequest CShareTimeDialogCore::RequestFor(int get) const
{
    ShareTimeRequest request;
    request.nGet = get;
    request.strHost = m_strHost;
    request.nPort = m_nPort;
    request.nCategory = m_nCategory;
    request.nTaskId = m_nTaskId;
    return request;
}

CShareTimeDialogCore::Shown CShareTimeDialogCore::Read()
{
    m_Shown = Shown();
    if (!m_pRequests)
        return m_Shown;
    ShareTimeRequest request = RequestFor(1);
    if (CServer* server = m_Find ? m_Find(m_strHost, m_nPort) : nullptr)
        server->m_strShareTime.clear();
    if (m_pRequests->AccessShare(request) == 0) {
        if (CServer* server = m_Find ? m_Find(m_strHost, m_nPort) : nullptr) {
            m_Shown.shareTime = server->m_strShareTime;
            m_Shown.shareRead = true;
        }
    }
    if (m_bWithDht) {
        if (CServer* server = m_Find ? m_Find(m_strHost, m_nPort) : nullptr)
            server->m_dwDHT = 0;
        if (m_pRequests->AccessDHT(request) == 0) {
            if (CServer* server = m_Find ? m_Find(m_strHost, m_nPort) : nullptr) {
                m_Shown.dht = server->m_dwDHT == 1;
                m_Shown.dhtRead = true;
            }
        }
    }
    return m_Shown;
}

CShareTimeDialogCore::WriteEnd
CShareTimeDialogCore::Write(const wxString& shareTime, bool shareTyped, bool dht, bool dhtClicked)
{
    if (!m_pRequests)
        return WriteEnd::Failed;
    // Tasks ahead of it may have left the list while the dialog was open: its number now.
    if (m_FindTask) {
        const std::optional<int> now = m_FindTask();
        if (!now)
            return WriteEnd::Written;
        m_nTaskId = *now;
    }
    ShareTimeRequest request = RequestFor(0);
    request.strShareTime = shareTime;
    request.nDHT = dht ? 1 : 0;
    bool ok = true;
    // A value the dialog could not read is written only when the user gave one: what the
    // dialog merely shows in its place is not the task's setting.
    if (m_Shown.shareRead || shareTyped) {
        const uint32_t result = m_pRequests->AccessShare(request);
        if (result == kRequestNotCarriedOut)
            return WriteEnd::Kept;
        ok = result == 0 && ok;
    }
    if (m_bWithDht && (m_Shown.dhtRead || dhtClicked)) {
        const uint32_t result = m_pRequests->AccessDHT(request);
        if (result == kRequestNotCarriedOut)
            return WriteEnd::Kept;
        ok = result == 0 && ok;
    }
    return ok ? WriteEnd::Written : WriteEnd::Failed;
}
