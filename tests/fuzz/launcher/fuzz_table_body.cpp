// A table save's body is read piece by piece: on any bytes it must take what the order-preserving
// reader takes, find the same records and flags, and give the same records one by one.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/table_body.h"
#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto whole = parseOrdered(in);
  auto parts = content::readTableBody(in);
  if (parts.has_value() != (whole && whole->kind() == 'o')) std::abort();
  if (!parts) return 0;
  const ONode* recs = whole->get("records");
  if (parts->records.has_value() != (recs != nullptr)) std::abort();
  for (auto [k, text] : {std::pair{"unlock", parts->unlock}, std::pair{"layer", parts->layer}}) {
    const ONode* v = whole->get(k);
    if (content::textTruth(text) != (v && v->value().truth())) std::abort();
  }
  if (!recs) return 0;
  auto again = parseOrdered(*parts->records);
  if (!again || again->marshal() != recs->marshal()) std::abort();
  if (recs->kind() != 'a') return 0;
  size_t k = 0;
  bool same = true;
  bool read = content::eachElement(*parts->records, [&](ONode& n) {
    same = same && k < recs->items().size() && n.marshal() == recs->items()[k].marshal();
    k++;
  });
  if (!read || !same || k != recs->items().size()) std::abort();
  return 0;
}
