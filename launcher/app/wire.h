// The launcher's composition root: it fills core's tables (the services of the folders above core and
// the route table) once at start. main.cpp calls it; so does every program that runs the server.
#pragma once
#include "core/route_table.h"

void wireLauncher();
// Every route of the launcher's local server (app/routes.cpp).
RouteTable launcherRoutes();
