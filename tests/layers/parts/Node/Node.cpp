#include "Base/Base.h"
#include "Node/Part/Part.h"
