// The pack offer a lobby client holds, over the sharing services of sharepacks.h.
#include "mp/lobby_client.h"

namespace mp {

Status takeOffer(LobbyClient& c, const Json* packs) {
  auto offer = content::decodeOffer(packs);  // decoded before the lock: it may take a while
  if (!offer) return fail(offer.error());
  std::lock_guard g(c.mu);
  c.offer = std::move(*offer);
  return {};
}

JsonList offerView(const LobbyClient& c) { return content::offerStates(c.offer); }

Result<JsonList> keepOffer(LobbyClient& c, const Json* name, const std::string& lang) {
  std::vector<content::Offered> offer;
  std::string host;
  {
    std::lock_guard g(c.mu);
    offer = c.offer;
    host = content::hostOf(c.state);
  }
  return content::keepOffered(offer, name, host, lang);
}

}  // namespace mp
