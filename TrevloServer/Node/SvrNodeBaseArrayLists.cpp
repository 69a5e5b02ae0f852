// The node array's wrappers of the list commands: each runs its node's list read and turns the
// node result into the wrapper result the IPC handlers answer with. The caller holds the node,
// so one removed meanwhile is not freed under it.
#include "TrevloServer/Node/SvrNodeBaseArray.h"

int CSvrNodeBaseArray::QueryAccount(const NodePtr& node, int* errCode)
{
    return node ? WrapperResult(node->QueryAccount(errCode)) : SVR_RESULT_DISCONNECTED;
}

int CSvrNodeBaseArray::GetSearchEngines(const NodePtr& node)
{
    return node ? WrapperResult(node->GetSearchEngines()) : SVR_RESULT_DISCONNECTED;
}

int CSvrNodeBaseArray::DoBTSearch(const NodePtr& node, const wxString& engine,
                                  const wxString& keyword)
{
    return node ? WrapperResult(node->DoBTSearch(engine, keyword)) : SVR_RESULT_DISCONNECTED;
}

int CSvrNodeBaseArray::QueryRSSManager(const NodePtr& node, int* err)
{
    return node ? WrapperResult(node->QueryRSSManager(err)) : SVR_RESULT_DISCONNECTED;
}

int CSvrNodeBaseArray::UpdateRSSFilterName(const NodePtr& node, int32_t id, const wxString& name,
                                           int* err)
{
    // A node of another generation is answered as a lost one, without a line in the log.
    if (!node || !node->Generation().Is20())
        return SVR_RESULT_DISCONNECTED;
    return WrapperResult(node->UpdateRSSFilterName(id, name, err));
}
