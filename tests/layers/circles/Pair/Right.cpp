#include "Pair/Right.h"

#include "Pair/Left.h"
