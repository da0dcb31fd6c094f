// Start and end of the 4x renderer: the cell store, the diagnostic switches and the decoders' hooks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/options.h"
#include "host/hr/hr.h"
#include "host/hr/ki_set.h"

void hr_glyphs_reset();

namespace {
int init_answer = -1;  // hr_init's first answer, -1 before the first call
}

int hr_init() {
  if (init_answer >= 0) return init_answer;
  hr_cells = static_cast<hr_cell*>(std::calloc(HR_CELL_COUNT, sizeof(hr_cell)));
  res_at = static_cast<uint16_t*>(std::calloc(HR_CELL_COUNT, sizeof(uint16_t)));
  if (!hr_cells || !res_at) {
    std::free(hr_cells);
    std::free(res_at);
    hr_cells = nullptr, res_at = nullptr;
    return init_answer = 0;
  }
  hr_on = 1;
  const char* rules = std::getenv("HR_RULES");
  all_nearest = rules && std::strcmp(rules, "nearest") == 0;
  // The built-in glyphs are the only set there is.
  if (const char* font = std::getenv("HR_FONT"); font && *font)
    std::fprintf(stderr, "[hr] HR_FONT=%s: no such trial font (tools/hrfont/try/), the draft's\n", font);
  // The AI picture set: HR_KI over the setting; a missing or bad set never stops the renderer.
  const char* ki = std::getenv("HR_KI");
  const std::string set = ki && *ki ? std::string(ki) : ai_pictures_path;
  if (!set.empty()) hr_ki_load(set);
  hr_diag_init();
  rtl_hr_stale = hr_stale;
  rtl_hr_bank_begin = hr_bank_begin;
  rtl_hr_bank_done = hr_bank_done;
  return init_answer = 1;
}

void hr_shutdown() {
  hr_diag_end();
  hr_on = 0;
  std::free(hr_cells);
  std::free(res_at);
  std::free(hr_org);
  hr_cells = nullptr, res_at = nullptr, hr_org = nullptr;
  cur_res = 0, all_nearest = 0;
  rtl_hr_stale = nullptr, rtl_hr_bank_begin = nullptr, rtl_hr_bank_done = nullptr;
  hr_glyphs_reset();
  hr_ki_unload();
  init_answer = -1;
}

