// Every routine's address by its native's name (rt::NATIVE). The build generates them from
// routines.tsv beside the core, whose start and translated routines read them too; the layers
// above name them by either header.
#pragma once

#include "core/routine_addrs.h"
