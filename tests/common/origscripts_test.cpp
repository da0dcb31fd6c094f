// The head hash of screenplay records, against the shared vectors the launcher's tests read too.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "origscripts.h"

using namespace zorbel;

namespace {

// tests/vectors/head_hash.txt: "HEAD OFFSET:HEX ..." per line, every byte not given 0.
struct HeadCase {
  std::string head;
  std::vector<unsigned char> rec;
};

std::vector<HeadCase> head_cases() {
  std::ifstream in(ZORBEL_SOURCE_DIR "/tests/vectors/head_hash.txt");
  std::vector<HeadCase> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ws(line);
    HeadCase c{{}, std::vector<unsigned char>(kScreenplayRecord, 0)};
    ws >> c.head;
    for (std::string run; ws >> run;) {
      size_t colon = run.find(':');
      size_t at = std::stoul(run.substr(0, colon));
      for (size_t i = colon + 1; i + 1 < run.size(); i += 2)
        c.rec.at(at++) = static_cast<unsigned char>(std::stoul(run.substr(i, 2), nullptr, 16));
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

TEST(HeadHash, SharedVectors) {
  auto cases = head_cases();
  ASSERT_GE(cases.size(), 5u);
  for (const auto& c : cases) EXPECT_EQ(head_hash_hex(head_hash(c.rec)), c.head);
  // A span shorter than a record counts its missing bytes as 0: an empty one is the blank record.
  EXPECT_EQ(head_hash({}), head_hash(cases[0].rec));
  EXPECT_EQ(head_hash_hex(0x0000ABCDu), "0000abcd");
}

TEST(HeadHash, CompletedRecordsDifferFromBlankOnes) {
  // The engine only fills a record whose head is still the unfinished one: every completed record
  // must read as changed, or a filled game would be filled twice.
  const uint32_t blank = head_hash({});
  for (const auto& sp : origscripts_sp) EXPECT_NE(head_hash(sp.rec), blank) << sp.number;
}
