// The hub's signals: USR1 drains, USR2 undrains, INT and TERM end the process after telling every
// game and letting the last bytes go out.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "mp/hub.h"

namespace mp {

void MpHub::startSignals() {
  signals_ = std::make_unique<asio::signal_set>(io, SIGUSR1, SIGUSR2, SIGINT);
  signals_->add(SIGTERM);
  // The pending wait holds the re-arming function; the function itself holds it only weakly, so the
  // two are freed when the signal set ends its last wait.
  auto wait = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> weak = wait;
  *wait = [this, weak] {
    signals_->async_wait([this, wait = weak.lock()](const boost::system::error_code& ec, int sig) {
      if (ec) return;
      if (sig == SIGUSR1) {
        std::lock_guard lk(mu);
        drain();
      } else if (sig == SIGUSR2) {
        std::lock_guard lk(mu);
        undrain();
      } else {
        // Not re-armed, so this runs once.
        endProcess("the server was stopped");
        return;
      }
      (*wait)();
    });
  };
  (*wait)();
}

void MpHub::endProcess(const std::string& why) {
  if (stopping_.exchange(true)) return;
  // The waits of the shutdown must not hold up the hub's own threads, which write the ends.
  stopper_ = std::thread([this, why] {
    shutdown(why);
    log.flush(1);
    std::fflush(nullptr);
    ::_exit(0);
  });
}

}  // namespace mp
