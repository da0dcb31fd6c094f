// The opened original game folder: its resource files, the original table documents (after the
// data fixes), the building's floor records and studio doors, and the game's strings. The server
// keeps the record of the folder in use; content opens and reads it (content/game.h).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"

namespace content {

// A studio's door in the building (from the floor records).
struct StudioDoor {
  int studio = 0, floor = 0, door = 0, room = 0, sign = 0, owner = 0, x = 0, y = 0;
  JsonObject json() const;
};

struct Layered;

struct Game {
  std::string dir;                 // absolute
  std::vector<std::string> paths;  // the resource files in overlay order (SOURCE1.RSC, SOURCE2.RSC)
  JsonObject original;             // the eight tables' documents after the data fixes (content::Docs)
  std::vector<std::string> datafixes;
  std::vector<std::uint8_t> floors;  // 14 floor records of 122 bytes from the start savegame
  std::vector<StudioDoor> doors;
  std::map<std::string, std::vector<std::string>> texts;  // the game's strings by language
  // The original with the original-screenplays rule laid over it, made on first use.
  mutable std::once_flag layerOnce;
  mutable std::shared_ptr<const Layered> layer;
};

}  // namespace content
