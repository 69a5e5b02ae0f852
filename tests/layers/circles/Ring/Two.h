#pragma once
#include "Below/Three.h"
