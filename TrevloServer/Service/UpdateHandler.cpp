#include "TrevloServer/Service/UpdateHandler.h"

#include "Common/IpcCommands.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "TrevloServer/Update/UpdateCheck.h"

uint32_t OnQueryTrevloUpdate(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                             CSocketManager*)
{
    wxString version, link;
    // A failed check is answered too (with its result and no texts), so the client's queue
    // never waits for a reply that does not come.
    const uint32_t result =
        UpdateCheck::Run(ReadUpdateSource(dlg.GetStore()), InstalledVersion(), version, link);
    if (!BuildReply(reply, dlg.GetVendorKey(), request.GetCommand(), {result, version, link}))
        return IPCRESULT_MEMORY_ERROR;
    return result;
}
