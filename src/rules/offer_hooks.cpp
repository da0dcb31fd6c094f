// The offer-shelf entries on their own: the screens that read them link no more of the rules than
// before.
#include "rules/offer_hooks.h"

scr_offer_hooks scr_offers{};
