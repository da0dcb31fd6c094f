/*
 * Reads the studio doors out of the floors data, checks an edited studios table against the
 * original and the rooms behind those doors, and writes a chosen table back into an image. Reading
 * and writing share one layout: 122 bytes a floor, in which each door property used here is a run
 * of ten bytes, one for each door. The list of doors tells studioProblems which rooms are
 * consulates, putStudios which doors to rewrite and studioViews what to show.
 */
#include "content/studios.h"

#include <tuple>

#include "content/checks.h"

namespace content {

JsonObject StudioDoor::json() const {
  return JsonObject{{"studio", studio}, {"floor", floor}, {"door", door}, {"room", room},
                    {"sign", sign},     {"owner", owner}, {"x", x},       {"y", y}};
}

std::pair<int, int> doorPlace(int floor, int xcode) {
  // Floor 3 with code 116 gives x 61 + 160 = 221 and y 114 - 45 = 69. Floor 8 starts again at the
  // bottom, at y 99 like floor 1.
  int x = xcode == 80 ? 38 : xcode == 116 ? 61 : xcode == 180 ? 106 : xcode == 216 ? 129 : 0;
  if (floor <= 7) return {x + 160, 114 - 15 * floor};
  return {x, 219 - 15 * floor};
}

std::vector<StudioDoor> studioDoors(ByteView fl) {
  std::vector<StudioDoor> out;
  // Floor 0 is not searched, and data cut short ends the search at its last whole floor.
  for (int f = 1; f <= 13 && fl.size() >= 122 * size_t(f + 1); ++f) {
    size_t b = 122 * size_t(f);
    for (int k = 0; k < 10; ++k) {
      // For door 3 on floor 2 the record starts at 244 and the studio number lies at 244 + 110 + 3
      // = 357.
      int s = fl[b + 110 + size_t(k)];
      if (s < 1 || s > 12) continue;
      StudioDoor d;
      d.studio = s;
      d.floor = f;
      d.door = k;
      d.room = fl[b + 30 + size_t(k)];
      d.sign = fl[b + 40 + size_t(k)];
      d.owner = fl[b + 70 + size_t(k)];
      std::tie(d.x, d.y) = doorPlace(f, fl[b + size_t(k)]);
      out.push_back(d);
    }
  }
  return out;
}

namespace {

// The English and the German word for a field in a message; a name not listed here is treated as
// the extra bytes.
Word fieldWord(std::string_view f) {
  if (f == "size") return {"size", "Größe"};
  if (f == "renter") return {"renter", "Start"};
  if (f == "rent") return {"rent", "Grundmiete"};
  return {"unknown", "weitere Bytes"};
}

Msg wrapped(const TableDef& t, int id, std::string_view field, Msg problem) {
  return fieldProblem(t, id, fieldWord(field), std::move(problem));
}

}  // namespace

std::vector<Msg> studioProblems(const Docs& docs, const Docs& original, const std::vector<StudioDoor>& doors) {
  auto d = docs.find("studios");
  if (d == docs.end()) return {};
  auto recs = records(d->second);
  if (!recs) return {};
  // Stays empty when the original cannot be read; the loop over 1-12 then passes over each studio,
  // as there is nothing to compare it with.
  Records orig;
  if (auto o = original.find("studios"); o != original.end())
    if (auto r = records(o->second)) orig = std::move(*r);
  const TableDef& t = *tableDef("studios");
  std::map<int, int> roomOf;
  // When several doors lead to one studio, the room of the last one counts.
  for (auto& door : doors) roomOf[door.studio] = door.room;

  std::vector<Msg> out;
  if (auto z = recs->byId.find(0); z != recs->byId.end()) {
    const Json& r = *z->second;
    // An entry 0 holding only zeros and a null is accepted; one with content is reported.
    bool set = false;
    for (auto f : {"size", "renter", "rent"})
      if (auto v = intOf(r, f); v && *v != 0) set = true;
    if (auto* u = r.get("unknown"); u && !u->isNull()) set = true;
    if (set)
      out.emplace_back("{entry} #{id}: no such studio (the building has 1-12)",
                       std::vector<std::pair<std::string, Arg>>{{"entry", t.singular}, {"id", 0}});
  }
  std::vector<const Json*> starts;
  for (int j = 1; j <= 12; ++j) {
    auto ri = recs->byId.find(j);
    auto oi = orig.byId.find(j);
    if (ri == recs->byId.end() || oi == orig.byId.end()) continue;
    const Json& r = *ri->second;
    const Json& o = *oi->second;
    // The extra bytes may be absent or null, but when given they must equal the original's.
    if (auto* u = r.get("unknown"); u && !u->isNull()) {
      auto* ou = o.get("unknown");
      if (!ou || !equal(*u, *ou)) out.push_back(wrapped(t, j, "unknown", Msg("a studio takes only size, renter and rent")));
    }
    bool missing = false;
    for (auto f : {"size", "renter", "rent"})
      if (!r.get(f)) {
        out.push_back(wrapped(t, j, f, Msg("missing")));
        missing = true;
      }
    // The checks below need all three values, so a record with a gap stops here and is not
    // compared as a start studio either.
    if (missing) continue;
    int64_t size = lenientInt(r, "size"), renter = lenientInt(r, "renter"), rent = lenientInt(r, "rent");
    if (size < 1 || size > 3) out.push_back(wrapped(t, j, "size", between(size, 1, 3)));
    if (rent < 0 || rent > 1000000) out.push_back(wrapped(t, j, "rent", between(rent, 0, 1000000)));
    int64_t oRenter = lenientInt(o, "renter");
    // The original renter sorts the studios: 1-3 marks a start studio, whose renter must not
    // change, and anything else a public room. There a change from 0 to 255 passes for room 20 but
    // is reported for rooms 18 and 19.
    if (oRenter < 1 || oRenter > 3) {
      // A studio without a known door gets room 0 and so is no consulate.
      int room = roomOf.count(j) ? roomOf[j] : 0;
      bool consulate = room == 18 || room == 19;
      if (!consulate && renter != 0 && renter != 255)
        out.push_back(wrapped(t, j, "renter",
                              Msg("{value}: a public room is public (0) or a free studio (255)", {{"value", renter}})));
      if (consulate && renter != 0)
        out.push_back(wrapped(t, j, "renter", Msg("a consulate stays a public room: the terrorists come from it")));
    } else {
      starts.push_back(&r);
      if (renter != oRenter) out.push_back(wrapped(t, j, "renter", Msg("a station's start studio stays its station's")));
    }
  }
  // Comparing with the first one finds any difference, and a single message is given however many
  // differ.
  for (size_t i = 1; i < starts.size(); ++i)
    if (lenientInt(*starts[i], "size") != lenientInt(*starts[0], "size") ||
        lenientInt(*starts[i], "rent") != lenientInt(*starts[0], "rent")) {
      out.emplace_back("the three start studios differ: they have one size and one rent (no station starts better off)");
      break;
    }
  return out;
}

Status gameProblems(const Game& game, const Docs& docs) {
  // A failure here is returned alone; the messages of the studio and news checks are collected and
  // reported together.
  if (auto s = checkDocs(docs); !s) return s;
  std::vector<Msg> probs;
  if (docs.count("studios")) probs = studioProblems(docs, game.original, game.doors);
  for (Msg& m : newsProblems(docs, game.original)) probs.push_back(std::move(m));
  if (!probs.empty()) return fail(Error::of(Joined{"; ", std::move(probs)}));
  return {};
}

Bytes putStudios(ByteView image, ByteView studios, ByteView floors, size_t studiosOff, size_t floorsOff,
                 const std::vector<StudioDoor>& doors) {
  Bytes out(image.begin(), image.end());
  if (out.size() < studiosOff + kStudioBytes || out.size() < floorsOff + kFloorBytes || studios.size() != kStudioBytes ||
      floors.size() != kFloorBytes)
    return out;
  std::copy(studios.begin(), studios.end(), out.begin() + ptrdiff_t(studiosOff));
  // Has to come before the door changes, which it would otherwise overwrite.
  std::copy(floors.begin(), floors.end(), out.begin() + ptrdiff_t(floorsOff));
  for (auto& d : doors) {
    if (d.studio < 1 || d.studio > 12 || d.floor < 0 || d.floor > 13 || d.door < 0 || d.door > 9) continue;
    if (studios[16 * size_t(d.studio) + 3] != 255 || d.room < 16 || d.room > 24) continue;
    // Floor 2, door 3 gives floorsOff + 247; adding 30, 40 and 70 reaches the room, sign and owner
    // bytes that studioDoors reads. The range tests above keep these writes inside the floors
    // block.
    size_t b = floorsOff + 122 * size_t(d.floor) + size_t(d.door);
    out[b + 30] = 54;
    out[b + 40] = 137;
    out[b + 50] = 138;
    out[b + 70] = 0;
  }
  return out;
}

JsonList studioViews(const Game& game, const Docs& docs) {
  auto d = docs.find("studios");
  if (d == docs.end()) return {};
  auto recs = records(d->second);
  if (!recs) return {};
  Records orig;
  if (auto o = game.original.find("studios"); o != game.original.end())
    if (auto r = records(o->second)) orig = std::move(*r);
  JsonList views;
  bool anyChanged = false;
  for (auto& door : game.doors) {
    auto ri = recs->byId.find(door.studio);
    auto oi = orig.byId.find(door.studio);
    // A studio absent from the edited table is shown with its original record and so counts as
    // unchanged; one found in neither table gets no view.
    const Json* e = ri != recs->byId.end() ? ri->second : oi != orig.byId.end() ? oi->second : nullptr;
    if (!e) continue;
    JsonObject v = door.json();
    JsonObject name;
    for (auto lang : kLangs) {
      auto t = game.texts.find(std::string(lang));
      // The sign number is the index into each language's texts; a language without that text is
      // left out of the name.
      if (t != game.texts.end() && door.sign >= 0 && size_t(door.sign) < t->second.size())
        name[std::string(lang)] = t->second[size_t(door.sign)];
    }
    v["name"] = std::move(name);
    for (auto f : {"size", "renter", "rent"}) v[f] = lenientInt(*e, f);
    bool changed = oi == orig.byId.end() || !equal(*e, *oi->second);
    v["changed"] = changed;
    anyChanged |= changed;
    views.emplace_back(std::move(v));
  }
  if (!anyChanged) return {};
  return views;
}

}  // namespace content
