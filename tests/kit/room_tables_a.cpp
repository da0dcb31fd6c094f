// The data image's templates for the planner, the message queue, the finance report and the archive:
// the ad drag texts, the message title line, the report's amount lines and the list counts.
#include "../../src/core/ds_map.h"
#include "kit.h"

#include <utility>

namespace kit {

void put_room_tables_a(DataImage& d) {
  const std::pair<uint16_t, const char*> texts[] = {
      {ds::planner_ad_tpl, "#*13s"},
      {ds::planner_contract_tpl, "#*13s"},
      {ds::planner_ad_swap_tpl, "#*13s"},
      {ds::msg_title_tpl, "#s #s #s"},
      {ds::finance_lines_tpl, "#_8l $~#_8l $~#_8l $~#_8l $~#_8l $~#_8l $~#_8l $~#_8l $~#_8l $"},
      {ds::finance_expenses_tpl, "#_8l $"},
      {ds::finance_income_lines_tpl, "#_8l $~#_8l $~#_8l $"},
      {ds::finance_income_tpl, "#_8l $"},
      {ds::finance_start_tpl, "#_8l $"},
      {ds::finance_balance_tpl, "#_8l $~#_8l $~#_8l $"},
      {ds::finance_end_tpl, "#_8l $"},
      {ds::genre_count_tpl, "#v #s~#v #s~#v #s~#v #s~#v #s~#v #s~#v #s~#v #s~#v #s~#v #s~#v #s"},
  };
  for (const auto& [at, text] : texts)
    for (size_t i = 0; i == 0 || text[i - 1]; ++i) d.set_u8(at + i, uint8_t(text[i]));
}

}  // namespace kit
