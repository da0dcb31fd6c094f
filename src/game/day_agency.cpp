// The news agency: seven running stories walk the news nodes and emit items into the agency list,
// which the hourly tick hands to the subscribing stations' inboxes; the inboxes and news slots age
// by the hour, and the stations rate their aired slots.
#include "core/dispatch.h"
#include "game/day.h"
#include "game/natives.h"

using namespace day;

namespace {

constexpr int STORIES = 7, TEMPLATES = 50, PARTS = 5, AGENCY_MAX = 20, INBOX_MAX = 20;
constexpr uint16_t STORY_ENDS = 9999, IN_USE = 1000;
constexpr uint16_t ITEM = sizeof(ds::news_item_rec);

// Places by record number with 16-bit wrap: content numbers come from the game's data.
uint16_t story(int i) { return uint16_t(ds::news_stories + sizeof(ds::news_story_rec) * i); }
uint16_t templ(uint16_t t) { return uint16_t(ds::news_templates + sizeof(ds::news_template_rec) * t); }
uint16_t node(uint16_t n) { return uint16_t(ds::news_nodes + sizeof(ds::news_node_rec) * n); }
uint16_t agency_item(int k) { return uint16_t(ds::news_agency_list + ITEM * k); }
uint16_t inbox_item(uint16_t p, int k) { return uint16_t(ds::news_inbox.at(p) + ITEM * k); }
uint16_t slot_item(uint16_t p, int s) { return uint16_t(ds::news_slots.at(p) + ITEM * s); }
uint16_t inbox_count(uint16_t p) { return ds::news_inbox_count.at(p); }
// The value of phrase v of a topic: 0 where the phrase does not exist.
int8_t phrase_value(int16_t topic, uint16_t v) {
  return dg_s8(uint16_t(ds::news_topics + sizeof(ds::news_topic_rec) * topic + REC_FIELD(ds::news_topic_rec, phrase_value) - 1 + v));
}
int16_t part_of(uint16_t t, int j) { return dg_s16(uint16_t(templ(t) + REC_FIELD(ds::news_template_rec, part) + 2 * j)); }
int16_t start_node(uint16_t t) { return dg_s16(REC_FIELD(ds::news_template_rec, start_node).of(templ(t))); }
int8_t category_of(uint16_t t) { return dg_s8(REC_FIELD(ds::news_template_rec, category).of(templ(t))); }
uint16_t story_w(int i, ds::field_at<2> field) { return dg_word(uint16_t(story(i) + field.off)); }
void set_story_w(int i, ds::field_at<2> field, uint16_t v) { dg_set_word(uint16_t(story(i) + field.off), v); }
uint16_t successor(uint16_t n, int g) { return dg_word(uint16_t(node(n) + 2 * g)); }
int8_t node_value(uint16_t n) { return dg_s8(REC_FIELD(ds::news_node_rec, value).of(node(n))); }

uint8_t* at(uint16_t off) { return dg_host(off); }

// Item +22's price class: the first limit the value does not exceed (a loop charge per step). The
// game would read on past the six limits and price the item from beyond its price table; a value
// above them all (a node value the editor's byte allows) takes the last, dearest class.
uint8_t price_class(int16_t value, uint16_t limits) {
  constexpr uint8_t LAST = 5;
  uint8_t j = 0;
  while (j < LAST && value > dg_s8(uint16_t(limits + j))) {
    loop_charge(10);
    ++j;
  }
  return j;
}

// The agency list drops its oldest item when full; the new item's place is returned.
uint16_t agency_make_room() {
  if (dg_s16(ds::news_agency_count) > AGENCY_MAX - 1) {
    for (int k = 1; k <= AGENCY_MAX - 1; ++k) {
      loop_charge(20);
      far_memcpy(at(agency_item(k - 1)), at(agency_item(k)), ITEM);
    }
    dg_set_word(ds::news_agency_count, uint16_t(dg_word(ds::news_agency_count) - 1));
  }
  return agency_item(dg_s16(ds::news_agency_count));
}

void item_stamp(uint16_t item, int8_t category) {
  dg_set_byte(REC_FIELD(ds::news_item_rec, category).of(item), uint8_t(category));
  dg_set_word(REC_FIELD(ds::news_item_rec, day).of(item), dg_word(ds::game_day));
  dg_set_word(REC_FIELD(ds::news_item_rec, hour).of(item), dg_word(ds::game_hour));
  dg_set_word(ds::news_agency_count, uint16_t(dg_word(ds::news_agency_count) + 1));
}

// Whether a running story (records 1..7) uses phrase v of the topic; each step charged when asked.
bool variant_used(int16_t topic, uint16_t v, bool charge) {
  bool used = false;
  for (int q = 1; q <= STORIES; ++q) {
    if (charge) loop_charge(53);
    const uint16_t t = uint16_t(story_w(q, REC_FIELD(ds::news_story_rec, templ)) % 1000);
    for (int j = 0; j < PARTS; ++j) {
      if (charge) loop_charge(21);
      if (part_of(t, j) == topic && story_w(q, REC_FIELD(ds::news_story_rec, phrase) + 2 * j) == v) used = true;
    }
  }
  return used;
}

uint16_t advance_story(uint16_t horizon) { return uint16_t(game_call(rt::news_advance_story, horizon)); }
uint16_t count_cat1() { return uint16_t(game_call(rt::news_count_cat1)); }

}  // namespace

void news_tick(uint16_t hours, uint16_t fill) {
  native_prologue_a("news_tick", 13);
  for (int i = 0; i < STORIES; ++i) {
    loop_charge(23);
    if (story_w(i, REC_FIELD(ds::news_story_rec, templ)) == 0) continue;
    const uint16_t cd = story_w(i, REC_FIELD(ds::news_story_rec, countdown));
    set_story_w(i, REC_FIELD(ds::news_story_rec, countdown), uint16_t(cd - hours));
  }
  // A story still due after its step is stepped again in a later pass.
  do {
    loop_charge(7);
  } while (advance_story(0) != 0xFFFF);
  game_call(rt::news_start_stories);  // news_start_stories
  int16_t c = int16_t(count_cat1());
  if (c < int16_t(fill)) {
    uint16_t r;
    do {
      loop_charge(10);
      r = advance_story(1000);
      c = int16_t(count_cat1());
    } while (c < int16_t(fill) && r != 0xFFFF);
  }
  game_call(rt::news_start_stories);  // news_start_stories
  game_call(rt::news_distribute);  // news_distribute
}

uint16_t news_count_cat1() {
  native_prologue_a("news_count_cat1", 11);
  uint16_t n = 0;
  for (int k = 0; k < dg_s16(ds::news_agency_count); ++k) {
    loop_charge(14);
    if (dg_s8(REC_FIELD(ds::news_item_rec, category).of(agency_item(k))) == 1) ++n;
  }
  return n;
}

void news_emit(uint16_t slot) {
  native_prologue_a("news_emit", 104);
  const uint16_t item = agency_make_room();
  const uint16_t n = story_w(slot, REC_FIELD(ds::news_story_rec, node));
  dg_set_word(item, n);
  const uint16_t t = story_w(slot, REC_FIELD(ds::news_story_rec, templ));
  int16_t sum = 0, weight = 0;
  for (int j = 0; j < PARTS; ++j) {
    loop_charge(66);
    const int16_t part = part_of(t, j);
    const uint16_t phrase = story_w(slot, REC_FIELD(ds::news_story_rec, phrase) + 2 * j);
    dg_set_word(uint16_t(item + REC_FIELD(ds::news_item_rec, part) + 4 * j), uint16_t(part % 1000));
    dg_set_word(uint16_t(item + REC_FIELD(ds::news_item_rec, part) + 4 * j + 2), phrase);
    if (part > 0 && part < 1000) {
      sum = int16_t(sum + phrase_value(part, phrase));
      weight = int16_t(weight + 10);
    }
  }
  int16_t value = node_value(n);
  if (weight != 0) value = int16_t(int16_t(value * (int16_t(sum * 70) / weight + 30)) / 100);
  dg_set_word(REC_FIELD(ds::news_item_rec, value).of(item), uint16_t(value));
  dg_set_byte(REC_FIELD(ds::news_item_rec, price_class).of(item), price_class(value, ds::news_class_limits));
  item_stamp(item, dg_s8(REC_FIELD(ds::news_story_rec, kind).of(story(slot))));
}

void news_add_event(uint16_t n, uint16_t topic, uint16_t phrase) {
  native_prologue_a("news_add_event", 49);
  const uint16_t item = agency_make_room();
  dg_set_word(item, n);
  dg_set_word(REC_FIELD(ds::news_item_rec, value).of(item), uint16_t(int16_t(node_value(n))));
  dg_set_word(REC_FIELD(ds::news_item_rec, part[0].topic).of(item), topic);
  dg_set_word(REC_FIELD(ds::news_item_rec, part[0].phrase).of(item), phrase);
  item_stamp(item, 1);
}

uint16_t news_advance_story(uint16_t horizon) {
  native_prologue_a("news_advance_story", 69);
  int16_t best = int16_t(horizon + 1);
  uint16_t result = 0xFFFF;
  for (int i = 0; i < STORIES; ++i) {
    loop_charge(33);
    if (story_w(i, REC_FIELD(ds::news_story_rec, templ)) == 0) continue;
    const int16_t cd = int16_t(story_w(i, REC_FIELD(ds::news_story_rec, countdown)));
    if (cd > int16_t(horizon) || cd >= best) continue;
    if (horizon != 0 && dg_s8(REC_FIELD(ds::news_story_rec, kind).of(story(i))) != 1) continue;
    best = cd;
    result = uint16_t(i);
  }
  if (result == 0xFFFF) return result;
  game_call(rt::news_emit, result);  // news_emit
  const uint16_t cur = story_w(result, REC_FIELD(ds::news_story_rec, node));
  // A node that leads nowhere (every successor 0) ends its story, where the game would draw for
  // ever.
  uint16_t next = STORY_ENDS;
  if (successor(cur, 0) || successor(cur, 1) || successor(cur, 2) || successor(cur, 3)) {
    do {
      loop_charge(23);
      next = successor(cur, random_n(4, 7) - 1);
    } while (next == 0);
  }
  if (next == STORY_ENDS) {
    set_story_w(result, REC_FIELD(ds::news_story_rec, last_templ), story_w(result, REC_FIELD(ds::news_story_rec, templ)));
    set_story_w(result, REC_FIELD(ds::news_story_rec, templ), 0);
  } else {
    set_story_w(result, REC_FIELD(ds::news_story_rec, node), next);
    const int16_t delay = dg_s8(REC_FIELD(ds::news_node_rec, delay_hours).of(node(next)));
    const uint16_t cd = story_w(result, REC_FIELD(ds::news_story_rec, countdown));
    set_story_w(result, REC_FIELD(ds::news_story_rec, countdown), uint16_t(horizon == 0 ? cd + delay : delay));
  }
  return result;
}

void news_start_stories() {
  native_prologue_a("news_start_stories", 17);
  for (int i = 0; i < STORIES; ++i) {
    loop_charge(219);
    if (story_w(i, REC_FIELD(ds::news_story_rec, templ)) != 0) continue;
    const int8_t kind = dg_s8(REC_FIELD(ds::news_story_rec, kind).of(story(i)));
    const auto free_of_kind = [&](uint16_t t) { return start_node(t) > 0 && category_of(t) == kind; };
    bool found = false;
    for (uint16_t t = 1; t <= TEMPLATES && !found; ++t) {
      found = free_of_kind(t);
      if (!found) loop_charge(23);
    }
    if (!found) {
      // Every template of the kind has been told: all come back at once.
      for (uint16_t t = 1; t <= TEMPLATES; ++t) {
        loop_charge(22);
        if (category_of(t) == kind) dg_set_word(REC_FIELD(ds::news_template_rec, start_node).of(templ(t)), uint16_t(start_node(t) + IN_USE));
      }
      // A kind without a template to start from (a pack moved them all to other kinds) leaves
      // its slot free, where the game would draw for ever.
      bool any = false;
      for (uint16_t t = 1; t <= TEMPLATES; ++t) any = any || free_of_kind(t);
      if (!any) continue;
    }
    uint16_t r;
    do {
      loop_charge(33);
      r = random_n(TEMPLATES, uint16_t(i));
      if (!free_of_kind(r)) r = 0;
    } while (r == 0);
    set_story_w(i, REC_FIELD(ds::news_story_rec, templ), r);
    set_story_w(i, REC_FIELD(ds::news_story_rec, node), uint16_t(start_node(r)));
    dg_set_word(REC_FIELD(ds::news_template_rec, start_node).of(templ(r)), uint16_t(start_node(r) - IN_USE));
    set_story_w(i, REC_FIELD(ds::news_story_rec, countdown), 3);
    for (int j = 0; j < PARTS; ++j) {
      loop_charge(96);
      const int16_t p = part_of(r, j);
      if (p == 0) continue;
      const size_t phrase = REC_FIELD(ds::news_story_rec, phrase) + 2 * j;
      set_story_w(i, phrase, 0);
      if ((p >= -999 && p <= 999) || (p >= 2000 && p <= 2999)) {
        const int16_t topic = int16_t(p % 1000);
        bool exists = false, free = false;
        for (uint16_t v = 1; v <= 10; ++v)
          if (phrase_value(topic, v) != 0) {
            exists = true;
            free = free || !variant_used(topic, v, false);
          }
        // A topic without any phrase has no text to fill in: the pack checks refuse it, and only
        // a damaged table gets here.
        if (!exists) cpu_halt("news templates #%u, parts: news topics #%d has no phrase", unsigned(r), topic);
        // When running stories use every phrase of the topic (the game would draw for ever), the
        // story shares one of them.
        uint16_t v;
        do {
          loop_charge(54);
          v = random_n(10, uint16_t(j));
        } while (phrase_value(topic, v) == 0 ||
                 (free && uint16_t(game_call(rt::news_variant_in_use, uint16_t(topic), v)) != 0));
        set_story_w(i, phrase, v);
      } else if (p >= 1000 && p <= 1999) {
        // The word before it: the phrase of the part before, or for part 0 the node.
        set_story_w(i, phrase, story_w(i, phrase - 2));
      }
    }
  }
}

uint16_t news_variant_in_use(uint16_t topic, uint16_t phrase) {
  native_prologue_a("news_variant_in_use", 12);
  return variant_used(int16_t(topic), phrase, true) ? 1 : 0;
}

void news_rate_player(uint16_t p) {
  native_prologue_a("news_rate_player", 15);
  int16_t sum = 0;
  for (int s = 1; s <= 3; ++s) {
    loop_charge(16);
    sum = int16_t(sum + dg_s16(REC_FIELD(ds::news_item_rec, value).of(slot_item(p, s))));
  }
  dg_set_byte(ds::news_value.at(p), uint8_t(sum / 3));
}

void news_distribute() {
  native_prologue_a("news_distribute", 14);
  if (dg_s16(ds::news_agency_count) < 1) return;
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(69);
    for (int k = 0; k < dg_s16(ds::news_agency_count); ++k) {
      loop_charge(64);
      const int8_t c = dg_s8(REC_FIELD(ds::news_item_rec, category).of(agency_item(k)));
      if (dg_byte(uint16_t(ds::player_record.at(p) + REC_FIELD(ds::player_rec, subscription) + c)) == 0) continue;
      if (dg_s16(inbox_count(p)) > INBOX_MAX - 1) game_call(rt::news_inbox_drop_oldest, p);  // news_inbox_drop_oldest
      far_memcpy(at(inbox_item(p, dg_s16(inbox_count(p)))), at(agency_item(k)), ITEM);
      dg_set_word(inbox_count(p), uint16_t(dg_word(inbox_count(p)) + 1));
    }
  }
  dg_set_word(ds::news_agency_count, 0);
}

void news_age(uint16_t a, uint16_t bf) {
  native_prologue_a("news_age", 10);
  const auto age = [](uint16_t item, uint16_t factor) {
    const uint16_t at = REC_FIELD(ds::news_item_rec, value).of(item);
    const int16_t v = dg_s16(at);
    if (v == 0) return false;
    dg_set_word(at, uint16_t(int16_t(v * int16_t(factor)) / 100));
    return true;
  };
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(79);
    // The place after the last item is aged too: on a full inbox the next station's first item
    // (for station 3 the unused station-0 ad-plan rows).
    for (int k = 0; k <= dg_s16(inbox_count(p)); ++k) {
      loop_charge(45);
      const uint16_t item = inbox_item(p, k);
      if (age(item, a))
        dg_set_byte(REC_FIELD(ds::news_item_rec, price_class).of(item),
             price_class(dg_s16(REC_FIELD(ds::news_item_rec, value).of(item)), ds::news_class_limits_2));
    }
    for (int s = 1; s <= 3; ++s) {
      loop_charge(27);
      age(slot_item(p, s), bf);
    }
  }
}

void news_inbox_drop_oldest(uint16_t p) {
  native_prologue_a("news_inbox_drop_oldest", 11);
  const int16_t n = dg_s16(inbox_count(p));
  for (int k = 1; k <= n - 1; ++k) {
    loop_charge(41);
    far_memcpy(at(inbox_item(p, k - 1)), at(inbox_item(p, k)), ITEM);
  }
  dg_set_word(inbox_count(p), uint16_t(n - 1));
}

void news_inbox_delete(uint16_t p, uint16_t k) {
  native_prologue_a("news_inbox_delete", 47);
  const uint16_t n = dg_word(inbox_count(p));
  far_memcpy(at(inbox_item(p, k)), at(inbox_item(p, k + 1)), uint16_t((n - k) * ITEM & 0xFFFE));
  dg_set_word(inbox_count(p), uint16_t(n - 1));
}

void news_slot_take_first(uint16_t p, uint16_t s) {
  native_prologue_a("news_slot_take_first", 32);
  far_memcpy(at(slot_item(p, s)), at(inbox_item(p, 0)), ITEM);
  game_call(rt::news_inbox_drop_oldest, p);  // news_inbox_drop_oldest
}

void news_toggle_subscription(uint16_t p, uint16_t c) {
  native_prologue_a("news_toggle_subscription", 28);
  const uint16_t at = uint16_t(ds::player_record.at(p) + REC_FIELD(ds::player_rec, subscription) + c);
  dg_set_byte(at, dg_byte(at) == 0 ? 1 : 0);
}
