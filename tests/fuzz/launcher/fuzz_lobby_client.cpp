// The lobby client reads whatever the lobby it joined sends: a stand-in lobby on loopback answers the
// client's join with the input's lines, one message each, then closes. The client (in its self-test
// mode, so a "go" starts nothing) keeps going and its page document stays whole: every key there,
// a seat key never shown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "../../launcher/mp/fake_engine.h"
#include "kit.h"
#include "mp/client.h"

namespace {

using mptest::readAll;
using mptest::sendMsg;

struct Setup {
  kit::TempDir dir{"zorbel-fuzz-client"};
  int listener = -1;
  int port = 0;
  Setup() {
    if (!kit::make_test_game(dir.path / "game")) std::abort();
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      std::abort();
    port = ntohs(a.sin_port);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The stand-in lobby: takes the join, sends each line as one length-prefixed message, closes.
  std::thread lobby([&] {
    int fd = ::accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    unsigned char h[4];
    if (readAll(fd, reinterpret_cast<char*>(h), 4)) {
      std::string join(h[0] | h[1] << 8 | h[2] << 16, '\0');
      if (h[3] == 0 && readAll(fd, join.data(), join.size())) {
        std::string_view rest = in;
        while (!rest.empty()) {
          auto nl = rest.find('\n');
          std::string m(rest.substr(0, nl));
          rest = nl == rest.npos ? std::string_view{} : rest.substr(nl + 1);
          if (!sendMsg(fd, m)) break;
        }
      }
    }
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
  });

  auto c = std::make_shared<mp::Client>();
  {
    std::lock_guard g(c->mu);
    c->originalDir = (s.dir.path / "game").string();
    c->savesDir = (s.dir.path / "saves").string();
    c->dry = true;
  }
  if (c->join("127.0.0.1:" + std::to_string(s.port), "Fz")) {
    // The reader takes every message until the lobby closes.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const Json snap = c->snapshot();
      const Json* on = snap.get("connected");
      if (on && !on->truth()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Json doc = c->snapshot();
  const JsonObject* o = doc.obj();
  if (!o || o->size() != 19) std::abort();
  if (const Json* argv = doc.get("argv"); argv && argv->isList()) {
    const JsonList& l = *argv->list();
    for (std::size_t i = 0; i + 1 < l.size(); ++i)
      if (l[i].str() && *l[i].str() == "--mp-key" && !(l[i + 1].str() && *l[i + 1].str() == "*")) std::abort();
  }
  c->leave();
  lobby.join();
  return 0;
}
