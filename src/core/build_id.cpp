/*
 * Stores the text of the QLM_BUILD macro in one constant array.
 */
#include "core/options.h"
#include "qlm_build.h"

const char qlm_build[] = QLM_BUILD;
