// The default text of "settings.ini", shared byte for byte by the engine and the launcher.
#pragma once
#include "embed.h"

namespace zorbel {
ZORBEL_EMBEDDED(settings_default)
}
