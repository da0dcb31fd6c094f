// News story 3 of the test game: a short story from node 38 with a loop back to its start and
// headlines whose "#1" and "#2" name phrases of the story's two topics, in both languages. The other
// stories walk the made-up chains of the content tables; none of them reaches story 3's steps, so its
// steps take their phrases from story 3's topics (a step belongs to the first story that reaches it).
#include <algorithm>
#include <array>
#include <string>

#include "kit.h"

namespace kit {

namespace {

constexpr uint16_t kEnd = 9999;
constexpr int kTemplate = 3;
constexpr uint16_t kStart = 38;

struct Step {
  uint16_t id;
  std::array<uint16_t, 4> successors;
  uint8_t value, delay;
  const char* en;
  const char* de;
};

// 38 branches to 39 and 40; 40 may lead back to 38 (the loop); both meet at 41, which ends it.
constexpr Step kSteps[] = {
    {38, {39, 40, 0, 0}, 18, 2, "#1 promises #2 a sensation.", "#1 verspricht #2 eine Sensation."},
    {39, {41, 0, 0, 0}, 12, 3, "#2 is not amused: #1 must wait.", "#2 ist nicht erfreut: #1 muss warten."},
    {40, {41, kStart, 0, 0}, 9, 1, "Rumours: #1 and #2 talk again.", "Gerede: #1 und #2 reden wieder."},
    {41, {kEnd, 0, 0, 0}, 15, 4, "#1 and #2 agree at last.", "#1 und #2 einigen sich endlich."},
};
// Part 1 is topic 7, part 2 topic 12; the story is of category 3.
constexpr uint16_t kParts[5] = {7, 12, 0, 0, 0};
constexpr uint8_t kCategory = 3;

// The node texts' resource: a list of u16 offsets (one per node from 1, and the end) and the texts.
std::vector<Bytes> items_of(const Bytes& r) {
  std::vector<Bytes> out;
  const size_t n = (size_t(r[0]) | size_t(r[1]) << 8) / 2 - 1;
  for (size_t i = 0; i < n; ++i) {
    const size_t a = size_t(r[2 * i]) | size_t(r[2 * i + 1]) << 8, b = size_t(r[2 * i + 2]) | size_t(r[2 * i + 3]) << 8;
    out.emplace_back(r.begin() + ptrdiff_t(a), r.begin() + ptrdiff_t(b));
  }
  return out;
}

Bytes indexed(const std::vector<Bytes>& items) {
  Bytes out(2 * items.size() + 2, 0);
  size_t o = out.size();
  put_u16(out, 0, uint16_t(o));
  for (size_t i = 0; i < items.size(); ++i) {
    o += items[i].size();
    put_u16(out, 2 * (i + 1), uint16_t(o));
  }
  for (auto& it : items) out.insert(out.end(), it.begin(), it.end());
  return out;
}

}  // namespace

void add_news_story(TestGame& g) {
  Bytes& nodes = g.source1.res[205];
  // Ways into the story from outside go past it, to the node after its last step.
  const auto inStory = [](size_t id) { return std::ranges::any_of(kSteps, [&](const Step& s) { return s.id == id; }); };
  constexpr uint16_t kPast = 42;
  for (size_t id = 1; 10 * id + 10 <= nodes.size(); ++id) {
    if (inStory(id)) continue;
    for (size_t k = 0; k < 4; ++k) {
      const size_t at = 10 * id + 2 * k;
      if (inStory(size_t(nodes[at]) | size_t(nodes[at + 1]) << 8)) put_u16(nodes, at, kPast);
    }
  }
  for (const Step& s : kSteps) {
    const size_t b = 10 * size_t(s.id);
    for (size_t k = 0; k < 4; ++k) put_u16(nodes, b + 2 * k, s.successors[k]);
    nodes[b + 8] = s.value;
    nodes[b + 9] = s.delay;
  }
  for (const auto& [res, german] : {std::pair{49, true}, std::pair{248, false}}) {
    std::vector<Bytes> items = items_of(g.source1.res[res]);
    for (const Step& s : kSteps) items[size_t(s.id) - 1] = bytes_of(german ? s.de : s.en);
    g.source1.set(res, indexed(items));
  }
  Bytes& templates = g.source1.res[48];
  const size_t t = 14 * size_t(kTemplate);
  for (size_t k = 0; k < 5; ++k) put_u16(templates, t + 2 * k, kParts[k]);
  put_u16(templates, t + 10, kStart);
  templates[t + 13] = kCategory;
}

}  // namespace kit
