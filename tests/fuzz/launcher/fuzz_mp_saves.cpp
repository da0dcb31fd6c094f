// Network savegames and their game.json come from other players' machines: any bytes give a
// description object or an error, and any game.json gives the record the list reads (a list of
// packs, a settings object, a created text or null).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "mp/mpsaves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char t[] = "/tmp/fuzz-mp-saves-XXXXXX";
    const char* d = ::mkdtemp(t);
    if (!d) std::abort();
    return std::string(d);
  }();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto meta = mp::saveMeta(in);
  if (meta && !meta->isObject()) std::abort();
  std::string path = dir + "/game.json";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(in.data(), std::streamsize(in.size()));
  Json info = mp::gameInfo(path);
  const Json* packs = info.get("packs");
  const Json* settings = info.get("settings");
  const Json* created = info.get("created");
  if (!packs || !packs->isList() || !settings || !settings->isObject() || !created || !(created->isNull() || created->isString()))
    std::abort();
  for (auto& p : *packs->list())
    if (!p.isString()) std::abort();
  return 0;
}
