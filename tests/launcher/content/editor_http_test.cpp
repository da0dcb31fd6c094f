// The editor's table save through the running launcher: a table body may carry more than the 1 MiB
// every other route reads.
#include <gtest/gtest.h>

#include "../launcher_run.h"
#include "core/json.h"

TEST(EditorHttp, ATableSaveCarriesMoreThanOtherRoutes) {
  lt::LauncherRun run;
  ASSERT_TRUE(kit::make_test_game(run.game));
  ASSERT_TRUE(run.serve({"--game", run.game.string()})) << run.out;
  auto made = lt::http(run.port, "POST", "/api/mods", {{"X-UI-Lang", "en"}}, R"({"name":"p","complete":true})");
  ASSERT_EQ(made.status, 200) << made.body;
  auto films = lt::http(run.port, "GET", "/api/mods/p/films");
  ASSERT_EQ(films.status, 200);
  auto doc = parseJSON(films.body);
  ASSERT_TRUE(doc);
  std::string body = "{\"records\":" + pyDump(*doc->get("records")) + std::string(2 << 20, ' ') + "}";
  auto saved = lt::http(run.port, "PUT", "/api/mods/p/films", {{"X-UI-Lang", "en"}}, body);
  EXPECT_EQ(saved.status, 200) << saved.body.substr(0, 200);
  auto settings = lt::http(run.port, "PUT", "/api/settings", {{"X-UI-Lang", "en"}}, body);
  EXPECT_EQ(settings.status, 413);
}

// A table save costs memory by the values of its body: a body of more values than the table can hold
// is refused before its document is built, so is a record longer than any record can be, and a body
// beyond the most a table's text can be is not read.
TEST(EditorHttp, ATableSaveIsBoundedByWhatTheTableHolds) {
  lt::LauncherRun run;
  ASSERT_TRUE(kit::make_test_game(run.game));
  ASSERT_TRUE(run.serve({"--game", run.game.string()})) << run.out;
  ASSERT_EQ(lt::http(run.port, "POST", "/api/mods", {{"X-UI-Lang", "en"}}, R"({"name":"p","complete":true})").status, 200);
  std::string probe = "{\"records\":[";
  while (probe.size() < (std::size_t(8) << 20)) probe += "{\"id\":1,\"a\":[0,0,0,0]},";
  probe += "{}]}";
  auto many = lt::http(run.port, "PUT", "/api/mods/p/films", {{"X-UI-Lang", "en"}}, probe);
  EXPECT_EQ(many.status, 400);
  EXPECT_EQ(many.body, R"({"error":"more than the table films can hold"})");
  // One record longer than a record can be: each record is read into a tree of its own.
  auto one = lt::http(run.port, "PUT", "/api/mods/p/films", {{"X-UI-Lang", "en"}},
                      "{\"records\":[{\"id\":1,\"a\":\"" + std::string(70000, 'x') + "\"}]}");
  EXPECT_EQ(one.status, 400);
  EXPECT_EQ(one.body, R"({"error":"more than the table films can hold"})");
  auto huge = lt::http(run.port, "PUT", "/api/mods/p/films", {{"X-UI-Lang", "en"}},
                       "{\"records\":[]" + std::string(17 << 20, ' ') + "}");
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(lt::http(run.port, "GET", "/api/hello", {{"X-UI-Lang", "en"}}).status, 200);
}

// A news node value the editor's byte field allows but the news agency cannot price (every node at
// 127, as a player might set them) is refused with the table, record and field named; the values
// the game can play are saved.
TEST(EditorHttp, ANewsValueAboveThePriceClassesIsRefused) {
  lt::LauncherRun run;
  ASSERT_TRUE(kit::make_test_game(run.game));
  ASSERT_TRUE(run.serve({"--game", run.game.string()})) << run.out;
  ASSERT_EQ(lt::http(run.port, "POST", "/api/mods", {{"X-UI-Lang", "en"}}, R"({"name":"p","complete":true})").status, 200);
  auto nodes = lt::http(run.port, "GET", "/api/mods/p/news_nodes");
  ASSERT_EQ(nodes.status, 200);
  auto doc = parseJSON(nodes.body);
  ASSERT_TRUE(doc && doc->get("records") && doc->get("records")->list());
  auto save = [&](int value, const char* lang) {
    Json recs = *doc->get("records");
    for (Json& r : *recs.list())
      if (r.get("id") && r.get("id")->integer().value_or(0) > 0) r["value"] = value;
    return lt::http(run.port, "PUT", "/api/mods/p/news_nodes", {{"X-UI-Lang", lang}},
                    "{\"records\":" + pyDump(recs) + "}");
  };
  auto refused = save(127, "en");
  EXPECT_EQ(refused.status, 400) << refused.body.substr(0, 300);
  EXPECT_NE(refused.body.find("news node #1, value: 127 is not between 0 and 100"), std::string::npos)
      << refused.body.substr(0, 300);
  auto german = save(127, "de");
  EXPECT_NE(german.body.find("Nachricht #1, Wert: 127 liegt nicht zwischen 0 und 100"), std::string::npos)
      << german.body.substr(0, 300);
  auto kept = lt::http(run.port, "GET", "/api/mods/p/news_nodes");
  EXPECT_EQ(kept.body, nodes.body) << "a refused table is not written";
  auto played = save(100, "en");
  EXPECT_EQ(played.status, 200) << played.body.substr(0, 300);
}
