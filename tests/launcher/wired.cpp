// The launcher's tests run the program's own wiring: the services core calls upward and the route
// table, as main() installs them before anything else.
#include "app/wire.h"

namespace {
const bool wired = (wireLauncher(), true);
}  // namespace
