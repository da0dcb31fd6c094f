/*
 * Turns play options into a ready folder and an argument vector, then replaces this process with
 * the game program. prepareStart does the main work: it parses the options, finds the game folder,
 * fills the folder to play from and assembles the vector for one of three programs. startGame then
 * reads the folder back out of that vector, claims its safe and executes the program. The network
 * key takes a separate path: parsePlay keeps it out of the passed options, and engineEnv parses
 * the same options again to put it in the environment. The only state shared between threads here
 * is the game folder in use, guarded by a mutex.
 */
#include "core/play.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/files.h"
#include "core/messages.h"
#include "core/json.h"
#include "core/safes.h"
#include "core/state.h"
#include "game_files.h"
#include "settings_schema.h"

namespace {

// These pass bare. "--fullscreen", "--integer" and "--new-game" are not in kValueFlags, so they
// take "=VALUE" only if a yes/no settings row names them.
constexpr std::array<std::string_view, 11> kFlags = {
    "--fullscreen", "--integer",           "--cast-fit",             "--fourth-speed", "--skip-intro", "--tv-back",
    "--fast-rooms", "--series-topicality", "--original-screenplays", "--ad-fit",       "--new-game"};
// Each takes its value as the next argument or after "=". "--mp-key" is listed so that it parses
// like the others, but parsePlay diverts its value.
constexpr std::array<std::string_view, 23> kValueOptions = {
    "--scale",        "--aspect",     "--filter",    "--mouse",     "--start-money", "--credit-line",
    "--terror-damage", "--rudar-prize", "--ai-improve", "--ad-offers", "--film-offers", "--auction-lots",
    "--mp",           "--seat",       "--humans",    "--difficulty", "--names",      "--seed",
    "--knock",        "--mp-save",    "--mp-load",   "--mp-key",    "--load-slot"};
// Flags that also pass as NAME=VALUE.
constexpr std::array<std::string_view, 8> kValueFlags = {
    "--cast-fit", "--fourth-speed", "--skip-intro", "--tv-back", "--fast-rooms", "--series-topicality",
    "--original-screenplays", "--ad-fit"};

// The options of the settings rows that name one: a yes/no one passes bare or as NAME=VALUE,
// the others need a value.
bool rowOption(std::string_view a, bool yesNo) {
  // The "--" test must come before substr(2), which throws on a text shorter than two characters.
  // Rows without a flag are skipped, since an empty flag would match a bare "--".
  for (const auto& s : zorbel::kSettingSpecs)
    if (!s.flag.empty() && a.starts_with("--") && a.substr(2) == s.flag && (s.kind == zorbel::SettingKind::yes_no) == yesNo)
      return true;
  return false;
}

template <size_t N>
bool in(const std::array<std::string_view, N>& a, std::string_view s) {
  return std::find(a.begin(), a.end(), s) != a.end();
}
bool isFlag(std::string_view a) { return in(kFlags, a) || rowOption(a, true); }
bool isValueFlag(std::string_view a) { return in(kValueFlags, a) || rowOption(a, true); }
bool isValueOption(std::string_view a) { return in(kValueOptions, a) || rowOption(a, false); }

std::unexpected<Error> usage(std::string text) { return fail(text + " -- the options: ./play.sh -h"); }

std::string buildDirPath(std::string_view name) { return joinPath(rootPath("build"), name); }
std::string programPath(std::string_view name) { return joinPath(programDir(), name); }

}  // namespace

// Each byte takes one of four ways: a short escape, \x with two hex digits for other control
// bytes, itself for printable ASCII, or the UTF-8 check. Thus a tab becomes \t, byte 0x01 becomes
// \x01, and a valid two-byte letter is kept whole.
std::string quoteArg(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      continue;
    }
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    // Valid UTF-8 stays; a stray byte is written as \x.
    size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
    // The sequence counts as valid when validUTF8 returns it unchanged. The bounds test keeps a
    // sequence cut off at the end of the text from being read past it; its bytes are then escaped
    // one at a time.
    if (len > 1 && i + len <= s.size() && validUTF8(s.substr(i, len)) == s.substr(i, len)) {
      out.append(s.substr(i, len));
      // The loop's own i++ steps over the last byte.
      i += len - 1;
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out += '"';
  return out;
}

// Reads the arguments left to right and stops at the first fault. An option stored in a field of
// its own overwrites an earlier one, while engine options are appended to pass, repeats included.
// Bare flags are tested before the "=" forms, and whatever no branch claims is refused, so a new
// engine option must be added to the lists or the settings rows.
Result<PlayOptions> parsePlay(const Args& args) {
  PlayOptions o;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // Takes the following argument as the value and moves i past it. A missing or empty one is
    // refused, but one that looks like an option is taken: "--mod --classic" names a pack
    // "--classic".
    auto next = [&](std::string& to) -> bool {
      if (i + 1 >= args.size() || args[i + 1].empty()) return false;
      to = args[++i];
      return true;
    };
    if (a == "d" || a == "e") {
      o.lang = a;
    } else if (a == "--classic" || a == "--fixes" || a.starts_with("--fixes=")) {
      o.fixes = a;
    } else if (a == "--mod" || a == "--game-files") {
      if (!next(a == "--mod" ? o.pack : o.gameFiles)) return usage(a + " needs a value");
    } else if (a.starts_with("--mod=")) {
      // "--mod=" alone is 6 characters long, so this size means an empty value.
      if (a.size() == 6) return usage("--mod needs a value");
      o.pack = a.substr(6);
    } else if (isFlag(a)) {
      o.pass.push_back(a);
    } else if (auto eq = a.find('='); eq != a.npos && (isValueOption(a.substr(0, eq)) || isValueFlag(a.substr(0, eq)))) {
      // For "--seed=5" eq is 6, the name is "--seed", and the argument is passed on whole. The key
      // must not reach pass, because pass ends up on the command line.
      if (a.substr(0, eq) == "--mp-key")
        o.mpKey = a.substr(eq + 1);
      else
        o.pass.push_back(a);
    } else if (isValueOption(a)) {
      std::string v;
      if (!next(v)) return usage(a + " needs a value");
      if (a == "--mp-key") {
        o.mpKey = v;
      } else {
        // Name and value stay two neighbouring entries, as they were given.
        o.pass.push_back(a);
        o.pass.push_back(v);
      }
    } else if (a.starts_with("--settings=")) {
      if (a.size() == 11) return usage("--settings=FILE needs a file");
      // The whole "--settings=FILE" text is kept, since prepareStart hands it on in this form.
      o.settings = a;
    } else if (a == "--settings") {
      return usage("--settings=FILE (with =)");
    } else if (a == "--lifted") {
      o.lifted = true;
    } else if (a == "--record") {
      if (!next(o.record)) return usage("--record needs a value");
    } else if (a == "intro") {
      o.intro = true;
    } else {
      return usage("unknown option " + quoteArg(a));
    }
  }
  return o;
}

std::string enginePath() { return programPath("qlm-dec"); }

Error engineMissing(const std::string& path) {
  return msgError("the game: {engine} is not built yet (make)", {{"engine", rel(path)}});
}

namespace {
std::mutex inUseMu;
// Empty until setGameInUse is called; read and written only under inUseMu.
std::string inUse;
}  // namespace

void setGameInUse(std::string dir) {
  std::lock_guard lk(inUseMu);
  inUse = std::move(dir);
}

// The first match wins: the folder taken into use, GAME, the launcher's parent folder if it holds
// game files, then the remembered folder if it still does. GAME is taken without looking for game
// files, so a wrong value is reported by checkGameFolder instead of being silently replaced by
// another folder.
std::string gameDir() {
  {
    // The block ends the lock before the file checks below, and the answer is a copy, so callers
    // hold no reference to the shared string.
    std::lock_guard lk(inUseMu);
    if (!inUse.empty()) return inUse;
  }
  if (const char* g = std::getenv("GAME")) return resolve(launcherRoot(), g);
  std::string p = dirName(launcherRoot());
  if (hasGameFiles(p)) return p;
  std::string kept = loadState().game;
  if (!kept.empty() && hasGameFiles(kept)) return kept;
  // Nothing was found; the parent folder is still returned so that the later check has a folder to
  // name.
  return p;
}

// A file already in the target is kept without comparing it, and its source is then not needed.
// The first fault ends the loop, and files copied before it stay.
Status copyMissing(const std::vector<std::string>& names, const std::string& from, const std::string& to) {
  for (const auto& n : names) {
    std::string dst = joinPath(to, n);
    if (pathExists(dst)) continue;
    std::string src = joinPath(from, n);
    if (!pathExists(src))
      return fail(n + " not found in " + from + " (set GAME to the directory with the original game files)");
    if (auto c = copyFile(src, dst); !c) return c;
  }
  return {};
}

Error noGameHint(std::string key, const std::string& folder) {
  // The hint is a message of its own, so rendering looks up its translation separately from that
  // of the outer template.
  return msgError(std::move(key),
                  {{"folder", folder},
                   {"hint", Msg("set GAME to the folder with the game's files, or choose it in the launcher (./play.sh); "
                                "to try it without the game: tools/make-test-game DIR, then GAME=DIR ./play.sh")}});
}

Status checkGameFolder(const std::string& folder) {
  if (!isDirectory(folder)) return fail(noGameHint("the game folder {folder} does not exist: {hint}", folder));
  // One of the source files is enough to tell a game folder from a wrong one; what is wrong with
  // the files that are there is left to game_sources_fault, whose text becomes {why}.
  bool any = false;
  for (auto n : zorbel::kRscSources) any |= pathExists(joinPath(folder, std::string(n)));
  if (!any) return fail(noGameHint("no game files in {folder} (SOURCE1.RSC and SOURCE2.RSC): {hint}", folder));
  if (std::string why = zorbel::game_sources_fault(folder); !why.empty())
    return fail(msgError("the game files in {folder} cannot be played: {why}", {{"folder", folder}, {"why", why}}));
  return {};
}

Status needBuilt(const std::string& path, const std::string& what) {
  if (!pathExists(path)) return fail(what + ": " + rel(path) + " is not there (an outside program, not built here)");
  return {};
}

// Gathers the intro's files in run_intro, keeping those already there, and waits for the player to
// end. A missing player or a failed copy is an error and stops the start; how the player itself
// ended is not.
Status playIntro(const std::string& game) {
  std::string player = programPath("qlm-intro");
  if (auto b = needBuilt(player, "intro"); !b) return b;
  std::string dir = rootPath("run_intro");
  if (auto m = mkdirAll(dir); !m) return m;
  if (auto c = copyMissing({"MCV.BIN", "DATAV.PCK"}, game, dir); !c) return c;
  std::string exe = buildDirPath("INTRO_U.EXE"), mine = joinPath(dir, "INTRO_U.EXE");
  if (pathExists(exe) && !pathExists(mine))
    if (auto c = copyFile(exe, mine); !c) return c;
  (void)runWait({player, "--game", dir, "--exe", mine}, launcherRoot());  // its status is not looked at
  return {};
}

// Prepares the folders and returns the vector without starting the game, though the intro, when
// asked for and allowed, plays in here. Pass built as true when the mod's folder has already been
// built, which skips building it again; introAllowed false ignores "intro". A recording is settled
// before "--lifted", so with both given the recording wins. "--classic" and "--fixes" reach only
// the engine at the end, not the two qlm starts.
Result<Args> prepareStart(const Args& options, bool built, bool introAllowed) {
  auto p = parsePlay(options);
  if (!p) return fail(p.error());
  const PlayOptions& o = *p;
  std::string g = gameDir();
  // The player's own folder is checked before anything is made or copied for it: a fault names that
  // folder, not a copy, and a folder that cannot be played leaves no safe behind.
  if (o.gameFiles.empty())
    if (auto c = checkGameFolder(g); !c) return fail(c.error());
  // The unchanged game plays from the safe of these game files, never from another folder's copies.
  std::string run = runSafeFor(g);
  if (auto m = mkdirAll(run); !m) return fail(m.error());
  std::string exe = buildDirPath("QLM_U.EXE");
  // Only the recording and lifted starts want this file in the safe. It is copied when it has been
  // built and the safe has none yet.
  if ((o.lifted || !o.record.empty()) && pathExists(exe) && !pathExists(joinPath(run, "QLM_U.EXE")))
    if (auto c = copyFile(exe, joinPath(run, "QLM_U.EXE")); !c) return fail(c.error());
  if (o.intro && introAllowed)
    if (auto i = playIntro(g); !i) return fail(i.error());

  std::string folder;
  if (!o.gameFiles.empty()) {
    // A folder given by "--game-files" is played from directly: nothing is copied into it and no
    // mod is built for it. A relative path counts from the launcher's root, not the current
    // directory.
    folder = resolve(launcherRoot(), o.gameFiles);
  } else {
    // Done for a mod too, so the unchanged game's safe is filled before the mod's folder replaces
    // it as the one to play from.
    if (auto c = copyMissing({"SOURCE1.RSC", "SOURCE2.RSC"}, g, run); !c) return fail(c.error());
    folder = run;
    if (!o.pack.empty()) {
      if (!o.record.empty()) return fail("--record plays the original game files, not a mod");
      if (!built)
        if (auto b = buildPackFolder(g, o.pack); !b)
          return fail("the mod " + o.pack + " was not built: " + b.error().what());
      // The selection's safe of these game files; a build a kill interrupted there is completed
      // before the engine reads its files.
      folder = packSafeFor(o.pack, g);
      if (auto st = settleSafe(folder); !st) return fail(st.error());
    }
  }
  Args lang;
  if (!o.lang.empty()) lang = {"--args", o.lang};
  // Without a file the bare "--settings" is passed, so the program gets this option on every
  // start.
  std::string settings = o.settings.empty() ? "--settings" : o.settings;
  Args v;
  auto add = [&v](const Args& more) { v.insert(v.end(), more.begin(), more.end()); };

  if (!o.record.empty()) {
    std::string qlm = programPath("qlm");
    if (auto b = needBuilt(qlm, "--record"); !b) return fail(b.error());
    std::string m = buildDirPath("record_game");
    // The folder is emptied first so that a recording runs on fresh copies of the player's files,
    // with nothing left from an earlier one.
    if (auto r = removeAll(m); !r) return fail(r.error());
    if (auto r = mkdirAll(m); !r) return fail(r.error());
    for (const auto& [from, name] : {std::pair{joinPath(g, "SOURCE1.RSC"), "SOURCE1.RSC"},
                                     std::pair{joinPath(g, "SOURCE2.RSC"), "SOURCE2.RSC"}, std::pair{exe, "QLM_U.EXE"}})
      if (auto c = copyFile(from, joinPath(m, name)); !c) return fail(c.error());
    const char* game = std::getenv("GAME");
    consoleWrite(stdout, "recording to " + o.record + " (machine-level build)\n");
    consoleWrite(stdout, "replay: mkdir -p /tmp/g && cp " + std::string(game ? game : "..") +
                             "/SOURCE*.RSC build/QLM_U.EXE /tmp/g && " + rel(qlm) + " --headless --game /tmp/g --script " +
                             o.record + " --args <language from its first line>\n");
    v = {qlm, "--game", m};
    add(lang);
    add({"--record", o.record, settings});
    add(o.pass);
    return v;
  }
  if (o.lifted) {
    std::string qlm = programPath("qlm");
    if (auto b = needBuilt(qlm, "--lifted"); !b) return fail(b.error());
    // Uses the folder chosen above, so a lifted start can play a mod, unlike a recording.
    v = {qlm, "--game", folder};
    add(lang);
    v.push_back(settings);
    add(o.pass);
    return v;
  }
  std::string engine = enginePath();
  if (!pathExists(engine)) return fail(engineMissing(engine));
  v = {engine, "--game", folder};
  // The folder played from holds copies of the resource files only: the data image comes from the
  // user's game folder (or the game files folder given).
  if (std::string image = dataImageIn(o.gameFiles.empty() ? g : folder); !image.empty())
    add({"--data-image", image});
  add(lang);
  if (!o.fixes.empty()) v.push_back(o.fixes);
  v.push_back("--logical-time");
  v.push_back(settings);
  add(o.pass);
  return v;
}

std::string gameFolderOf(const Args& argv) {
  // The bound leaves a value to read after "--game"; one standing last counts as absent. The first
  // one found wins, which in prepareStart's vectors is the entry right after the program.
  for (std::size_t i = 0; i + 1 < argv.size(); i++)
    if (argv[i] == "--game") return resolve(launcherRoot(), argv[i + 1]);
  return "";
}

Env engineEnv(const Args& options) {
  auto p = parsePlay(options);
  // A parse fault gives no entries here; prepareStart reports it when given the same options.
  if (!p || p->mpKey.empty()) return {};
  return {std::string(kMpKeyEnv) + "=" + p->mpKey};
}

int startGame(const Args& argv, const Env& extraEnv) {
  // The engine takes this process's place and with it the safe: the lock stays open across the exec.
  Result<SafeClaim> claim = SafeClaim();
  // The claim comes before the exec, so a folder in use is refused while this process can still
  // report it. A vector without "--game" starts with the empty claim.
  if (std::string folder = gameFolderOf(argv); !folder.empty()) claim = claimSafe(folder);
  if (!claim) {
    consoleWrite(stderr, "play: " + claim.error().what() + "\n");
    return 2;
  }
  // An exec keeps the process id, so the id noted here is also the game's.
  claim->note(int(::getpid()));
  // Clears close-on-exec; otherwise the exec would close the descriptor and give up the lock just
  // as the game starts.
  if (claim->fd >= 0) ::fcntl(claim->fd, F_SETFD, 0);
  if (::chdir(launcherRoot().c_str()) != 0) {
    consoleWrite(stderr, "play: " + Error::system("chdir", launcherRoot(), errno).what() + "\n");
    return 2;
  }
  Env env = currentEnv();
  for (const auto& e : extraEnv) {
    // Splits at the first "=", so a value may contain more of them: "A=b=c" sets A to "b=c". An
    // entry without "=" sets an empty value.
    size_t eq = e.find('=');
    env = envWith(std::move(env), e.substr(0, eq), eq == e.npos ? "" : e.substr(eq + 1));
  }
  // Returns only when the exec failed; on success nothing below runs.
  Error e = execReplace(argv, env);
  consoleWrite(stderr, "play: " + (argv.empty() ? std::string() : argv[0]) + ": " + e.what() + "\n");
  return 2;
}
