// The launcher benchmarks' test game: made in a temporary folder NAME-PID that is the launcher's
// root, with the packs in its mods folder, and opened; the folder goes with the object.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "content/game.h"
#include "core/files.h"
#include "kit.h"

struct BenchGame {
  std::filesystem::path dir;
  std::shared_ptr<const content::Game> game;
  explicit BenchGame(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir);
    setLauncherRoot(dir.string());
    ::setenv("ZORBEL_MODS", (dir / "mods").c_str(), 1);
    kit::make_test_game(dir / "game");
    game = *content::openGame((dir / "game").string());
  }
  ~BenchGame() { std::filesystem::remove_all(dir); }
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;
};
