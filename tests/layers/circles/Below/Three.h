#pragma once
#include "Ring/One.h"
