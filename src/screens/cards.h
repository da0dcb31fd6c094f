// Tooltip cards: what the tooltip state machine draws for each kind of code but text tooltips.
#pragma once
#include <cstdint>

// Draws the card of `code` (kind = code / 1000) into the tooltip window and shows it.
void tooltip_card(int16_t code);

// A year template for a year byte: for 100..199 (2000..2099) a lent copy whose first "19#" reads
// "20#", released by the caller with host_handle_release; else the template itself.
uint32_t card_year_template(uint32_t tpl, uint8_t year);
