#pragma once
#include "Ring/Two.h"
