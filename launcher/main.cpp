// launcher: the pages, the commands and the multiplayer services.
#include "app/wire.h"
#include "core/launcher_main.h"
#include "mp/lobby_client.h"

int main(int argc, char** argv) {
  wireLauncher();
  // The program carries the real lobby client; the test programs plant their own services.
  mp::setServices(mp::liveServices());
  return launcherMain(argc, argv);
}
