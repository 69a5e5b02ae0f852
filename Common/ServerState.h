#pragma once
// The state of one NAS as the server reports it in the state record, which the clients read.

enum SvrState : int {
    SVR_STATE_NONE = 0,
    SVR_STATE_STANDBY = 1,
    SVR_STATE_CONNECTING = 2,
    SVR_STATE_AUTH_FAILED = 3,
    SVR_STATE_DISCONNECTED = 4,
    SVR_STATE_DOWNLOADING = 5,
    SVR_STATE_NOT_CONFIGURED = 6,
    SVR_STATE_NOT_ENABLED = 7,
};

// The states in which a NAS can be used: connected, idle or downloading.
constexpr bool IsUsableState(int state)
{
    return state == SVR_STATE_STANDBY || state == SVR_STATE_DOWNLOADING;
}
