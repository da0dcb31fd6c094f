// Nuked OPL3 as libadplug ships it; its header has no C++ guard of its own.
#pragma once
extern "C" {
#include <adplug/nukedopl.h>
}
