// The settings page sends any JSON: the ordered reading of a change list, every schema row's check
// of any value, and the multiplayer defaults of any settings text decode or refuse cleanly; a
// value that passes its check passes again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/json.h"
#include "core/server.h"
#include "core/settings.h"
#include "settings_schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No engine beside the fuzzer: the fixes check keeps to the name rule and starts no process.
  static bool once = (setProgramDir("/nonexistent"), true);
  (void)once;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto changes = orderedValues(in))
    for (const auto& c : *changes) (void)checkSetting(c.sec, c.key, Json(c.text));
  // Every schema row against the input as a text and, when it parses, as a JSON value.
  auto asJson = parseJSON(in);
  for (const auto& row : zorbel::kSettingSpecs) {
    for (const Json& v : {Json(std::string(in)), asJson ? *asJson : Json()}) {
      auto r = checkSetting(row.section, row.key, v);
      if (r) {
        auto again = checkSetting(row.section, row.key, Json(*r));
        if (!again || *again != *r) std::abort();
      }
    }
  }
  // The lobby's defaults from any settings text (its sections over nothing).
  JsonObject values;
  for (const auto& [sec, keys] : sectioned(in)) {
    JsonObject o;
    for (const auto& [k, v] : keys) o[k] = Json(v);
    values[sec] = Json(std::move(o));
  }
  (void)mpDefaults(Json(std::move(values)));
  return 0;
}
