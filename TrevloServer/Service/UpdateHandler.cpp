#include "TrevloServer/Service/UpdateHandler.h"

#include "Common/IpcCommands.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "TrevloServer/Update/UpdateCheck.h"

IpcAnswer OnQueryTrevloUpdate(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString version, link;
    // A failed check is answered too (with its result and no texts), so the client's queue
    // never waits for a reply that does not come. The end of the program ends the check too: a
    // release host that holds it must not hold the end.
    const uint32_t result = UpdateCheck::Run(ReadUpdateSource(dlg.GetStore()), InstalledVersion(),
                                             version, link, &dlg.GetStopFlag());
    return AnswerInShape(dlg.GetVendorKey(), request.GetCommand(), result, {result, version, link});
}
