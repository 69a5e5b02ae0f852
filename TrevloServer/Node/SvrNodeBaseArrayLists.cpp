// The node array's wrappers of the list commands: each finds the node, runs its list read and
// turns the node result into the wrapper result the IPC handlers answer with.
#include "TrevloServer/Node/SvrNodeBaseArray.h"

namespace {

int ListResult(int nodeResult)
{
    switch (nodeResult) {
    case NODE_RESULT_OK: return SVR_RESULT_OK;
    case NODE_RESULT_AUTH_FAILED: return SVR_RESULT_AUTH_FAILED;
    case NODE_RESULT_OPERATION_FAILED: return SVR_RESULT_OPERATION_FAILED;
    default:
        // Also the generations without the list (6): for the client the NAS cannot answer.
        return SVR_RESULT_DISCONNECTED;
    }
}

} // namespace

int CSvrNodeBaseArray::QueryAccount(int index, int* errCode)
{
    // The node is held while it works, so one removed meanwhile is not freed under it.
    NodePtr node = GetAt(index);
    if (!node)
        return SVR_RESULT_DISCONNECTED;
    return ListResult(node->QueryAccount(errCode));
}

int CSvrNodeBaseArray::GetSearchEngines(int index)
{
    NodePtr node = GetAt(index);
    if (!node)
        return SVR_RESULT_DISCONNECTED;
    return ListResult(node->GetSearchEnginesV3());
}

int CSvrNodeBaseArray::DoBTSearch(int index, const wxString& engine, const wxString& keyword)
{
    NodePtr node = GetAt(index);
    if (!node)
        return SVR_RESULT_DISCONNECTED;
    return ListResult(node->DoBTSearchV3(engine, keyword));
}
