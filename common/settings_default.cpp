/*
 * Builds the default settings text from kSettingsHeader and the rows of kSettingSpecs at the first
 * call, and returns a view of that stored string.
 */
#include "settings_default.h"

#include <string>

#include "settings_schema.h"

namespace zorbel {

namespace {
// Each line of `text` as a comment line.
void comment_lines(std::string& out, std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    out += "# ";
    out += text.substr(0, nl);
    out += '\n';
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
  }
}

std::string make_default_text() {
  std::string out;
  comment_lines(out, kSettingsHeader);
  std::string_view section;
  for (const auto& s : kSettingSpecs) {
    // A header is written whenever the section changes, so a section with its rows split up would
    // get two.
    if (s.section != section) {
      section = s.section;
      out += "\n[";
      out += section;
      out += "]\n";
    }
    comment_lines(out, s.note);
    out += s.key;
    out += " =";
    // An empty default leaves no trailing blank, as in "ai_pictures =".
    if (!s.def.empty()) {
      out += ' ';
      out += s.def;
    }
    out += '\n';
  }
  return out;
}
}  // namespace

std::string_view settings_default_text() {
  static const std::string text = make_default_text();
  return text;
}

}  // namespace zorbel
