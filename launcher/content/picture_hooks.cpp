// The server's picture routes and the desktop window's icon, over the picture cache of the game in
// use: a new cache whenever the server takes another game into use.
#include <map>
#include <mutex>

#include "content/api.h"
#include "content/font.h"
#include "content/icon.h"
#include "content/plan.h"
#include "content/sprites.h"
#include "core/content_api.h"
#include "core/messages.h"
#include "core/text.h"
#include "core/play.h"
#include "core/server.h"

namespace {

// Holding the game's shared_ptr keeps that object alive, so a later game cannot get the same
// address and pass for this one when picturesOf compares the pointers.
struct CacheOf {
  std::shared_ptr<const Game> game;
  std::shared_ptr<content::Pictures> pics;
};

// The mutex is held while the resource files are read, so requests arriving together wait for one
// load. The returned shared_ptr keeps a cache alive for its caller even after another game has
// replaced it here.
Result<std::shared_ptr<content::Pictures>> picturesOf(Server& s) {
  static std::mutex mu;
  static std::map<const Server*, CacheOf> caches;
  auto g = s.game();
  if (!g) return fail(msgError("no game files"));
  std::lock_guard lock(mu);
  CacheOf& c = caches[&s];
  if (c.game != g) {
    auto res = content::readResources(std::vector<std::filesystem::path>(g->paths.begin(), g->paths.end()));
    // A failed read leaves the entry as it was, with c.game still not equal to g, so the next call
    // tries again.
    if (!res) return fail(res.error());
    c.pics = std::make_shared<content::Pictures>(std::move(*res));
    c.game = g;
  }
  return c.pics;
}

Result<std::string> asText(Result<content::Bytes> r) {
  if (!r) return fail(r.error());
  return std::string(r->begin(), r->end());
}

}  // namespace

Result<std::string> spritePNG(Server& s, int bank, int n, bool transparent) {
  auto p = picturesOf(s);
  if (!p) return fail(p.error());
  return asText((*p)->spritePNG(bank, n, transparent));
}

Result<std::string> roomPNG(Server& s, int n) {
  auto p = picturesOf(s);
  if (!p) return fail(p.error());
  return asText((*p)->roomPNG(n));
}

Result<std::string> planPNG(Server& s) {
  auto p = picturesOf(s);
  if (!p) return fail(p.error());
  // The game is fetched a second time and may be gone since picturesOf, hence the null test; the
  // folder is then an empty string.
  auto g = s.game();
  return asText(content::planPNG(**p, {g ? g->dir : std::string(), s.root, enginePath()}));
}

std::string content::appIconPNG(const void*, int size, int variant) {
  content::Bytes b = content::iconPNG(size, variant == 1);
  return std::string(b.begin(), b.end());
}

namespace {

// A picture number: decimal with an optional sign; the last piece may end in ".png".
std::optional<int> pictureNumber(std::string piece, bool last) {
  // Only the last piece of the route loses its suffix: "7.png" becomes "7" there, but stays whole
  // as a bank number in front of another piece.
  if (last && piece.size() > 3 && piece.ends_with(".png")) piece.resize(piece.size() - 4);
  // The bounds are those of a 32-bit int, so the cast below loses nothing.
  auto v = parseWhole(piece, INT32_MIN, INT32_MAX);
  if (!v) return std::nullopt;
  return int(*v);
}

Answer pngOr400(Result<std::string> r) {
  if (!r) return errorAnswer(400, r.error().what());
  return Answer::picture(std::move(*r));
}

Answer noSuchThing(const std::string& lang) { return errorAnswer(400, Msg("no such thing").in(lang)); }

}  // namespace

Answer spriteRoute(const RouteCall& c) {
  // For the pieces "160" and "7.png" this asks for bank 160, picture 7, with transparency.
  auto b = pictureNumber(c.route[1], false), p = pictureNumber(c.route[2], true);
  if (!b || !p) return noSuchThing(c.lang);
  return pngOr400(spritePNG(c.s, *b, *p, true));
}

// The single number is a bank; its picture 0 is drawn without transparency.
Answer pictureRoute(const RouteCall& c) {
  auto b = pictureNumber(c.route[1], true);
  if (!b) return noSuchThing(c.lang);
  return pngOr400(spritePNG(c.s, *b, 0, false));
}

Answer roomRoute(const RouteCall& c) {
  auto p = pictureNumber(c.route[1], true);
  if (!p) return noSuchThing(c.lang);
  return pngOr400(roomPNG(c.s, *p));
}

Answer planRoute(const RouteCall& c) { return pngOr400(planPNG(c.s)); }
