#pragma once
// Results of NAS operations (node results), of the node array's wrappers, and the NAS states the
// server reports.
#include "Common/ServerState.h"

// What one NAS operation returns.
enum NodeResult : int {
    NODE_RESULT_CREATE_FAILED = 0, // no transport could be created
    NODE_RESULT_SEND_FAILED = 1,
    NODE_RESULT_CONNECT_FAILED = 2,
    NODE_RESULT_HTTP_FAILED = 3, // no status line, or a status other than 200 and 401
    NODE_RESULT_NOT_FOUND = 4,   // 404 on the generation query: the NAS speaks 3.0
    NODE_RESULT_AUTH_FAILED = 5,
    NODE_RESULT_REQUEST_FAILED = 6,   // a request step failed, or no form for this generation
    NODE_RESULT_OPERATION_FAILED = 7, // no transport object, or the NAS reported an error
    NODE_RESULT_SERVICE_DISABLED = 8,
    NODE_RESULT_OK = 9,
};

// What the node array's wrappers return.
enum SvrResult : int {
    SVR_RESULT_EXISTS = 0,
    SVR_RESULT_REJECTED = 1,
    SVR_RESULT_NO_MEMORY = 2,
    SVR_RESULT_DISCONNECTED = 3,
    SVR_RESULT_AUTH_FAILED = 4,
    SVR_RESULT_OPERATION_FAILED = 5,
    SVR_RESULT_DISABLED = 6,
    SVR_RESULT_OK = 7,
};
