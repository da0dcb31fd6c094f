// The stand-ins the resource and text tests ran on before the engine had its own heap and file
// natives. The engine has them now: the tests skip until their fixture opens the test game
// through the emulated DOS and the engine's heap.
#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>> standin_files;
uint32_t standin_heap = 0x60000;

bool res_standins_active() { return false; }
