#pragma once
// The server program's settings store, opened as the program opens it, in the test process's own
// configuration folder: a test whose commands save the NAS list saves it there.
#include "Common/MorvaneRegistry.h"

struct PrivateServerStore : CMorvaneRegistry {
    PrivateServerStore() { Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer"); }
};
