#include "Node/Part/Part.h"
#include "Above/Above.h"
