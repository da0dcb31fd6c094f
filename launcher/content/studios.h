// Studios: the doors behind which they lie, the checks of a studios table, writing a selection's
// studios into the start savegame and the init data, and the studio list for the pages.
#pragma once
#include <utility>
#include <vector>

#include "content/game.h"
#include "core/messages.h"

namespace content {

inline constexpr size_t kFloorBytes = 14 * 122;
inline constexpr size_t kStudioBytes = 13 * 16;

// A door's place on the building plan: floors 1-7 in the right half from the bottom up, 8-13 in
// the left; x from the door's x code (80, 116, 180, 216), 0 for any other.
std::pair<int, int> doorPlace(int floor, int xcode);
std::vector<StudioDoor> studioDoors(ByteView floors);
std::vector<Msg> studioProblems(const Docs& docs, const Docs& original, const std::vector<StudioDoor>& doors);
// The document checks, then the studio checks joined with "; ".
Status gameProblems(const Game& game, const Docs& docs);
// The studios and the original floors written into a copy of the image; free studios behind public
// rooms get free-studio doors. An image too short, or bytes of the wrong length, stay as they are.
Bytes putStudios(ByteView image, ByteView studios, ByteView floors, size_t studiosOff, size_t floorsOff,
                 const std::vector<StudioDoor>& doors);
// One view per studio door when any studio differs from the original's, else none.
JsonList studioViews(const Game& game, const Docs& docs);

}  // namespace content
