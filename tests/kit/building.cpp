// The building of the start savegame (resource 43): the walking figures as the init data has them
// (the floors come with the content builder's records).
#include "kit.h"

namespace kit {

void add_building(TestGame& g) {
  // The six walking figures (30-byte records before the elevator's queue and the floors).
  constexpr size_t kSaveFigures = kSaveFloors - 2 - 12 - 6 * 30;
  put_start_figures(g.source1.res[43], kSaveFigures);
}

}  // namespace kit
