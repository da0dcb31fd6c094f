#include "core/settings.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "regular_file.h"
#include "settings_default.h"
#include "stale_temps.h"

std::string settings_path_loaded;
int settings_active = 0;
std::vector<settings_entry> settings_entries;

namespace {

constexpr size_t NAME_MAX_LEN = 31;
constexpr size_t VALUE_MAX_LEN = 1023;
constexpr size_t LINE_MAX_LEN = 2047;
constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

std::string cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

// Lines with their line feeds kept (the last one may lack it).
std::vector<std::string_view> split_keep_ends(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    size_t end = e == std::string_view::npos ? text.size() : e + 1;
    lines.push_back(text.substr(p, end - p));
    p = end;
  }
  return lines;
}

// The trimmed content of line i, with the byte-order mark of the first line passed over.
std::string_view content(std::string_view line, size_t i) {
  if (i == 0 && line.starts_with(BOM)) line.remove_prefix(BOM.size());
  return trim(line);
}

bool is_comment(std::string_view t) { return t.empty() || t[0] == '#' || t[0] == ';'; }

// A "[name]" line: sets `name` and answers true.
bool section_header(std::string_view t, std::string& name) {
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  name = std::string(trim(t.substr(1, close - 1)));
  return true;
}

// A settings file is a few kilobytes of text; one far larger is not one.
constexpr std::uint64_t FILE_MAX = 1 << 20;

// The file when it is a regular file of at most FILE_MAX bytes; `why` names it otherwise, and
// `error` is ENOENT when there is no such file.
bool read_file(const std::string& path, std::string& out, std::string& why, int& error) {
  return zorbel::read_regular_file(path, FILE_MAX, out, why, &error);
}

bool read_file(const std::string& path, std::string& out) {
  std::string why;
  int error = 0;
  return read_file(path, out, why, error);
}

// What makes a text no settings file: bytes that no text holds (NUL and the other control
// characters but tab, line and page breaks) or a line longer than any the reader takes.
const char* not_settings_text(std::string_view text) {
  size_t line = 0;
  for (unsigned char c : text) {
    if (c == '\n') {
      line = 0;
      continue;
    }
    if (++line > LINE_MAX_LEN) return "a line longer than 2047 characters";
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\v' && c != '\f') return "bytes that are no text";
  }
  return nullptr;
}

using zorbel::replace_file;

void make_parent_dirs(const std::string& path) {
  for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
    mkdir(path.substr(0, p).c_str(), 0755);
}

void add_entry(std::string_view section, std::string_view key, std::string_view value) {
  settings_entries.push_back({cut(section, NAME_MAX_LEN), cut(key, NAME_MAX_LEN), cut(value, VALUE_MAX_LEN)});
}

bool has_entry(std::string_view section, std::string_view key) {
  for (const auto& e : settings_entries)
    if (e.section == section && e.key == key) return true;
  return false;
}

// Reads the entries of a settings text.
void parse_entries(const std::string& path, std::string_view text) {
  std::string section;
  auto lines = split_keep_ends(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = content(lines[i].substr(0, LINE_MAX_LEN), i);
    if (is_comment(t)) continue;
    if (section_header(t, section)) {
      section = cut(section, NAME_MAX_LEN);
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
      std::fprintf(stderr, "[settings] %s:%d: not 'key = value'\n", path.c_str(), int(i + 1));
      continue;
    }
    add_entry(section, trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
  }
}

// Keys of the default text that the file lacks, as text to append (with their comments); their
// values join the entries.
int merge_defaults(std::string& addition) {
  constexpr size_t COMMENTS_MAX = 1023;
  std::string section, comments, last_added_section;
  bool any_header = false;
  int added = 0;
  for (std::string_view raw : split_keep_ends(zorbel::settings_default_text())) {
    std::string_view t = trim(raw.substr(0, 255));
    if (!t.empty() && t[0] == '#') {
      if (comments.size() + t.size() + 1 <= COMMENTS_MAX) comments.append(t).append("\n");
      continue;
    }
    size_t eq = t.find('=');
    if (section_header(t, section)) {
    } else if (eq != std::string_view::npos && !is_comment(t)) {
      std::string key(trim(t.substr(0, eq)));
      std::string value(trim(t.substr(eq + 1)));
      if (!has_entry(section, key)) {
        if (added == 0) addition += "\n# added by a newer version (its defaults):\n";
        if (added == 0 || section != last_added_section) {
          if (any_header) addition += "\n";
          addition += "[" + section + "]\n";
          any_header = true;
          last_added_section = section;
        }
        addition += comments + key + " = " + value + "\n";
        add_entry(section, key, value);
        ++added;
      }
    }
    comments.clear();
  }
  return added;
}

}  // namespace

FILE* settings_fopen(const char* path, const char* mode) {
  // A file to read is a regular one, opened without waiting (a FIFO) and never a device.
  if (std::strcmp(mode, "rb") != 0) return std::fopen(path, mode);
  std::string why;
  return zorbel::fopen_regular(path, UINT64_MAX, why);
}

std::string settings_default_path(const std::string& explicit_path) {
  if (!explicit_path.empty()) return explicit_path;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/zorbel/settings.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/zorbel/settings.ini";
}

void settings_reset() {
  settings_path_loaded.clear();
  settings_active = 0;
  settings_entries.clear();
}

int settings_load(const std::string& path_or_empty) {
  std::string path = settings_default_path(path_or_empty);
  std::string text, why;
  int error = 0;
  if (!read_file(path, text, why, error)) {
    if (error != ENOENT) {
      std::fprintf(stderr, "[settings] %s\n", why.c_str());
      return 0;
    }
    make_parent_dirs(path);
    if (!replace_file(path, zorbel::settings_default_text()) || !read_file(path, text)) {
      std::fprintf(stderr, "[settings] %s: %s\n", path.c_str(), std::strerror(errno));
      return 0;
    }
    std::fprintf(stderr, "[settings] created %s with the defaults\n", path.c_str());
  }
  // Nothing is read from, or added to, a file that is not a settings file (a wrong name given).
  if (const char* what = not_settings_text(text)) {
    std::fprintf(stderr, "[settings] %s: not a settings file (%s): its values are not used and nothing is added\n",
                 path.c_str(), what);
    return 0;
  }
  settings_entries.clear();
  zorbel::remove_stale_temps(path);
  parse_entries(path, text);
  std::string addition;
  int added = merge_defaults(addition);
  if (added > 0) {
    if (replace_file(path, text + addition))
      std::fprintf(stderr, "[settings] added %d new setting%s to %s\n", added, added > 1 ? "s" : "", path.c_str());
    else
      std::fprintf(stderr, "[settings] %s: %s\n", path.c_str(), std::strerror(errno));
  }
  settings_path_loaded = cut(path, 1023);
  settings_active = 1;
  return 1;
}

const char* settings_get(const char* section, const char* key) {
  for (auto it = settings_entries.rbegin(); it != settings_entries.rend(); ++it)
    if (it->section == section && it->key == key) return it->value.c_str();
  return nullptr;
}

int settings_bool(const char* text) {
  if (!text) return -1;
  for (const char* y : {"yes", "true", "on", "1"})
    if (std::strcmp(text, y) == 0) return 1;
  for (const char* n : {"no", "false", "off", "0"})
    if (std::strcmp(text, n) == 0) return 0;
  std::fprintf(stderr, "[settings] '%s' is not yes or no\n", text);
  return -1;
}

void settings_set(const char* section, const char* key, const char* value) {
  if (!settings_active) return;
  std::string text;
  if (!read_file(settings_path_loaded, text)) return;
  auto lines = split_keep_ends(text);
  std::string new_line = std::string(key) + " = " + value + "\n";
  std::string out;

  // Lookups read the last copy of a key, so that is the copy to rewrite.
  std::string cur;
  long match = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = content(lines[i], i);
    if (is_comment(t) || section_header(t, cur)) continue;
    size_t eq = t.find('=');
    if (cur == section && eq != std::string_view::npos && trim(t.substr(0, eq)) == key) match = long(i);
  }

  if (match >= 0) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (long(i) != match) {
        out += lines[i];
        continue;
      }
      if (i == 0 && lines[i].starts_with(BOM)) out += BOM;
      out += new_line;
    }
  } else {
    // A new key: after the section's last line that is not a blank or comment line.
    cur.clear();
    bool in_target = cur == section, written = false;
    std::string held;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view t = content(lines[i], i);
      std::string name;
      if (section_header(t, name)) {
        if (in_target && !written) {
          if (!out.empty() && out.back() != '\n') out += '\n';
          out += new_line;
          written = true;
          out += held;
          held.clear();
        }
        cur = name;
        in_target = cur == section;
        out += lines[i];
        continue;
      }
      if (in_target && !written && is_comment(t)) {
        held += lines[i];
        continue;
      }
      out += held;
      held.clear();
      out += lines[i];
    }
    if (!written) {
      if (!out.empty() && out.back() != '\n') out += '\n';
      if (!in_target) out += "\n[" + std::string(section) + "]\n";
      out += new_line;
      out += held;
    }
  }

  if (!replace_file(settings_path_loaded, out)) return;
  for (auto it = settings_entries.rbegin(); it != settings_entries.rend(); ++it)
    if (it->section == section && it->key == key) {
      it->value = cut(value, VALUE_MAX_LEN);
      return;
    }
  add_entry(section, key, value);
}

int buf_printf(text_buf& b, const char* fmt, ...) {
  char piece[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(piece, sizeof piece, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  try {
    b.text.append(piece, std::min<size_t>(size_t(n), sizeof piece - 1));
  } catch (...) {
    return 0;
  }
  return 1;
}
