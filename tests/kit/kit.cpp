// Test kit: fixture builders (see kit.h).
#include "kit.h"
