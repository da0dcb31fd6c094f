// Reader of the shared resource overlay cases (tests/vectors/rsc_overlay.txt; its head describes the
// lines), so that every reader of a game folder's resource files is held to the same cases.
#include <fstream>
#include <sstream>

#include "kit.h"

namespace kit {

// A case line opens a case and later lines add to the newest one. Lines before the first case are
// skipped, as are entry and data lines before the case's first file. A file that can't be opened
// gives an empty list.
std::vector<OverlayCase> read_overlay_cases(const std::filesystem::path& file) {
  std::vector<OverlayCase> out;
  std::ifstream in(file);
  std::string line;
  auto unhex = [](const std::string& h) {
    Bytes b;
    // Takes two digits at a time, so "0aff" gives 10 and 255; a lone last digit is dropped.
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string op;
    ls >> op;
    if (op == "case") {
      out.emplace_back();
      ls >> out.back().name;
      continue;
    }
    if (out.empty()) continue;
    OverlayCase& c = out.back();
    if (op == "file") {
      size_t size = 0;
      std::string name;
      ls >> name >> size;
      c.files.emplace_back(name, Bytes(size, 0));
    } else if (op == "entry" && !c.files.empty()) {
      size_t n = 0, off = 0, len = 0;
      ls >> n >> off >> len;
      // Directory entries are six bytes, so entry 3 puts its offset at byte 18 and its length at
      // byte 22.
      put_u32(c.files.back().second, n * 6, static_cast<uint32_t>(off));
      put_u16(c.files.back().second, n * 6 + 4, static_cast<uint16_t>(len));
    } else if (op == "data" && !c.files.empty()) {
      size_t off = 0;
      std::string h;
      ls >> off >> h;
      Bytes d = unhex(h);
      std::copy(d.begin(), d.end(), c.files.back().second.begin() + static_cast<ptrdiff_t>(off));
    } else if (op == "expect") {
      OverlayExpect e;
      std::string h;
      ls >> e.n >> e.file >> h;
      // A "-" means the resource exists but holds no bytes, which is a different result from
      // absent.
      e.bytes = h == "-" ? Bytes{} : unhex(h);
      c.expects.push_back(e);
    } else if (op == "absent") {
      OverlayExpect e;
      ls >> e.n;
      e.absent = true;
      c.expects.push_back(e);
    }
  }
  return out;
}

}  // namespace kit
