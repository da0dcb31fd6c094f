// The port a lobby listens on and a game address without one is dialled at, for the launcher, its
// pages (handed over in the lobby's snapshot) and the engine.
#pragma once

namespace zorbel {
inline constexpr int kLobbyPort = 7640;
}
