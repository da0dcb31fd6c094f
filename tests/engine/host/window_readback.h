// The window's picture as the renderer composes it, read back before it is shown (real-window tests).
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/display.h"

inline std::vector<uint32_t> composed_window(int* w, int* h) {
  compose_frame();
  SDL_GetRendererOutputSize(ren, w, h);
  std::vector<uint32_t> px(size_t(*w) * size_t(*h));
  EXPECT_EQ(SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), *w * 4), 0) << SDL_GetError();
  present_now();
  return px;
}
