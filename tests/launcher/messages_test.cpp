/*
 * Checks the launcher's message table in three ways: its rows against each other, its keys against
 * the launcher's source, and its texts against fixed rendered results. The English template
 * doubles as lookup key, so a reworded English text at a call site needs its table row changed
 * too. The source check reads the code as plain text and collects the string literals passed to
 * the message calls. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/messages.h"
#include "core/server.h"

TEST(Messages, TableHasDistinctKeysWithTheirPlaceholders) {
  const auto& t = messageTable();
  std::set<std::string> keys;
  // Collects the names between braces as a multiset, so order may differ between the languages but
  // a name used twice in one must be used twice in the other. "{n} instead of {want} ({what})"
  // gives n, want and what.
  auto names = [](const std::string& s) {
    std::multiset<std::string> r;
    for (size_t i = 0; (i = s.find('{', i)) != s.npos; i++) {
      size_t j = s.find('}', i);
      if (j == s.npos) break;
      r.insert(s.substr(i + 1, j - i - 1));
    }
    return r;
  };
  for (const auto& [en, de] : t) {
    // The insert reports false for a key already seen, which fails on a duplicate row.
    EXPECT_TRUE(keys.insert(en).second) << en;
    EXPECT_EQ(names(en), names(de)) << en;
    EXPECT_NE(germanTemplate(en), nullptr);
  }
  EXPECT_EQ(t[0].first, "{file}: not loaded ({why})");
}

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The string literals of the argument that starts at i (up to its "," or ")"), adjacent literals
// joined; the escapes \", \\ and \n undone.
std::vector<std::string> literalsOfArgument(const std::string& s, size_t i) {
  std::vector<std::string> out;
  // Counts the brackets opened inside the argument, so a comma within them does not end it; a
  // comma or closing bracket at depth 0 does.
  int depth = 0;
  bool joining = false;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      std::string lit;
      for (i++; i < s.size() && s[i] != '"'; i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
          i++;
          lit += s[i] == 'n' ? '\n' : s[i];
        } else {
          lit += s[i];
        }
      }
      if (joining) out.back() += lit;
      else out.push_back(lit);
      // Only white space keeps this set: "a" "b" gives one key ab, while c ? "a" : "b" gives two,
      // as the colon clears it.
      joining = true;
      i++;
      continue;
    }
    if (c == '(' || c == '{' || c == '[') depth++;
    if (c == ')' || c == '}' || c == ']' || c == ',') {
      if (depth == 0) break;
      if (c != ',') depth--;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) joining = false;
    i++;
  }
  return out;
}

}  // namespace

// Every key the launcher's code uses stands in the table with both languages (the pages' own rows
// are checked by their German test).
TEST(Messages, EveryKeyInUseHasBothLanguages) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> used;  // key -> where
  for (const auto& e : fs::recursive_directory_iterator(fs::path(ZORBEL_SOURCE_DIR) / "launcher")) {
    auto ext = e.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    std::string s = fileText(e.path());
    for (const char* call : {"Msg(", "msgError(", "keyedError("}) {
      std::string_view name(call);
      for (size_t k = 0; (k = s.find(name, k)) != std::string::npos; k += name.size()) {
        // Skips a match that is only the tail of a longer identifier, such as sendMsg( when
        // looking for Msg(.
        if (k > 0 && (std::isalnum(static_cast<unsigned char>(s[k - 1])) || s[k - 1] == '_')) continue;
        size_t arg = k + name.size();
        if (name == "keyedError(") arg = s.find(',', arg) + 1;  // the status comes first
        for (auto& key : literalsOfArgument(s, arg)) used.emplace(key, e.path().filename().string());
      }
    }
  }
  // Without this, a scan that found nothing would let the loop below pass with no key checked.
  ASSERT_TRUE(used.count("{folder}: no game files (*.RSC)")) << "the scan finds keys in the code";
  for (const auto& [key, where] : used) {
    const std::string* de = germanTemplate(key);
    EXPECT_TRUE(de && !de->empty()) << where << ": \"" << key << "\" has no German text in the table";
  }

}

TEST(Messages, RenderingGolden) {
  // The list holds messages of its own, which must come out in the language asked of the outer
  // one.
  Msg playable("not playable yet -- {list}",
               {{"list", Joined{"; ", {Msg("no mod {name}", {{"name", "x"}}), Msg("missing")}}}});
  struct Case {
    Msg m;
    const char *en, *de;
  } cases[] = {
      {Msg("no safe of {spec}", {{"spec", "a+b"}}), "no safe of a+b", "kein Tresor von a+b"},
      {Msg("key not in the table {n}", {{"n", 7}}), "key not in the table 7", "key not in the table 7"},
      {Msg("{n} instead of {want} ({what})", {{"n", 3}}), "3 instead of {want} ({what})",
       "3 statt {want} ({what})"},
      {playable, "not playable yet -- no mod x; missing", "noch nicht spielbar -- kein Mod x; fehlt"},
      {Msg("{value} is not a list of {what}", {{"value", 1.5}, {"what", Word{"films", "Filme"}}}),
       "1.5 is not a list of films", "1.5 ist keine Liste (Filme)"},
      {Msg("In a network game the mouse is always System."), "In a network game the mouse is always System.",
       "Im Netzspiel ist die Maus immer „System“."},
      {Msg("{what} {id}: {missing}", {{"what", Msg("film")}, {"id", -2}, {"missing", true}}), "film -2: true",
       "Film -2: true"},
      // A "{" with no "}" after it is text; a "{" inside an unknown name does not hide a later one.
      {Msg("a {b {c} d {", {{"c", "C"}}), "a {b C d {", "a {b C d {"},
      {Msg("{{n}}", {{"n", 1}}), "{1}", "{1}"},
  };
  // A language without a table, here "fr", falls back to English. A key with no row keeps its own
  // text in German, and a placeholder without a value stays as written, like {want}.
  for (const auto& c : cases) {
    EXPECT_EQ(c.m.in("en"), c.en);
    EXPECT_EQ(c.m.in("de"), c.de);
    EXPECT_EQ(c.m.in("fr"), c.en);
  }
}

TEST(Messages, ErrorKindsRender) {
  Error sys = Error::system("open", "/x/SOURCE1.RSC", ENOENT);
  // The system's error text stays untranslated; only failureText puts a German prefix before it.
  EXPECT_EQ(render(sys, "de"), "open /x/SOURCE1.RSC: No such file or directory");
  EXPECT_EQ(failureText(sys, "de"), "Systemfehler: open /x/SOURCE1.RSC: No such file or directory");
  EXPECT_EQ(failureText(sys, "en"), "open /x/SOURCE1.RSC: No such file or directory");
  Error m = msgError("no mod {name}", {{"name", "q"}});
  EXPECT_EQ(failureText(m, "de"), "kein Mod q");
  EXPECT_EQ(m.what(), "no mod q");
  EXPECT_EQ(m.key(), "no mod {name}");
  Error j = Error::of(Joined{", ", {Msg("film"), Msg("ad")}});
  EXPECT_EQ(render(j, "de"), "Film, Werbevertrag");
  EXPECT_EQ(j.what(), "film, ad");
  EXPECT_EQ(render(Error::plain("extra data"), "de"), "extra data");
  Result<int> r = fail("x");
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error().what(), "x");
}
