// Where the game draws pictures: the placement table, pictures found inside larger pictures of
// their bank, the chains up to a root (a room or a standalone picture), the scenes the context jobs
// are cut from, and the frames that share pixels with earlier frames.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ki_make.h"

// resource, picture, kind, parent resource, parent picture, x, y. Kinds: 0 alone; 1 on the room
// whose left half is the parent; 2 on the parent picture; 3 member of the group keyed by the parent.
const ki_part_row ki_parts[] = {
    {2, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0}, {5, 1, 0, 0, 0, 0, 0},
    {6, 8, 0, 0, 0, 0, 0}, {6, 9, 0, 0, 0, 0, 0}, {6, 10, 0, 0, 0, 0, 0}, {6, 11, 0, 0, 0, 0, 0}, {6, 12, 0, 0, 0, 0, 0},
    {6, 13, 0, 0, 0, 0, 0}, {6, 14, 0, 0, 0, 0, 0}, {6, 16, 0, 0, 0, 0, 0}, {6, 17, 0, 0, 0, 0, 0},
    {6, 19, 0, 0, 0, 0, 0}, {6, 20, 0, 0, 0, 0, 0}, {6, 21, 0, 0, 0, 0, 0}, {6, 22, 0, 0, 0, 0, 0},
    {6, 23, 0, 0, 0, 0, 0}, {6, 24, 0, 0, 0, 0, 0}, {6, 25, 0, 0, 0, 0, 0}, {6, 26, 0, 0, 0, 0, 0},
    {6, 27, 0, 0, 0, 0, 0}, {6, 29, 0, 0, 0, 0, 0}, {7, 9, 0, 0, 0, 0, 0}, {9, 0, 3, 9, 0, 0, 0},
    {9, 1, 3, 9, 0, 120, 0}, {10, 0, 3, 10, 0, 0, 0}, {10, 1, 3, 10, 0, 0, 56}, {10, 2, 3, 10, 0, 0, 9},
    {10, 3, 3, 10, 0, 104, 9}, {11, 1, 0, 0, 0, 0, 0}, {11, 2, 2, 5, 1, 4, 98}, {11, 3, 0, 0, 0, 0, 0},
    {11, 4, 0, 0, 0, 0, 0}, {11, 5, 0, 0, 0, 0, 0}, {11, 6, 0, 0, 0, 0, 0}, {11, 7, 0, 0, 0, 0, 0},
    {11, 8, 0, 0, 0, 0, 0}, {11, 11, 0, 0, 0, 0, 0}, {11, 12, 0, 0, 0, 0, 0}, {11, 13, 0, 0, 0, 0, 0},
    {11, 14, 0, 0, 0, 0, 0}, {11, 15, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0, 0}, {13, 0, 0, 0, 0, 0, 0},
    {13, 1, 0, 0, 0, 0, 0}, {13, 2, 0, 0, 0, 0, 0}, {13, 3, 0, 0, 0, 0, 0}, {13, 5, 0, 0, 0, 0, 0},
    {13, 6, 0, 0, 0, 0, 0}, {13, 7, 0, 0, 0, 0, 0}, {13, 8, 0, 0, 0, 0, 0}, {13, 15, 0, 0, 0, 0, 0},
    {13, 16, 0, 0, 0, 0, 0}, {13, 17, 2, 6, 8, -5, -4}, {14, 0, 0, 0, 0, 0, 0}, {14, 1, 0, 0, 0, 0, 0},
    {15, 0, 0, 0, 0, 0, 0}, {15, 1, 0, 0, 0, 0, 0}, {15, 2, 0, 0, 0, 0, 0}, {15, 3, 0, 0, 0, 0, 0},
    {15, 8, 2, 15, 5, 0, 0}, {15, 9, 3, 15, 9, 94, 0}, {15, 10, 3, 15, 9, 0, 51}, {16, 0, 0, 0, 0, 0, 0},
    {17, 0, 0, 0, 0, 0, 0}, {17, 1, 0, 0, 0, 0, 0}, {17, 2, 0, 0, 0, 0, 0}, {17, 3, 0, 0, 0, 0, 0},
    {17, 4, 0, 0, 0, 0, 0}, {17, 5, 0, 0, 0, 0, 0}, {17, 6, 2, 6, 12, 4, 5}, {17, 7, 0, 0, 0, 0, 0},
    {17, 8, 0, 0, 0, 0, 0}, {17, 9, 0, 0, 0, 0, 0}, {18, 0, 0, 0, 0, 0, 0}, {18, 1, 0, 0, 0, 0, 0},
    {18, 2, 0, 0, 0, 0, 0}, {18, 3, 0, 0, 0, 0, 0}, {18, 4, 0, 0, 0, 0, 0}, {18, 5, 0, 0, 0, 0, 0},
    {18, 6, 0, 0, 0, 0, 0}, {18, 7, 0, 0, 0, 0, 0}, {18, 8, 0, 0, 0, 0, 0}, {18, 9, 0, 0, 0, 0, 0},
    {19, 0, 0, 0, 0, 0, 0}, {19, 1, 0, 0, 0, 0, 0}, {19, 2, 0, 0, 0, 0, 0}, {19, 3, 0, 0, 0, 0, 0},
    {19, 4, 0, 0, 0, 0, 0}, {19, 5, 0, 0, 0, 0, 0}, {19, 6, 0, 0, 0, 0, 0}, {19, 7, 0, 0, 0, 0, 0},
    {19, 8, 0, 0, 0, 0, 0}, {19, 9, 0, 0, 0, 0, 0}, {20, 0, 0, 0, 0, 0, 0}, {20, 1, 0, 0, 0, 0, 0},
    {20, 2, 0, 0, 0, 0, 0}, {20, 3, 0, 0, 0, 0, 0}, {20, 4, 0, 0, 0, 0, 0}, {20, 5, 0, 0, 0, 0, 0},
    {20, 8, 0, 0, 0, 0, 0}, {20, 9, 0, 0, 0, 0, 0}, {21, 0, 0, 0, 0, 0, 0}, {21, 1, 0, 0, 0, 0, 0},
    {21, 2, 0, 0, 0, 0, 0}, {21, 3, 0, 0, 0, 0, 0}, {21, 4, 0, 0, 0, 0, 0}, {21, 5, 0, 0, 0, 0, 0},
    {21, 6, 2, 6, 10, 4, 5}, {21, 8, 0, 0, 0, 0, 0}, {21, 9, 0, 0, 0, 0, 0}, {23, 0, 0, 0, 0, 0, 0},
    {23, 1, 0, 0, 0, 0, 0}, {23, 2, 0, 0, 0, 0, 0}, {23, 3, 0, 0, 0, 0, 0}, {23, 4, 0, 0, 0, 0, 0},
    {23, 5, 0, 0, 0, 0, 0}, {23, 6, 0, 0, 0, 0, 0}, {23, 7, 0, 0, 0, 0, 0}, {23, 8, 0, 0, 0, 0, 0},
    {23, 9, 0, 0, 0, 0, 0}, {25, 0, 0, 0, 0, 0, 0}, {25, 1, 0, 0, 0, 0, 0}, {25, 2, 0, 0, 0, 0, 0},
    {25, 3, 0, 0, 0, 0, 0}, {25, 4, 0, 0, 0, 0, 0}, {25, 5, 0, 0, 0, 0, 0}, {25, 6, 0, 0, 0, 0, 0},
    {25, 7, 0, 0, 0, 0, 0}, {28, 0, 3, 28, 0, 24, 0}, {28, 1, 3, 28, 0, 0, 0}, {28, 2, 3, 28, 0, 64, 0},
    {28, 3, 3, 28, 0, 24, 30}, {28, 4, 3, 28, 0, 0, 30}, {28, 5, 3, 28, 0, 64, 30}, {29, 0, 0, 0, 0, 0, 0},
    {29, 1, 0, 0, 0, 0, 0}, {30, 0, 3, 30, 0, 0, 0}, {30, 1, 3, 30, 0, 70, 0}, {30, 2, 3, 30, 2, 0, 0},
    {30, 3, 3, 30, 2, 77, 0}, {150, 0, 0, 0, 0, 0, 0}, {150, 1, 0, 0, 0, 0, 0}, {150, 2, 0, 0, 0, 0, 0},
    {150, 3, 0, 0, 0, 0, 0}, {150, 4, 0, 0, 0, 0, 0}, {150, 5, 0, 0, 0, 0, 0}, {150, 6, 0, 0, 0, 0, 0},
    {150, 7, 0, 0, 0, 0, 0}, {150, 8, 0, 0, 0, 0, 0}, {150, 9, 0, 0, 0, 0, 0}, {150, 10, 0, 0, 0, 0, 0},
    {150, 32, 0, 0, 0, 0, 0}, {151, 0, 0, 0, 0, 0, 0}, {151, 1, 0, 0, 0, 0, 0}, {151, 2, 0, 0, 0, 0, 0},
    {151, 3, 0, 0, 0, 0, 0}, {151, 4, 0, 0, 0, 0, 0}, {151, 5, 0, 0, 0, 0, 0}, {151, 6, 0, 0, 0, 0, 0},
    {151, 7, 0, 0, 0, 0, 0}, {151, 8, 0, 0, 0, 0, 0}, {151, 9, 0, 0, 0, 0, 0}, {153, 2, 0, 0, 0, 0, 0},
    {153, 3, 2, 163, 0, 51, 72}, {153, 5, 0, 0, 0, 0, 0}, {153, 6, 0, 0, 0, 0, 0}, {155, 0, 0, 0, 0, 0, 0},
    {155, 1, 0, 0, 0, 0, 0}, {155, 2, 0, 0, 0, 0, 0}, {155, 3, 0, 0, 0, 0, 0}, {155, 4, 0, 0, 0, 0, 0},
    {155, 5, 0, 0, 0, 0, 0}, {155, 6, 0, 0, 0, 0, 0}, {155, 7, 0, 0, 0, 0, 0}, {155, 8, 0, 0, 0, 0, 0},
    {155, 9, 0, 0, 0, 0, 0}, {156, 0, 0, 0, 0, 0, 0}, {156, 1, 0, 0, 0, 0, 0}, {157, 0, 0, 0, 0, 0, 0},
    {157, 1, 0, 0, 0, 0, 0}, {157, 2, 0, 0, 0, 0, 0}, {159, 0, 0, 0, 0, 0, 0}, {159, 3, 0, 0, 0, 0, 0},
    {159, 5, 0, 0, 0, 0, 0}, {159, 6, 0, 0, 0, 0, 0}, {160, 8, 0, 0, 0, 0, 0}, {162, 0, 0, 0, 0, 0, 0},
    {162, 1, 0, 0, 0, 0, 0}, {162, 2, 0, 0, 0, 0, 0}, {162, 3, 0, 0, 0, 0, 0}, {162, 4, 0, 0, 0, 0, 0},
    {162, 7, 0, 0, 0, 0, 0}, {162, 8, 0, 0, 0, 0, 0}, {162, 11, 0, 0, 0, 0, 0}, {163, 0, 0, 0, 0, 0, 0},
    {165, 0, 0, 0, 0, 0, 0}, {165, 1, 0, 0, 0, 0, 0}, {165, 2, 0, 0, 0, 0, 0}, {165, 3, 0, 0, 0, 0, 0},
    {165, 4, 0, 0, 0, 0, 0}, {165, 5, 0, 0, 0, 0, 0}, {166, 0, 0, 0, 0, 0, 0}, {166, 1, 0, 0, 0, 0, 0},
    {166, 2, 0, 0, 0, 0, 0}, {166, 3, 0, 0, 0, 0, 0}, {166, 4, 0, 0, 0, 0, 0}, {166, 5, 0, 0, 0, 0, 0},
    {166, 6, 0, 0, 0, 0, 0}, {166, 7, 0, 0, 0, 0, 0}, {166, 8, 0, 0, 0, 0, 0}, {166, 9, 0, 0, 0, 0, 0},
    {166, 10, 0, 0, 0, 0, 0}, {166, 11, 0, 0, 0, 0, 0}, {166, 12, 0, 0, 0, 0, 0}, {166, 13, 0, 0, 0, 0, 0},
    {166, 14, 0, 0, 0, 0, 0}, {166, 15, 0, 0, 0, 0, 0}, {166, 16, 0, 0, 0, 0, 0}, {166, 17, 0, 0, 0, 0, 0},
    {166, 18, 0, 0, 0, 0, 0}, {166, 19, 0, 0, 0, 0, 0}, {166, 20, 0, 0, 0, 0, 0}, {166, 21, 2, 166, 12, 8, 17},
    {166, 22, 0, 0, 0, 0, 0}, {166, 23, 0, 0, 0, 0, 0}, {166, 24, 0, 0, 0, 0, 0}, {167, 0, 0, 0, 0, 0, 0},
    {167, 1, 0, 0, 0, 0, 0}, {167, 2, 0, 0, 0, 0, 0}, {167, 3, 0, 0, 0, 0, 0}, {167, 4, 0, 0, 0, 0, 0},
    {167, 6, 0, 0, 0, 0, 0}, {167, 14, 0, 0, 0, 0, 0}, {168, 2, 0, 0, 0, 0, 0}, {169, 4, 0, 0, 0, 0, 0},
    {169, 8, 0, 0, 0, 0, 0}, {169, 9, 3, 169, 9, 28, 0}, {169, 10, 0, 0, 0, 0, 0}, {169, 11, 0, 0, 0, 0, 0},
    {169, 12, 3, 169, 12, 0, 0}, {169, 13, 3, 169, 12, 0, 8}, {169, 15, 0, 0, 0, 0, 0}, {169, 16, 3, 169, 9, 0, 24},
    {169, 18, 0, 0, 0, 0, 0}, {169, 19, 0, 0, 0, 0, 0}, {170, 0, 0, 0, 0, 0, 0}, {170, 1, 0, 0, 0, 0, 0},
    {170, 3, 0, 0, 0, 0, 0}, {170, 7, 0, 0, 0, 0, 0}, {171, 0, 0, 0, 0, 0, 0}, {171, 1, 1, 109, 0, 60, 56},
    {172, 11, 0, 0, 0, 0, 0}, {172, 14, 0, 0, 0, 0, 0}, {174, 0, 2, 197, 1, 11, -1}, {174, 1, 2, 197, 1, 11, -1},
    {174, 2, 2, 197, 1, 11, -1}, {174, 3, 2, 197, 1, 11, -1}, {175, 20, 0, 0, 0, 0, 0}, {175, 25, 0, 0, 0, 0, 0},
    {175, 26, 0, 0, 0, 0, 0}, {175, 27, 0, 0, 0, 0, 0}, {175, 33, 0, 0, 0, 0, 0}, {176, 0, 0, 0, 0, 0, 0},
    {176, 1, 2, 176, 0, 10, 12}, {176, 2, 2, 176, 0, 10, 12}, {176, 3, 2, 176, 0, 10, 12}, {176, 4, 2, 176, 0, 7, 5},
    {176, 5, 0, 0, 0, 0, 0}, {176, 7, 0, 0, 0, 0, 0}, {176, 10, 0, 0, 0, 0, 0}, {176, 11, 0, 0, 0, 0, 0},
    {177, 0, 0, 0, 0, 0, 0}, {177, 1, 2, 177, 14, 2, 9}, {177, 2, 2, 177, 14, 2, 9}, {177, 8, 0, 0, 0, 0, 0},
    {177, 9, 2, 177, 12, 0, 1}, {177, 12, 0, 0, 0, 0, 0}, {177, 14, 0, 0, 0, 0, 0}, {181, 0, 1, 104, 0, 63, 8},
    {181, 1, 0, 0, 0, 0, 0}, {181, 2, 0, 0, 0, 0, 0}, {181, 3, 0, 0, 0, 0, 0}, {181, 7, 2, 181, 1, 9, 2},
    {181, 8, 0, 0, 0, 0, 0}, {181, 9, 0, 0, 0, 0, 0}, {182, 0, 0, 0, 0, 0, 0}, {182, 1, 0, 0, 0, 0, 0},
    {182, 5, 3, 182, 5, 0, 0}, {182, 6, 3, 182, 5, 0, 16}, {185, 2, 1, 103, 0, 232, 56}, {185, 3, 0, 0, 0, 0, 0},
    {185, 4, 2, 185, 3, 1, -1}, {185, 5, 2, 185, 4, 0, 2}, {185, 22, 1, 103, 0, 214, 28}, {185, 23, 2, 185, 22, 11, 10},
    {185, 24, 2, 185, 22, 11, 10}, {186, 0, 1, 110, 0, 238, 45}, {186, 1, 1, 110, 0, 238, 51},
    {186, 2, 1, 110, 0, 238, 51}, {186, 3, 1, 110, 0, 238, 51}, {186, 4, 1, 110, 0, 238, 51},
    {186, 5, 1, 110, 0, 238, 51}, {186, 6, 1, 110, 0, 238, 51}, {187, 0, 1, 106, 0, 20, 36}, {187, 1, 1, 106, 0, 20, 36},
    {187, 2, 1, 106, 0, 30, 27}, {187, 3, 1, 106, 0, 30, 27}, {188, 0, 0, 0, 0, 0, 0}, {192, 0, 3, 192, 0, 0, 0},
    {192, 1, 3, 192, 0, 0, 49}, {192, 5, 2, 192, 0, 20, 8}, {192, 6, 2, 192, 0, 20, 17}, {192, 7, 2, 192, 0, 20, 17},
    {192, 8, 2, 192, 0, 20, 17}, {192, 9, 2, 192, 0, 20, 17}, {192, 14, 1, 113, 0, 41, 30}, {192, 15, 1, 113, 0, 41, 30},
    {192, 16, 1, 113, 0, 41, 30}, {194, 0, 0, 0, 0, 0, 0}, {194, 1, 2, 194, 0, 30, 12}, {197, 0, 1, 109, 0, 12, 70},
    {197, 1, 1, 109, 0, 6, 17}, {197, 2, 1, 109, 0, 6, 16}, {197, 3, 1, 109, 0, 5, 16}, {197, 4, 1, 109, 0, 5, 16},
    {197, 5, 1, 109, 0, 5, 16}, {197, 6, 1, 109, 0, 5, 16}, {197, 7, 1, 109, 0, 6, 16}, {197, 8, 0, 0, 0, 0, 0},
    {197, 9, 2, 197, 8, 23, 10}, {197, 10, 0, 0, 0, 0, 0}, {197, 11, 0, 0, 0, 0, 0}, {220, 0, 0, 0, 0, 0, 0},
    {226, 0, 0, 0, 0, 0, 0}, {236, 0, 2, 9, 0, 8, 2}, {237, 0, 0, 0, 0, 0, 0}, {238, 0, 0, 0, 0, 0, 0},
    {239, 0, 0, 0, 0, 0, 0}, {240, 0, 0, 0, 0, 0, 0}, {240, 1, 2, 239, 0, 15, 68}, {240, 2, 2, 239, 0, 30, 86},
    {240, 3, 2, 239, 0, 40, 96}, {240, 4, 2, 239, 0, 44, 103}, {240, 5, 2, 239, 0, 46, 103}, {307, 0, 3, 307, 0, 0, 0},
    {308, 0, 3, 307, 0, 112, 0}, {309, 0, 3, 307, 0, 208, 0}, {320, 0, 0, 0, 0, 0, 0},
};
const int ki_part_count = int(sizeof ki_parts / sizeof ki_parts[0]);

// A binary search, so the table must stay sorted by resource and then picture; a row out of order
// may not be found.
const ki_part_row* ki_part_find(int res, int pic) {
  const ki_part_row* end = ki_parts + ki_part_count;
  const ki_part_row* it = std::lower_bound(ki_parts, end, std::pair<int, int>(res, pic), [](const ki_part_row& r, std::pair<int, int> k) {
    return r.res != k.first ? r.res < k.first : r.pic < k.second;
  });
  return it != end && it->res == res && it->pic == pic ? it : nullptr;
}

bool ki_res_done(int res);

namespace {

constexpr int kRes = 600;

// Where a picture was found: k is the larger picture of the same bank, and x, y the place inside
// it. k is one byte, in line with the 256 pictures the table keeps for a resource.
struct found {
  bool has = false;
  uint8_t k = 0;
  int16_t x = 0, y = 0;
};
std::vector<found> fb(size_t(kRes) * 256);

// No range check here: res must be below kRes and pic below 256, as chain tests before calling.
found& fb_at(int res, int pic) { return fb[size_t(res) * 256 + size_t(pic)]; }

// A picture of the maker that has a job of its own (not a room half, not a group member).
bool own_job(int res, int pic) {
  const ki_pic* r = sp_find(res, pic);
  return r && r->single && !r->member;
}

// Index 0 is transparent, so this is the number of pixels that can serve as evidence in a
// comparison.
size_t opaque_count(const ki_lowpic& p) {
  return size_t(std::count_if(p.px, p.px + size_t(p.w) * size_t(p.h), [](uint8_t v) { return v != 0; }));
}

// Whether every pixel of p's n x n neighbourhood around (x, y) lies inside p, is not 0 and equals q
// at the same place moved by (dx, dy).
bool block_matches(const ki_lowpic& p, const ki_lowpic& q, int x, int y, int dx, int dy, int r) {
  // A pixel closer than r to p's border has no full neighbourhood and never matches.
  if (x - r < 0 || y - r < 0 || x + r >= p.w || y + r >= p.h) return false;
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i) {
      const int qx = x + i + dx, qy = y + j + dy;
      const uint8_t v = p.px[size_t(y + j) * size_t(p.w) + size_t(x + i)];
      if (!v || qx < 0 || qy < 0 || qx >= q.w || qy >= q.h || q.px[size_t(qy) * size_t(q.w) + size_t(qx)] != v) return false;
    }
  return true;
}

// 1 with a scene, 0 without one, -1 when the chain fails (a loop, too deep, too many links).
int chain(int res, int pic, std::vector<int>& visited, int depth, ki_scene& out) {
  // A table row decides first, and a found placement counts only for pictures without one. The
  // parent's chain is resolved by recursion, then this picture's offset is added to the parent's
  // place.
  int pres = 0, ppic = 0, ox = 0, oy = 0;
  if (const ki_part_row* r = ki_part_find(res, pic)) {
    // Standing alone and belonging to a group both end the chain, which makes such a picture a
    // possible root for others.
    if (r->kind == 0 || r->kind == 3) return 0;
    if (r->kind == 1) {
      // A room is already a root, so the row's x and y are room coordinates and no links are
      // needed.
      out = ki_scene{};
      out.room = r->pres;
      out.x = r->x, out.y = r->y;
      return 1;
    }
    pres = r->pres, ppic = r->ppic, ox = r->x, oy = r->y;
  } else if (res >= 0 && res < kRes && pic >= 0 && pic < 256 && fb_at(res, pic).has) {
    const found& f = fb_at(res, pic);
    pres = res, ppic = f.k, ox = f.x, oy = f.y;
  } else {
    return 0;
  }
  // The key is unique while picture numbers stay below 512: picture 1 of resource 197 gives
  // 100865. Meeting a key twice means the parents form a loop.
  const int key = res * 512 + pic;
  if (std::find(visited.begin(), visited.end(), key) != visited.end() || depth > 64) return -1;
  visited.push_back(key);
  ki_scene parent;
  const int got = chain(pres, ppic, visited, depth + 1, parent);
  if (got < 0) return -1;
  out = ki_scene{};
  // The parent has no scene of its own, so it is the root and the offset is already in root
  // coordinates.
  if (got == 0) {
    out.root_res = pres, out.root_pic = ppic;
    out.x = ox, out.y = oy;
    return 1;
  }
  // The scene holds 16 links; a longer chain fails as a whole, since leaving a layer out would
  // give a wrong background.
  if (parent.nlinks + 1 > 16) return -1;
  out = parent;
  // The parent becomes the outermost link and the offsets add up. Picture (174, 0) sits at (11,
  // -1) on (197, 1), which sits at (6, 17) in room 109: the scene is room 109 with the link (197,
  // 1) at (6, 17), and the picture's place is (17, 16).
  out.links[out.nlinks++] = {pres, ppic, parent.x, parent.y};
  out.x = parent.x + ox, out.y = parent.y + oy;
  return 1;
}


// Checks what root_pix relies on: both halves present with 109 rows, and a left half that ends
// before column 160, where the right one starts.
bool room_ok(int left) {
  const auto* l = ki_bank(left);
  const auto* r = ki_bank(left - 50);
  return l && r && !l->empty() && !r->empty() && (*l)[0].h == 109 && (*r)[0].h == 109 && (*l)[0].w <= 160;
}

}  // namespace

void ki_draw(std::vector<uint8_t>& dst, int w, int h, const ki_lowpic& p, int x, int y) {
  for (int j = 0; j < p.h; ++j)
    for (int i = 0; i < p.w; ++i) {
      const uint8_t v = p.px[size_t(j) * size_t(p.w) + size_t(i)];
      const int dx = x + i, dy = y + j;
      if (v && dx >= 0 && dy >= 0 && dx < w && dy < h) dst[size_t(dy) * size_t(w) + size_t(dx)] = v;
    }
}

void ki_found_reset() { std::fill(fb.begin(), fb.end(), found{}); }

// A failed chain and a picture without a scene look the same to the caller. The outermost call
// passes an empty visited list and depth 0.
bool chain_rec(int res, int pic, std::vector<int>& visited, int depth, ki_scene& out) {
  return chain(res, pic, visited, depth, out) == 1;
}

// Slides each unplaced picture over the larger pictures of its bank and counts equal opaque pixels
// at each position. The best place is kept if at least half the opaque pixels agree and enough of
// them agree in solid blocks. Records must exist first, because own_job looks them up.
void ki_inside_search(int res) {
  const auto* bank = ki_bank(res);
  if (!bank) return;
  const int n = int(bank->size());
  for (int s = 0; s < n; ++s) {
    ki_lowpic S;
    // A picture with a table row is not searched, as chain would ignore the finding anyway.
    if (!own_job(res, s) || ki_part_find(res, s) || !ki_picture(res, s, S)) continue;
    const size_t o = opaque_count(S);
    // With fewer than 16 opaque pixels, a match could too easily be chance.
    if (o < 16) continue;
    int best_l = -1, best_x = 0, best_y = 0;
    size_t best = 0;
    for (int l = 0; l < n; ++l) {
      ki_lowpic L;
      if (l == s || !own_job(res, l) || !ki_picture(res, l, L)) continue;
      // The larger picture must hold the smaller one whole, differ from it in size and have at
      // least 400 pixels. Since each finding leads to a larger area, findings alone cannot form a
      // loop.
      if (L.w < S.w || L.h < S.h || (L.w == S.w && L.h == S.h) || L.w * L.h < 400) continue;
      size_t lb = 0;
      int lx = 0, ly = 0;
      bool any = false;
      // Only positions where the picture fits completely are tried: 10 x 10 inside 40 x 30 gives
      // 31 * 21 = 651 of them.
      for (int dy = 0; dy + S.h <= L.h; ++dy)
        for (int dx = 0; dx + S.w <= L.w; ++dx) {
          size_t c = 0;
          for (int y = 0; y < S.h; ++y) {
            const uint8_t* sp = S.px + size_t(y) * size_t(S.w);
            const uint8_t* lp = L.px + size_t(y + dy) * size_t(L.w) + size_t(dx);
            // Transparent pixels of the smaller picture add nothing, whatever lies under them.
            for (int x = 0; x < S.w; ++x) c += sp[x] && sp[x] == lp[x];
          }
          // any lets the first position in even with a count of 0. After that only a higher count
          // wins, so a tie keeps the topmost and then leftmost place.
          if (!any || c > lb) lb = c, lx = dx, ly = dy, any = true;
        }
      // With 50 opaque pixels, at least 25 must agree. Between two larger pictures with equal
      // counts, the one with the lower number stays.
      if (any && 2 * lb >= o && (best_l < 0 || lb > best)) best = lb, best_l = l, best_x = lx, best_y = ly;
    }
    if (best_l < 0) continue;
    ki_lowpic L;
    ki_picture(res, best_l, L);
    // Counts pixels whose whole 3 x 3 neighbourhood is opaque and agrees, so that scattered equal
    // pixels, common in dithered areas, do not pass as a placement.
    size_t inner = 0;
    for (int y = 0; y < S.h; ++y)
      for (int x = 0; x < S.w; ++x) inner += block_matches(S, L, x, y, best_x, best_y, 1);
    // One eighth of the opaque pixels must lie in such blocks: with 50 opaque pixels, 7 are enough
    // (56 >= 50) and 6 are not (48).
    if (8 * inner >= o) fb_at(res, s) = {true, uint8_t(best_l), int16_t(best_x), int16_t(best_y)};
  }
}

// Returns a copy that layered can draw on. A missing root gives an empty picture with w and h set
// to 0.
std::vector<uint8_t> root_pix(const ki_pic& p, int& w, int& h) {
  if (p.room) {
    ki_lowpic l, r;
    w = 0, h = 0;
    if (!ki_picture(p.room, 0, l) || !ki_picture(p.room - 50, 0, r)) return {};
    // The right half always starts at column 160; a narrower left half leaves index 0 between
    // them. The row loop reads 109 rows of both halves, which room_ok has checked before a room is
    // stored in a record.
    w = r.w + 160, h = 109;
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
    for (int y = 0; y < 109; ++y) {
      std::memcpy(&out[size_t(y) * size_t(w)], l.px + size_t(y) * size_t(l.w), size_t(l.w));
      std::memcpy(&out[size_t(y) * size_t(w) + 160], r.px + size_t(y) * size_t(r.w), size_t(r.w));
    }
    return out;
  }
  ki_lowpic q;
  if (!ki_picture(p.root_res, p.root_pic, q)) {
    w = h = 0;
    return {};
  }
  w = q.w, h = q.h;
  return std::vector<uint8_t>(q.px, q.px + size_t(w) * size_t(h));
}

std::vector<uint8_t> layered(const ki_pic& p, bool with_self, int& w, int& h) {
  std::vector<uint8_t> out = root_pix(p, w, h);
  // Drawn from the root outward, so later links cover earlier ones. With a missing root w and h
  // are 0, ki_draw drops every pixel, and the result stays empty, which part tests for.
  for (int i = 0; i < p.nlinks; ++i) {
    ki_lowpic q;
    if (ki_picture(p.links[i].res, p.links[i].pic, q)) ki_draw(out, w, h, q, p.links[i].x, p.links[i].y);
  }
  // The picture goes on last, over everything it stands on. This is the one difference between the
  // context and the under picture.
  if (with_self) ki_draw(out, w, h, ki_lowpic{p.w, p.h, p.low}, p.sx, p.sy);
  return out;
}

void ki_groups() {
  for (int i = 0; i < ki_part_count; ++i) {
    const ki_part_row& key = ki_parts[i];
    // A group is handled at the row that names itself as parent, and so only once: (9, 0) is such
    // a row, while (9, 1) merely points to it.
    if (key.kind != 3 || key.pres != key.res || key.ppic != key.pic) continue;
    ki_jpart members[16];
    int n = 0, w = 0, h = 0;
    // The limit of 16 matches the parts array of a job.
    for (int k = 0; k < ki_part_count && n < 16; ++k) {
      const ki_part_row& m = ki_parts[k];
      if (m.kind != 3 || m.pres != key.res || m.ppic != key.pic) continue;
      ki_lowpic p;
      // Pictures already done, not wanted, already recorded or missing are left off the canvas;
      // the others keep their table positions.
      if (ki_res_done(m.res) || !ki_want(m.res, m.pic) || sp_find(m.res, m.pic) || !ki_picture(m.res, m.pic, p)) continue;
      members[n++] = {m.res, m.pic, m.x, m.y};
      // The canvas reaches from (0, 0) to the farthest right and bottom edge. A 20 x 10 member at
      // (64, 30) needs at least 84 x 40.
      w = std::max(w, m.x + p.w), h = std::max(h, m.y + p.h);
    }
    // A single member gains nothing from a shared canvas. No record has been added yet, so it can
    // still be given a job of its own.
    if (n < 2) continue;
    char name[32];
    std::snprintf(name, sizeof name, "grp%03d_%d", int(key.res), int(key.pic));
    const int j = ki_job_add(name, w, h, true);
    for (int k = 0; k < n; ++k) {
      jobs[size_t(j)].parts[k] = members[k];
      ki_lowpic p;
      ki_picture(members[k].res, members[k].pic, p);
      // sp_add can grow sp_list, so this reference is used only until the next round adds another
      // record.
      ki_pic& r = sp_add(members[k].res, members[k].pic, p.w, p.h, p.px);
      r.job = j, r.jx = members[k].x, r.jy = members[k].y;
      // The member flag keeps these pictures out of the inside search, the context jobs and the
      // frame links.
      r.single = r.member = true;
    }
    jobs[size_t(j)].nparts = n;
  }
}

// Gives each placed picture two further canvases over the same part of its scene. Pictures whose
// root or links cannot be loaded are passed over and keep the result of their plain job.
void ki_context_jobs() {
  const size_t n = sp_list.size();
  for (size_t i = 0; i < n; ++i) {
    ki_pic& p = sp_list[i];
    if (!p.single || p.member) continue;
    std::vector<int> visited;
    ki_scene s;
    if (!chain_rec(p.res, p.pic, visited, 0, s)) continue;
    ki_lowpic q;
    // For a room both halves must be usable; otherwise the root picture itself must exist.
    if (s.room ? !room_ok(s.room) : !ki_picture(s.root_res, s.root_pic, q)) continue;
    bool links_ok = true;
    for (int k = 0; k < s.nlinks; ++k) links_ok = links_ok && ki_picture(s.links[k].res, s.links[k].pic, q);
    if (!links_ok) continue;
    // root_pix reads the scene from the record, so these fields must be filled before it is called
    // for the root's size.
    p.room = s.room, p.root_res = s.root_res, p.root_pic = s.root_pic;
    std::copy(s.links, s.links + s.nlinks, p.links);
    p.nlinks = s.nlinks;
    p.sx = s.x, p.sy = s.y;
    int W = 0, H = 0;
    root_pix(p, W, H);
    // A picture entirely outside its root has no surroundings to compare with, so the scene is
    // taken back and has_scene stays false.
    if (p.sx >= W || p.sy >= H || p.sx + p.w <= 0 || p.sy + p.h <= 0) {
      p.nlinks = 0, p.room = p.root_res = p.root_pic = 0;
      continue;
    }
    // The window is the picture with 8 pixels of surroundings on each side, cut at the root's
    // edges. A 20 x 10 picture at (60, 56) in a 320 x 109 room gets columns 52 to 88 and rows 48
    // to 74, a canvas of 36 x 26.
    p.wl = std::max(0, p.sx - 8), p.wr = std::min(p.sx + p.w + 8, W);
    p.wt = std::max(0, p.sy - 8), p.wb = std::min(p.sy + p.h + 8, H);
    char name[32];
    std::snprintf(name, sizeof name, "ctx%03d_%d", p.res, p.pic);
    p.ctx_job = ki_job_add(name, p.wr - p.wl, p.wb - p.wt, false);
    std::snprintf(name, sizeof name, "und%03d_%d", p.res, p.pic);
    // Both jobs use the same window, so that part can compare their results pixel by pixel at one
    // index.
    p.und_job = ki_job_add(name, p.wr - p.wl, p.wb - p.wt, false);
    jobs[size_t(p.ctx_job)].owner = jobs[size_t(p.und_job)].owner = int(i);
    jobs[size_t(p.ctx_job)].kind = 1;
    jobs[size_t(p.und_job)].kind = 2;
    // Set only once both jobs exist, since ki_reduce reads their results for every record with
    // this flag.
    p.has_scene = true;
  }
}

// Must come after ki_context_jobs, because it passes over pictures with a scene and reads
// has_scene for that.
void ki_frame_links() {
  for (ki_pic& p : sp_list) {
    if (!p.single || p.member || p.has_scene) continue;
    // Counts the unbroken run of same-size pictures with their own jobs just before this one. If
    // 3, 4, 5 and 6 have one size, picture 6 has a run of 3 and is compared with 5 and with 3.
    int run = 0;
    for (int k = p.pic - 1; k >= 0; --k) {
      const ki_pic* q = sp_find(p.res, k);
      if (!q || !q->single || q->member || q->w != p.w || q->h != p.h) break;
      ++run;
    }
    if (!run) continue;
    const ki_lowpic me{p.w, p.h, p.low};
    // Called only for pictures within the run, so the record is known to exist. One matching 5 x 5
    // block is enough, the same size of block that copy_frames later looks for.
    auto linked = [&](int k) {
      const ki_pic* q = sp_find(p.res, k);
      const ki_lowpic other{q->w, q->h, q->low};
      for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
          if (block_matches(me, other, x, y, 0, 0, 2)) return true;
      return false;
    };
    // The order counts: copy_frames applies the links in turn, so where both match, the first
    // picture of the run has the last word over the previous one.
    if (linked(p.pic - 1)) p.frames[p.nframes++] = {p.res, p.pic - 1, 0, 0};
    // With a run of 1 the first picture is also the previous one, and a second link would only
    // repeat the work.
    if (run > 1 && linked(p.pic - run)) p.frames[p.nframes++] = {p.res, p.pic - run, 0, 0};
  }
}
