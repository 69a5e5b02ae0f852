#include "TrevloServer/Node/SvrNodeBaseArray.h"

#include <algorithm>

CSvrNodeBaseArray::~CSvrNodeBaseArray()
{
    StopAll();
    RemoveAll();
}

void CSvrNodeBaseArray::SetPinStore(std::shared_ptr<ICertPinStore> store)
{
    std::lock_guard lock(m_csArray);
    m_pPinStore = std::move(store);
}

CSvrNodeBaseArray::NodePtr CSvrNodeBaseArray::MakeNode() const
{
    auto node = std::make_shared<CSvrNodeBase>();
    std::shared_ptr<ICertPinStore> pins;
    {
        std::lock_guard lock(m_csArray);
        pins = m_pPinStore;
    }
    if (pins)
        node->SetCertPinStore(pins);
    return node;
}

CSvrNodeBaseArray::NodePtr CSvrNodeBaseArray::GetAt(int index) const
{
    std::lock_guard lock(m_csArray);
    if (index < 0 || index >= static_cast<int>(m_Nodes.size()))
        return nullptr;
    return m_Nodes[index];
}

int CSvrNodeBaseArray::GetCount() const
{
    std::lock_guard lock(m_csArray);
    return static_cast<int>(m_Nodes.size());
}

std::vector<CSvrNodeBaseArray::NodePtr> CSvrNodeBaseArray::Snapshot() const
{
    std::lock_guard lock(m_csArray);
    return m_Nodes;
}

int CSvrNodeBaseArray::Find(const wxString& host, int port, bool noCase) const
{
    auto nodes = Snapshot();
    for (size_t i = 0; i < nodes.size(); ++i) {
        wxString h = nodes[i]->GetHost();
        bool same = noCase ? h.CmpNoCase(host) == 0 : h == host;
        if (same && nodes[i]->GetPort() == port)
            return static_cast<int>(i);
    }
    return -1;
}

int CSvrNodeBaseArray::FindServer(const wxString& host, int port) const
{
    return Find(host, port, false);
}

int CSvrNodeBaseArray::FindServerNoCase(const wxString& host, int port) const
{
    return Find(host, port, true);
}

int CSvrNodeBaseArray::AddServer(const wxString& host, int port, const wxString& user,
                                 const wxString& password, int secure, int& code, NodeLogFn log,
                                 void* logContext, int savePassword, int offline)
{
    if (FindServer(host, port) >= 0) {
        code = SVR_RESULT_EXISTS;
        return -1;
    }
    NodePtr node;
    try {
        node = MakeNode();
    } catch (const std::bad_alloc&) {
        code = SVR_RESULT_NO_MEMORY;
        return -1;
    }
    node->m_bAddedOffline = offline;
    node->SetHost(host);
    node->m_bSavePassword = savePassword;
    if (offline == 1) {
        node->SetConnectionInfo(host, user, password, port, secure);
    } else {
        int result = node->ConnectServer(host, user, port, password, secure);
        if (result != NODE_RESULT_OK && result != NODE_RESULT_AUTH_FAILED &&
            result != NODE_RESULT_SERVICE_DISABLED) {
            code = SVR_RESULT_REJECTED;
            return -1;
        }
    }
    node->SetLogCallback(log, logContext);
    std::lock_guard lock(m_csArray);
    // Another connection may have added the same NAS while this one was connecting.
    for (const auto& n : m_Nodes) {
        if (n->GetHost() == host && n->GetPort() == port) {
            code = SVR_RESULT_EXISTS;
            return -1;
        }
    }
    m_Nodes.push_back(node);
    code = SVR_RESULT_OK;
    return static_cast<int>(m_Nodes.size()) - 1;
}

int CSvrNodeBaseArray::DelServer(const wxString& host, int port)
{
    NodePtr node;
    {
        std::lock_guard lock(m_csArray);
        for (auto it = m_Nodes.begin(); it != m_Nodes.end(); ++it) {
            if ((*it)->GetHost() == host && (*it)->GetPort() == port) {
                node = *it;
                m_Nodes.erase(it);
                break;
            }
        }
    }
    if (!node)
        return SVR_RESULT_REJECTED;
    node->StopThread(true);
    return SVR_RESULT_OK;
}

int CSvrNodeBaseArray::ModifyServer(int index, const wxString& newHost, int newPort, int newSecure,
                                    wxString& serverName)
{
    NodePtr old = GetAt(index);
    if (!old)
        return SVR_RESULT_DISCONNECTED;
    wxString user, password;
    {
        std::lock_guard lock(old->m_csNode);
        user = old->m_strUser;
        password = old->m_strPassword;
    }
    NodePtr fresh = MakeNode();
    fresh->m_bSavePassword = old->m_bSavePassword.load();
    fresh->CopyLogCallback(*old);
    int result = fresh->ConnectServer(newHost, user, newPort, password, newSecure);
    if (result != NODE_RESULT_OK && result != NODE_RESULT_SERVICE_DISABLED &&
        result != NODE_RESULT_AUTH_FAILED)
        return result == NODE_RESULT_OPERATION_FAILED ? SVR_RESULT_OPERATION_FAILED
                                                      : SVR_RESULT_DISCONNECTED;
    serverName = fresh->GetServerName();
    fresh->StartThread();
    fresh->m_hClientConnectedEvent.Set();
    old->StopThread(true);
    {
        std::lock_guard lock(m_csArray);
        // The old node's place, wherever other changes have moved it.
        auto it = std::find(m_Nodes.begin(), m_Nodes.end(), old);
        if (it != m_Nodes.end())
            *it = fresh;
        else
            m_Nodes.push_back(fresh);
    }
    switch (result) {
    case NODE_RESULT_OK: return SVR_RESULT_OK;
    case NODE_RESULT_SERVICE_DISABLED: return SVR_RESULT_DISABLED;
    default: return SVR_RESULT_AUTH_FAILED;
    }
}

int CSvrNodeBaseArray::ReLogin(int index, const wxString& host, int port, const wxString& user,
                               const wxString& password, int savePassword)
{
    NodePtr node = GetAt(index);
    if (!node)
        return SVR_RESULT_REJECTED;
    node->m_bSavePassword = savePassword;
    int result = node->ConnectServer(host, user, port, password, node->IsSecure() ? 1 : 0);
    node->OpenGateForState();
    if (result == NODE_RESULT_OK)
        return SVR_RESULT_OK;
    return result == NODE_RESULT_AUTH_FAILED ? SVR_RESULT_AUTH_FAILED : SVR_RESULT_REJECTED;
}

void CSvrNodeBaseArray::SetClientConnected()
{
    for (const auto& n : Snapshot())
        n->m_hClientConnectedEvent.Set();
}

void CSvrNodeBaseArray::ResetClientConnected()
{
    for (const auto& n : Snapshot())
        n->m_hClientConnectedEvent.Reset();
}

void CSvrNodeBaseArray::RefreshAll()
{
    for (const auto& n : Snapshot())
        n->m_hRefreshEvent.Set();
}

void CSvrNodeBaseArray::RefreshAndWait(int index)
{
    if (index >= 0) {
        if (NodePtr node = GetAt(index))
            node->WaitRefreshDone(node->RequestRefresh());
        return;
    }
    auto nodes = Snapshot();
    std::vector<uint64_t> tickets;
    for (const auto& n : nodes)
        tickets.push_back(n->RequestRefresh());
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->WaitRefreshDone(tickets[i]);
}

void CSvrNodeBaseArray::RefreshWithGates(int index)
{
    std::vector<NodePtr> nodes;
    if (index >= 0) {
        if (NodePtr node = GetAt(index))
            nodes.push_back(node);
    } else {
        nodes = Snapshot();
    }
    for (const auto& n : nodes) {
        n->OpenGateForState();
        n->WaitRefreshDone(n->RequestRefresh());
    }
}

void CSvrNodeBaseArray::StopAll()
{
    auto nodes = Snapshot();
    // Everyone is told first, so the waits below overlap instead of adding up.
    for (const auto& n : nodes)
        n->StopThread(false);
    for (const auto& n : nodes)
        n->StopThread(true);
}

void CSvrNodeBaseArray::RemoveAll()
{
    std::lock_guard lock(m_csArray);
    m_Nodes.clear();
}

int CSvrNodeBaseArray::WrapperResult(int nodeResult)
{
    switch (nodeResult) {
    case NODE_RESULT_OK: return SVR_RESULT_OK;
    case NODE_RESULT_AUTH_FAILED: return SVR_RESULT_AUTH_FAILED;
    case NODE_RESULT_OPERATION_FAILED: return SVR_RESULT_OPERATION_FAILED;
    default: return SVR_RESULT_DISCONNECTED;
    }
}

int CSvrNodeBaseArray::QueryBTDetail(const NodePtr& node, int32_t taskId, const wxString& type,
                                     int* errCode)
{
    return node ? WrapperResult(node->QueryTaskDetail(taskId, type, errCode))
                : SVR_RESULT_DISCONNECTED;
}
