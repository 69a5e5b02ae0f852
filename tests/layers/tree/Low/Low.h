#pragma once
#include "Base/Base.h"
#include "NotInTheTree.h"
