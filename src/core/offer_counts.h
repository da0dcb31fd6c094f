// The counts in force of the ad agency's offers, the film dealer's offers and the auction's lots:
// the game's 10 each, or more with their options (never under the differential tester).
#pragma once
#include <cstdint>

uint16_t ad_offers_count();     // 10, or the option's 11..17
uint16_t film_offers_count();   // 10, or the option's 11..17
uint16_t auction_lots_count();  // 10, or the option's 11..20
