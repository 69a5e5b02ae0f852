#pragma once
#include "Pair/Right.h"
