#include "Pair/Left.h"
