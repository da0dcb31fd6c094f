// Packs handed on in a lobby: the host's offer (each pack's files packed into one text), its check,
// decoding an offered pack, comparing it with the local packs and keeping it as a local pack.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace content {

// File name -> the file's bytes.
using PackFiles = std::map<std::string, std::string>;

// One pack of an offer as a guest holds it: no files when its data could not be decoded.
struct Offered {
  std::string name, title;
  std::optional<PackFiles> files;
};

inline constexpr std::size_t kOfferMax = 6 * 1048576;        // characters of data in one offer
inline constexpr std::size_t kOfferPacks = 20;
inline constexpr std::size_t kPackInflateMax = 25165824;     // bytes of one inflated pack
inline constexpr std::size_t kPackFileMax = 8388608;         // bytes of one file of a pack

// "mod.json" and the eight table files.
const std::vector<std::string>& packFileNames();

// The offer of the named packs, in order: [{"name", "title", "data"}].
Result<JsonList> packOffer(const std::vector<std::string>& names);
// The offer list when the value is a valid offer (absent or null: an empty one).
std::optional<JsonList> offerOK(const Json* value);
Result<PackFiles> decodePack(std::string_view data);
// Whether the local pack of that name holds exactly these files; a kept copy's title does not count.
bool samePack(const std::string& name, const PackFiles& files, bool keptCopy);
// "new", "same" or "differs".
std::string packState(const std::string& name, const PackFiles& files);
// name + "-" + n, the name cut so that the whole has at most 40 characters.
Result<std::string> keptName(const std::string& name, int n);
// Keeps an offered pack as a local one; answers the name it is kept under.
Result<std::string> keepPack(const std::string& name, const PackFiles& files, const std::string& host,
                             const std::string& lang);

// The entries of an offer ("packs" of a "mod" message) decoded; an error when the offer cannot be
// taken at all (an entry whose title is no text).
Result<std::vector<Offered>> decodeOffer(const Json* packs);
// [{"name", "title", "state"}] for the page; "bad" for a pack without files.
JsonList offerStates(const std::vector<Offered>& offer);
// Keeps the offered pack of that name (a text), or all of them (anything else):
// [{"name", "as"}].
Result<JsonList> keepOffered(const std::vector<Offered>& offer, const Json* wanted, const std::string& host,
                             const std::string& lang);
// The host's name in a lobby state: the last player marked "host" with a name, else "Host".
std::string hostOf(const Json& state);

}  // namespace content
