// An offered pack comes from another player: any data text decodes into a pack's files or fails with
// a message, within the inflate and file limits; the input is taken both as it is (base64) and as
// the raw stream a peer could have packed.
#include <cstdint>
#include <string>

#include "content/sharepacks.h"
#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  auto a = content::decodePack(in);
  auto b = content::decodePack(base64Encode(deflateBytes(in)));
  if (b)
    for (auto& [file, bytes] : *b)
      if (bytes.size() > content::kPackFileMax) __builtin_trap();
  (void)a;
  return 0;
}
