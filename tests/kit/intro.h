// The intro's content in the test game: the title banks, the scenes' background banks, their
// LZW-packed frame streams and the scene table in the data segment. Every scene has pictures of its
// own; the frames move small boxes over the background.
#pragma once
#include <array>
#include <span>
#include <vector>

#include "huffbank.h"
#include "kit.h"

namespace kit {

inline constexpr int kIntroTitleBanks[3] = {307, 308, 309};
inline constexpr int kIntroTitleX[3] = {0, 112, 208};  // where the title pictures stand, y = 1
inline constexpr int kIntroW = 208, kIntroH = 144;
// Scene k (1..14): background bank, then streams 1..3 (0 = none).
inline constexpr std::array<std::array<int, 4>, 14> kIntroScenes = {{
    {305, 302, 303, 304}, {301, 300, 0, 0},  {310, 311, 312, 0}, {314, 315, 0, 0}, {316, 317, 0, 0},
    {318, 319, 0, 0},     {320, 321, 0, 0},  {320, 322, 0, 0},   {323, 324, 0, 0}, {325, 326, 0, 0},
    {327, 328, 0, 0},     {329, 330, 331, 332}, {333, 334, 335, 0}, {336, 337, 0, 0},
}};

Pic intro_title_pic(int i);       // i = 0..2
Pic intro_background(int bank);   // 208 x 144
// A stream unpacked: its frame count, then the delta frames, each ended by 98.
Bytes intro_stream(int resource);
// The delta frames of an unpacked stream, one span each (98 included).
std::vector<std::span<const uint8_t>> intro_frames(std::span<const uint8_t> stream);
// Applies one delta frame to a picture of pixels, as the game's decoder does; pixels past the end
// are dropped.
void delta_apply(Bytes& pixels, std::span<const uint8_t> frame);

// Banks 301-337 and the scene table (and the next-stream word 1) into the data image.
void add_intro(TestGame& g);

}  // namespace kit
