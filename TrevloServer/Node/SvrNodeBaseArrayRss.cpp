// The node-array side of the RSS download filter commands: the node is taken out under the
// array's lock and asked without it, so a NAS removed meanwhile simply answers "disconnected".
#include "TrevloServer/Node/SvrNodeBaseArray.h"

namespace {

int ToSvrResult(int nodeResult)
{
    switch (nodeResult) {
    case NODE_RESULT_OK: return SVR_RESULT_OK;
    case NODE_RESULT_AUTH_FAILED: return SVR_RESULT_AUTH_FAILED;
    case NODE_RESULT_OPERATION_FAILED: return SVR_RESULT_OPERATION_FAILED;
    default: return SVR_RESULT_DISCONNECTED;
    }
}

} // namespace

int CSvrNodeBaseArray::QueryRSSManager(int index, int* err)
{
    const NodePtr node = GetAt(index);
    if (!node)
        return SVR_RESULT_DISCONNECTED;
    return ToSvrResult(node->QueryRSSManager(err));
}

int CSvrNodeBaseArray::UpdateRSSFilterName(int index, int32_t id, const wxString& name, int* err)
{
    const NodePtr node = GetAt(index);
    if (!node || node->GetVersion() != "2.0")
        return SVR_RESULT_DISCONNECTED;
    return ToSvrResult(node->UpdateRSSJobItemName(id, name, err));
}
