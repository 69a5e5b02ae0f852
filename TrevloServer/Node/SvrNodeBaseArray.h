#pragma once
// The server's NAS nodes, in the order they were added. The IPC handlers (several connection
// threads at once) and the main thread reach nodes only through this array.
//
// Nodes are shared-owned: an operation takes a node out under the array's lock and works on it
// without the lock, so a node deleted or replaced meanwhile stays alive until that operation is
// done, and no NAS request, worker stop or refresh wait ever holds the array's lock.
#include "TrevloServer/Node/SvrNodeBase.h"

#include <memory>
#include <mutex>
#include <vector>

class CSvrNodeBaseArray {
public:
    using NodePtr = std::shared_ptr<CSvrNodeBase>;

    CSvrNodeBaseArray() = default;
    virtual ~CSvrNodeBaseArray();
    CSvrNodeBaseArray(const CSvrNodeBaseArray&) = delete;
    CSvrNodeBaseArray& operator=(const CSvrNodeBaseArray&) = delete;

    // The index of the new node, or -1 with the reason in `code` (SvrResult). The worker is
    // not started here. `added` receives the new node: other connections may change the list
    // at once, so the index only tells where it was put.
    int AddServer(const wxString& host, int port, const wxString& user, const wxString& password,
                  int secure, int& code, NodeLogFn log, void* logContext, int savePassword,
                  int offline, NodePtr* added = nullptr);
    // AddServer in its two steps, for a caller that must put the node in under a lock of its own
    // (the NAS list's, so that no other save writes it before its own save is known to hold):
    // the node made and, unless offline, connected, without a lock; null with the reason in
    // `code`. Then the node put in: its index, or -1 (SVR_RESULT_EXISTS when another connection
    // added the same NAS meanwhile, SVR_RESULT_DISCONNECTED when the end of the program voids
    // the addition, in either step).
    NodePtr MakeServerNode(const wxString& host, int port, const wxString& user,
                           const wxString& password, int secure, int& code, NodeLogFn log,
                           void* logContext, int savePassword, int offline);
    // A node the array makes for a client's NAS pins its certificate into staged pins, which
    // become the list's when InsertNode puts it in.
    int InsertNode(const NodePtr& node, int& code);
    // Takes this very node out, wherever it is now, and stops its worker: SVR_RESULT_OK, or
    // SVR_RESULT_REJECTED when it is not in the list.
    int RemoveNode(const NodePtr& node);
    // Only takes this node out of the list, its worker left running: true when it was in it.
    bool TakeOutNode(const NodePtr& node);
    // The index, or the node, of the NAS at a host and port (the same NAS: see IsSameNas).
    int FindServer(const wxString& host, int port) const;
    NodePtr FindNode(const wxString& host, int port) const;
    // An edit of a NAS in its three steps, so that the caller can save the list as it will be
    // before the list changes. First a node for the new address, connected with the old one's
    // login and without a lock: null when the new address cannot be used (`code`
    // OPERATION_FAILED or DISCONNECTED); otherwise `code` is OK, DISABLED or AUTH_FAILED, each of
    // which replaces the old node. Its certificate pins are staged until it joins the list.
    NodePtr MakeEditedNode(const NodePtr& old, const wxString& newHost, int newPort, int newSecure,
                           int& code);
    // Whether `fresh` can take the place of `old` now: OK; REJECTED when `old` left the list,
    // DISCONNECTED when the program is ending, EXISTS when another NAS has the new address.
    int CheckReplaceable(const NodePtr& old, const NodePtr& fresh) const;
    // Puts `fresh` in the place of `old` (the same checks, under the array's lock) and its staged
    // pins in place of the old and new addresses' ones; the caller then starts the new worker
    // and stops the old one.
    int ReplaceNode(const NodePtr& old, const NodePtr& fresh);
    int ReLogin(const NodePtr& node, const wxString& host, int port, const wxString& user,
                const wxString& password, int savePassword);

    void SetClientConnected();
    void ResetClientConnected();
    void RefreshAll();
    // index -1: every node (all asked first, then waited for one by one).
    void RefreshAndWait(int index);
    static void RefreshAndWait(const NodePtr& node);
    // Opens the gate that holds each node, then asks and waits, node after node.
    void RefreshWithGates(int index);
    static void RefreshWithGates(const NodePtr& node);
    void StopAll();
    // The program is ending: from now on no node is added or connected, and every node is stopped
    // (each told first, then waited for, all within `waitMs` together), also those an AddServer
    // or ModifyServer is still connecting, so no request of any thread waits on a NAS any more.
    // False when a worker had not ended by then: one busy with something no stop reaches (the
    // parse of a large reply) still runs, and what it may touch must not be torn down.
    bool EndAll(uint32_t waitMs = CNodeWorker::kStopWaitMs);

    // The wrappers below run one operation on a node the caller took out of the array (so a
    // node removed and replaced meanwhile is never mistaken for another) and answer a SvrResult:
    // OK, AUTH_FAILED, OPERATION_FAILED, or DISCONNECTED for any other node result and for no
    // node.
    static int WrapperResult(int nodeResult);
    // The details of one task.
    int QueryBTDetail(const NodePtr& node, int32_t taskId, const wxString& type, int* errCode);

    // ----- wrappers of the list commands (block: array-wrappers)
    // The node reads its site accounts, its search engines, or searches (a generation without
    // accounts answers DISCONNECTED).
    int QueryAccount(const NodePtr& node, int* errCode);
    int GetSearchEngines(const NodePtr& node);
    int DoBTSearch(const NodePtr& node, const wxString& engine, const wxString& keyword);
    // RSS download filters. The list read fills the node's filter cache; the rename
    // exists on generation 2.0 only and answers DISCONNECTED for any other without a request.
    int QueryRSSManager(const NodePtr& node, int* err);
    int UpdateRSSFilterName(const NodePtr& node, int32_t id, const wxString& name, int* err);
    // (end block: array-wrappers)
    void RemoveAll();

    // The certificate pins every node made from now on checks against (kept with the NAS list).
    void SetPinStore(std::shared_ptr<ICertPinStore> store);

    NodePtr GetAt(int index) const;
    // A copy of the list: to walk the nodes without holding the lock.
    std::vector<NodePtr> Snapshot() const;

private:
    static bool IsAt(const CSvrNodeBase& node, const wxString& host, int port);

    // A fresh node with the array's pin store (staged: see MakeEditedNode), before it makes any
    // request.
    NodePtr MakeNode(bool staged) const;
    int CheckReplaceableLocked(const NodePtr& old, const NodePtr& fresh) const;
    // A node that connects before it joins the list is listed as connecting meanwhile, so that
    // EndAll reaches it; false (and not listed) once the program is ending.
    bool BeginConnecting(const NodePtr& node);
    // Under m_csArray.
    void EndConnectingLocked(const NodePtr& node);

    mutable std::mutex m_csArray;
    std::vector<NodePtr> m_Nodes;
    std::vector<NodePtr> m_Connecting;
    bool m_bEnding = false;
    std::shared_ptr<ICertPinStore> m_pPinStore;
};
