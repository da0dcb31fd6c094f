// Table documents come from packs, the editor and lobby peers: any JSON put in place of the test
// game's tables must pack or be refused with a message, and what packs must export again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/docs.h"
#include "content/pack.h"
#include "kit.h"

namespace {
const content::Docs& base() {
  static const content::Docs docs = [] {
    auto g = kit::build_test_game();
    content::Resources r;
    r.files.push_back(*content::parseRsc(g.source1.image(), "1"));
    r.files.push_back(*content::parseRsc(g.source2.image(), "2"));
    return *content::exportTables(r);
  }();
  return docs;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto v = parseJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v || !v->isObject()) return 0;
  auto docs = base();
  for (auto& [k, doc] : *v->obj())
    if (docs.count(k)) docs[k] = doc;
    else if (doc.isList())
      docs["films"]["records"] = doc;  // a bare record list stands for films
  auto packed = content::buildTables(docs);
  if (!packed) {
    (void)packed.error().in("de");
    return 0;
  }
  content::Resources r;
  content::Bytes img(content::kRscDirBytes, 0);
  std::map<int, content::Bytes> all(packed->begin(), packed->end());
  all.erase(content::kStudiosKey);
  auto w = content::writeRsc(img, all);
  if (!w) return 0;
  r.files.push_back(*content::parseRsc(*w, "x"));
  for (auto& t : content::tableList())
    if (t.name != "studios" && !content::exportTable(r, t)) std::abort();
  return 0;
}
