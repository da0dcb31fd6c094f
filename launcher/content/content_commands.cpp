/*
 * Runs two commands, one that builds a pack selection and one that writes icons into a directory.
 * Both check their arguments first, print the resulting path to stdout on success and send errors
 * to stderr, returning 2 for wrong usage and 1 for a failed run. buildPackFolder does the build
 * itself by opening the game folder and handing it on with the selection.
 */
#include "content/api.h"
#include "core/commands.h"

#include <cstdio>
#include <string>

#include "content/icon.h"
#include "content/packs.h"
#include "core/play.h"

namespace content {

// "build SPEC [--game DIR]": builds a pack selection into its game folder and prints the folder.
int buildCommand(const Args& args) {
  std::string folder;
  bool haveFolder = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    // A trailing --game has no value and lands in rest, so "build A --game" counts two names and
    // gets the usage line.
    if (args[i] == "--game" && i + 1 < args.size()) {
      folder = args[++i];
      haveFolder = true;
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() != 1) {
    std::fputs("tarvisk build NAME (or A+B+C) [--game DIR]\n", stderr);
    return 2;
  }
  auto built = buildPackFolder(haveFolder ? folder : gameDir(), rest[0]);
  if (!built) {
    std::string line = "tarvisk build: " + built.error().what() + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  std::string line = *built + "\n";
  std::fputs(line.c_str(), stdout);
  return 0;
}

int iconsCommand(const Args& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::fputs("tarvisk icons DIR\n", stderr);
    return 2;
  }
  if (auto s = content::writeIcons(args[0]); !s) {
    std::string line = "icons: " + s.error().what() + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  std::string line = args[0] + "\n";
  std::fputs(line.c_str(), stdout);
  return 0;
}

Result<std::string> buildPackFolder(const std::string& gameDir, const std::string& spec) {
  auto game = content::openGame(gameDir);
  if (!game) return fail(game.error());
  return content::buildMod(**game, spec);
}

}  // namespace content
