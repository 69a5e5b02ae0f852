#pragma once
// Handlers of the task commands: adding torrents, links and feed items, deleting and controlling
// tasks, enabling the download service, torrent files and details (see IpcHandlers.cpp).
#include "Common/IPCCmd.h"

#include <cstdint>

class CTrevloServerDlg;
struct IpcAnswer;
class CSocketManager;

// Each: (owner, request, the request's connection) -> the answer, its result and its reply.
#define TREVLO_TASK_HANDLER(name)                                                                  \
    IpcAnswer name(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot)
TREVLO_TASK_HANDLER(OnAddBTTask);
TREVLO_TASK_HANDLER(OnAddV1HttpTask);
TREVLO_TASK_HANDLER(OnAddV2HttpTask);
TREVLO_TASK_HANDLER(OnEnableGMill);
TREVLO_TASK_HANDLER(OnDelTask);
// Startv1Task, PauseTask, StopTask, UPTask, DownTask and StartV2Task: the verb comes from the id.
TREVLO_TASK_HANDLER(OnTaskOperation);
TREVLO_TASK_HANDLER(OnTaskDiagnosis);
TREVLO_TASK_HANDLER(OnDownFeed);
TREVLO_TASK_HANDLER(OnSetBTFileState);
TREVLO_TASK_HANDLER(OnQueryBTFiles);
TREVLO_TASK_HANDLER(OnQueryBTDetail);
TREVLO_TASK_HANDLER(OnSetBTFilestateV3);
#undef TREVLO_TASK_HANDLER
