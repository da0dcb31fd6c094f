// The relay bridge: the engine speaks length-prefixed frames over raw TCP only, so for a game
// through the relay the launcher listens on 127.0.0.1 and carries every connection made to it over
// a websocket of its own to the relay's game path, frame for message, unchanged.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"
#include "mp/ws.h"

namespace mp {

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  using Report = std::function<void(const std::string& error)>;
  // Listens on 127.0.0.1 at a port the system chooses. Only the first connection has to come
  // within firstLimit seconds; report hears the first connection's websocket failure. The bridge
  // runs on ex, a single-threaded executor.
  static Result<std::shared_ptr<Bridge>> open(asio::any_io_executor ex, std::string url, double firstLimit,
                                              Report report);
  int port() const { return port_; }
  // Ends the bridge and everything it carries; from any thread, once (later calls do nothing).
  void close();
  bool isClosed();
  // Takes something to close at the end; a closed bridge closes it at once and answers false.
  bool keep(const void* id, std::function<void()> closer);
  void forget(std::initializer_list<const void*> ids);

  Bridge(asio::any_io_executor ex, std::string url) : ex_(std::move(ex)), url_(std::move(url)) {}

 private:
  Aw<void> acceptLoop(std::shared_ptr<tcp::acceptor> acc, double firstLimit, Report report);
  Aw<void> carry(std::shared_ptr<TcpConn> local, Report report);

  asio::any_io_executor ex_;
  std::string url_;
  int port_ = 0;
  std::mutex mu_;
  bool closed_ = false;
  std::vector<std::pair<const void*, std::function<void()>>> conns_;
};

}  // namespace mp
