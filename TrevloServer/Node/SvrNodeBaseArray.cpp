#include "TrevloServer/Node/SvrNodeBaseArray.h"

#include "Common/SameNas.h"
#include "TrevloServer/Transport/CertPinStore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace {

// The pins of a node made for a NAS a client adds or edits. Until the node joins the list, its
// handshakes pin into a staging area of their own (an edited entry starts afresh) and leave the
// list's pins alone, so a node that never joins leaves nothing in them and a save meanwhile never
// sees a pin of a NAS it does not list; once the node joins, the staged pins replace the old and
// new addresses' ones and every later call goes to the list's store.
class CEditPinStore : public ICertPinStore {
public:
    explicit CEditPinStore(std::shared_ptr<ICertPinStore> shared) : m_pShared(std::move(shared)) {}

    PinVerdict CheckOrPin(const std::string& nasKey, const CertFingerprint& fp) override
    {
        std::lock_guard lock(m_mutex);
        if (m_bCommitted)
            return m_pShared->CheckOrPin(nasKey, fp);
        const auto [it, inserted] = m_Staged.emplace(nasKey, fp);
        if (inserted)
            return PinVerdict::FirstUse;
        return it->second == fp ? PinVerdict::Match : PinVerdict::Mismatch;
    }
    std::optional<CertFingerprint> GetPin(const std::string& nasKey) const override
    {
        std::lock_guard lock(m_mutex);
        if (m_bCommitted)
            return m_pShared->GetPin(nasKey);
        const auto it = m_Staged.find(nasKey);
        if (it == m_Staged.end())
            return std::nullopt;
        return it->second;
    }
    void SetPin(const std::string& nasKey, const CertFingerprint& fp) override
    {
        std::lock_guard lock(m_mutex);
        if (m_bCommitted)
            m_pShared->SetPin(nasKey, fp);
        else
            m_Staged[nasKey] = fp;
    }
    void ClearPin(const std::string& nasKey) override
    {
        std::lock_guard lock(m_mutex);
        if (m_bCommitted)
            m_pShared->ClearPin(nasKey);
        else
            m_Staged.erase(nasKey);
    }

    // The edit stands: the entry's old and new addresses lose their pins, the staged ones
    // become the list's.
    void Commit(const std::string& oldKey, const std::string& newKey)
    {
        std::lock_guard lock(m_mutex);
        m_pShared->ClearPin(oldKey);
        m_pShared->ClearPin(newKey);
        for (const auto& [key, fp] : m_Staged)
            m_pShared->SetPin(key, fp);
        m_Staged.clear();
        m_bCommitted = true;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<ICertPinStore> m_pShared;
    std::map<std::string, CertFingerprint> m_Staged;
    bool m_bCommitted = false;
};

std::string PinKeyOf(const CSvrNodeBase& node)
{
    return MakeNasPinKey(node.GetNasHost(), node.GetNasPort());
}

// A node made with staged pins has joined the list: its pins become the list's, in place of
// those of its own address and of the address it takes over (the same for a NAS added).
void CommitStagedPins(CSvrNodeBase& node, const std::string& replacedKey)
{
    if (auto* staged = dynamic_cast<CEditPinStore*>(&node.GetCertPinStore()))
        staged->Commit(replacedKey, PinKeyOf(node));
}

} // namespace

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

CSvrNodeBaseArray::NodePtr CSvrNodeBaseArray::MakeNode(bool staged) const
{
    auto node = std::make_shared<CSvrNodeBase>();
    std::shared_ptr<ICertPinStore> pins;
    {
        std::lock_guard lock(m_csArray);
        pins = m_pPinStore;
    }
    if (pins && staged)
        node->SetCertPinStore(std::make_shared<CEditPinStore>(pins));
    else if (pins)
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

std::vector<CSvrNodeBaseArray::NodePtr> CSvrNodeBaseArray::Snapshot() const
{
    std::lock_guard lock(m_csArray);
    return m_Nodes;
}

bool CSvrNodeBaseArray::IsAt(const CSvrNodeBase& node, const wxString& host, int port)
{
    return IsSameNas(node.GetHost(), node.GetPort(), host, port);
}

CSvrNodeBaseArray::NodePtr CSvrNodeBaseArray::FindNode(const wxString& host, int port) const
{
    for (const auto& node : Snapshot()) {
        if (IsAt(*node, host, port))
            return node;
    }
    return nullptr;
}

int CSvrNodeBaseArray::FindServer(const wxString& host, int port) const
{
    const auto nodes = Snapshot();
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (IsAt(*nodes[i], host, port))
            return static_cast<int>(i);
    }
    return -1;
}

int CSvrNodeBaseArray::AddServer(const wxString& host, int port, const wxString& user,
                                 const wxString& password, int secure, int& code, NodeLogFn log,
                                 void* logContext, int savePassword, int offline, NodePtr* added)
{
    const NodePtr node = MakeServerNode(host, port, user, password, secure, code, log, logContext,
                                        savePassword, offline);
    const int index = node ? InsertNode(node, code) : -1;
    if (index >= 0 && added)
        *added = node;
    return index;
}

CSvrNodeBaseArray::NodePtr
CSvrNodeBaseArray::MakeServerNode(const wxString& host, int port, const wxString& user,
                                  const wxString& password, int secure, int& code, NodeLogFn log,
                                  void* logContext, int savePassword, int offline)
{
    if (FindServer(host, port) >= 0) {
        code = SVR_RESULT_EXISTS;
        return nullptr;
    }
    NodePtr node;
    try {
        node = MakeNode(offline != 1);
    } catch (const std::bad_alloc&) {
        code = SVR_RESULT_NO_MEMORY;
        return nullptr;
    }
    node->State().SetAddedOffline(offline);
    node->SetHost(host);
    node->State().SetSavePassword(savePassword);
    // Before the first request: why a NAS could not be added is told in the log.
    node->SetLogCallback(log, logContext);
    if (offline == 1) {
        node->SetConnectionInfo(host, user, password, port, secure);
    } else {
        if (!BeginConnecting(node)) {
            code = SVR_RESULT_DISCONNECTED;
            return nullptr;
        }
        int result = node->ConnectServer(host, user, port, password, secure);
        if (result != NODE_RESULT_OK && result != NODE_RESULT_AUTH_FAILED &&
            result != NODE_RESULT_SERVICE_DISABLED) {
            std::lock_guard lock(m_csArray);
            EndConnectingLocked(node);
            // The end of the program stopped the connection: the NAS is not unknown.
            code = m_bEnding ? SVR_RESULT_DISCONNECTED : SVR_RESULT_REJECTED;
            return nullptr;
        }
    }
    code = SVR_RESULT_OK;
    return node;
}

int CSvrNodeBaseArray::InsertNode(const NodePtr& node, int& code)
{
    const wxString host = node->GetHost();
    const int port = node->GetPort();
    std::unique_lock lock(m_csArray);
    EndConnectingLocked(node);
    // A node stopped while connecting, or one that would come after the end, is not listed; it
    // is told apart from a NAS that is not there, as an edit the end voids is.
    if (m_bEnding) {
        code = SVR_RESULT_DISCONNECTED;
        return -1;
    }
    // Another connection may have added the same NAS while this one was connecting.
    for (const auto& n : m_Nodes) {
        if (IsAt(*n, host, port)) {
            code = SVR_RESULT_EXISTS;
            return -1;
        }
    }
    m_Nodes.push_back(node);
    code = SVR_RESULT_OK;
    const int index = static_cast<int>(m_Nodes.size()) - 1;
    lock.unlock();
    CommitStagedPins(*node, PinKeyOf(*node));
    return index;
}

int CSvrNodeBaseArray::RemoveNode(const NodePtr& node)
{
    if (!TakeOutNode(node))
        return SVR_RESULT_REJECTED;
    node->StopThread(true);
    return SVR_RESULT_OK;
}

bool CSvrNodeBaseArray::TakeOutNode(const NodePtr& node)
{
    std::lock_guard lock(m_csArray);
    const auto it = std::find(m_Nodes.begin(), m_Nodes.end(), node);
    if (!node || it == m_Nodes.end())
        return false;
    m_Nodes.erase(it);
    return true;
}

CSvrNodeBaseArray::NodePtr CSvrNodeBaseArray::MakeEditedNode(const NodePtr& old,
                                                             const wxString& newHost, int newPort,
                                                             int newSecure, int& code)
{
    if (!old) {
        code = SVR_RESULT_DISCONNECTED;
        return nullptr;
    }
    const CNodeState::LoginData login = old->State().GetLoginData();
    NodePtr fresh = MakeNode(true);
    fresh->State().SetSavePassword(old->State().GetSavePassword());
    fresh->CopyLogCallback(*old);
    if (!BeginConnecting(fresh)) {
        code = SVR_RESULT_REJECTED;
        return nullptr;
    }
    const int result =
        fresh->ConnectServer(newHost, login.user, newPort, login.password, newSecure);
    {
        // Connected or not, nothing of it waits on a NAS any more until it is started.
        std::lock_guard lock(m_csArray);
        EndConnectingLocked(fresh);
    }
    switch (result) {
    case NODE_RESULT_OK: code = SVR_RESULT_OK; return fresh;
    case NODE_RESULT_SERVICE_DISABLED: code = SVR_RESULT_DISABLED; return fresh;
    case NODE_RESULT_AUTH_FAILED: code = SVR_RESULT_AUTH_FAILED; return fresh;
    case NODE_RESULT_OPERATION_FAILED: code = SVR_RESULT_OPERATION_FAILED; return nullptr;
    default: code = SVR_RESULT_DISCONNECTED; return nullptr;
    }
}

int CSvrNodeBaseArray::CheckReplaceable(const NodePtr& old, const NodePtr& fresh) const
{
    std::lock_guard lock(m_csArray);
    return CheckReplaceableLocked(old, fresh);
}

int CSvrNodeBaseArray::CheckReplaceableLocked(const NodePtr& old, const NodePtr& fresh) const
{
    // A list the program's end holds is no longer the NAS's to change: told apart from a NAS
    // that is gone, since the entry is still there.
    if (m_bEnding)
        return SVR_RESULT_DISCONNECTED;
    if (!old || !fresh || std::find(m_Nodes.begin(), m_Nodes.end(), old) == m_Nodes.end())
        return SVR_RESULT_REJECTED;
    // The entry's own address, in whatever case, stays its own.
    if (IsAt(*old, fresh->GetHost(), fresh->GetPort()))
        return SVR_RESULT_OK;
    for (const auto& n : m_Nodes) {
        if (n != old && IsAt(*n, fresh->GetHost(), fresh->GetPort()))
            return SVR_RESULT_EXISTS;
    }
    return SVR_RESULT_OK;
}

int CSvrNodeBaseArray::ReplaceNode(const NodePtr& old, const NodePtr& fresh)
{
    {
        std::lock_guard lock(m_csArray);
        // Other connections may have removed or replaced the old node, or taken the new address,
        // since the caller looked: then the edit is void and the list stays as it is.
        const int code = CheckReplaceableLocked(old, fresh);
        if (code != SVR_RESULT_OK)
            return code;
        // The old node's place, wherever other changes have moved it.
        *std::find(m_Nodes.begin(), m_Nodes.end(), old) = fresh;
    }
    CommitStagedPins(*fresh, PinKeyOf(*old));
    return SVR_RESULT_OK;
}

int CSvrNodeBaseArray::ReLogin(const NodePtr& node, const wxString& host, int port,
                               const wxString& user, const wxString& password, int savePassword)
{
    if (!node)
        return SVR_RESULT_REJECTED;
    node->State().SetSavePassword(savePassword);
    int result = node->ConnectServer(host, user, port, password, node->IsSecure() ? 1 : 0);
    node->OpenGateForState();
    if (result == NODE_RESULT_OK)
        return SVR_RESULT_OK;
    return result == NODE_RESULT_AUTH_FAILED ? SVR_RESULT_AUTH_FAILED : SVR_RESULT_REJECTED;
}

void CSvrNodeBaseArray::SetClientConnected()
{
    for (const auto& n : Snapshot())
        n->Worker().m_hClientConnectedEvent.Set();
}

void CSvrNodeBaseArray::ResetClientConnected()
{
    for (const auto& n : Snapshot())
        n->Worker().m_hClientConnectedEvent.Reset();
}

void CSvrNodeBaseArray::RefreshAll()
{
    for (const auto& n : Snapshot())
        n->Worker().m_hRefreshEvent.Set();
}

void CSvrNodeBaseArray::RefreshAndWait(const NodePtr& node)
{
    if (node)
        node->WaitRefreshDone(node->RequestRefresh());
}

void CSvrNodeBaseArray::RefreshAndWait(int index)
{
    if (index >= 0) {
        RefreshAndWait(GetAt(index));
        return;
    }
    auto nodes = Snapshot();
    std::vector<uint64_t> tickets;
    for (const auto& n : nodes)
        tickets.push_back(n->RequestRefresh());
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->WaitRefreshDone(tickets[i]);
}

void CSvrNodeBaseArray::RefreshWithGates(const NodePtr& node)
{
    if (!node)
        return;
    node->OpenGateForRefresh();
    node->WaitRefreshDone(node->RequestRefresh());
}

void CSvrNodeBaseArray::RefreshWithGates(int index)
{
    if (index >= 0) {
        RefreshWithGates(GetAt(index));
        return;
    }
    for (const auto& n : Snapshot())
        RefreshWithGates(n);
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

bool CSvrNodeBaseArray::BeginConnecting(const NodePtr& node)
{
    std::lock_guard lock(m_csArray);
    if (m_bEnding)
        return false;
    m_Connecting.push_back(node);
    return true;
}

void CSvrNodeBaseArray::EndConnectingLocked(const NodePtr& node)
{
    const auto it = std::find(m_Connecting.begin(), m_Connecting.end(), node);
    if (it != m_Connecting.end())
        m_Connecting.erase(it);
}

bool CSvrNodeBaseArray::EndAll(uint32_t waitMs)
{
    std::vector<NodePtr> nodes;
    {
        std::lock_guard lock(m_csArray);
        m_bEnding = true;
        nodes = m_Nodes;
        nodes.insert(nodes.end(), m_Connecting.begin(), m_Connecting.end());
    }
    for (const auto& n : nodes)
        n->StopThread(false);
    // One wait for all: each worker was told at once, so the ones waited for later had as long.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool ended = true;
    for (const auto& n : nodes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        ended =
            n->StopThread(true, static_cast<uint32_t>(std::max<int64_t>(left.count(), 0))) && ended;
    }
    return ended;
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
