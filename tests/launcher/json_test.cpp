#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/files.h"
#include "core/json.h"
#include "kit.h"

namespace {

std::string dumpOf(std::string_view text) {
  auto v = parseJSON(text);
  EXPECT_TRUE(v) << text << ": " << (v ? "" : v.error().what());
  return v ? pyDump(*v) : "";
}

// An object node's keys in document order.
std::vector<std::string> keysOf(const ONode& n) {
  std::vector<std::string> out;
  for (const auto& m : n.members()) out.push_back(m.first);
  return out;
}

}  // namespace

TEST(Json, ReaderKindsAndNumbers) {
  struct Case {
    const char* in;
    char kind;  // i integer, d float, s string, o object, l list, b bool, z null
    const char* dump;
  } cases[] = {
      {"12", 'i', "12"},
      {"-0", 'i', "0"},
      {"12.0", 'd', "12.0"},
      {"1e2", 'd', "100.0"},
      {"9223372036854775807", 'i', "9223372036854775807"},
      {"-9223372036854775808", 'i', "-9223372036854775808"},
      {"9223372036854775808", 'd', "9.223372036854776e+18"},
      {"1e400", 'd', "Infinity"},
      {"-1e400", 'd', "-Infinity"},
      {" \t\r\n\"a\\u00e9\\ud83d\\ude00\\ud800x\" ", 's', "\"aé😀\xEF\xBF\xBDx\""},
      {"{\"b\":1,\"a\":[true,false,null],\"b\":2}", 'o', "{\"a\":[true,false,null],\"b\":2}"},
      {"[]", 'l', "[]"},
      {"null", 'z', "null"},
  };
  for (const auto& c : cases) {
    auto v = parseJSON(c.in);
    ASSERT_TRUE(v) << c.in;
    char k = v->isInt() ? 'i' : v->isFloat() ? 'd' : v->isString() ? 's' : v->isObject() ? 'o' : v->isList() ? 'l'
             : v->isBool() ? 'b' : 'z';
    EXPECT_EQ(k, c.kind) << c.in;
    EXPECT_EQ(pyDump(*v), c.dump) << c.in;
  }
}

TEST(Json, ReaderFaultsGiveLineAndColumn) {
  struct Case {
    std::string in;
    int line, col;
    const char* text;  // the fault's own words, when fixed
  } cases[] = {
      {"{} x", 1, 4, "extra data"},
      {"", 1, 1, nullptr},
      {"[1,\n2,\nxy]", 3, 1, nullptr},
      {"[1,\n2,\n\"é\" x]", 3, 5, nullptr},
      {"{\"a\" 1}", 1, 6, nullptr},
      {"[1,2", 1, 5, nullptr},
      {"\"a\x01\"", 1, 3, nullptr},
      {"01", 1, 2, "extra data"},
      {"[-]", 1, 3, nullptr},
      {std::string(1001, '['), 1, 1001, "nested deeper than 1000"},
  };
  for (const auto& c : cases) {
    auto v = parseJSON(c.in);
    ASSERT_FALSE(v) << c.in;
    EXPECT_EQ(v.error().line, c.line) << c.in;
    EXPECT_EQ(v.error().column, c.col) << c.in;
    std::string tail = " (line " + std::to_string(c.line) + ", column " + std::to_string(c.col) + ")";
    EXPECT_TRUE(v.error().what().ends_with(tail)) << v.error().what();
    if (c.text) {
      EXPECT_EQ(v.error().what(), c.text + tail);
    }
  }
  EXPECT_TRUE(parseJSON(std::string(1000, '[') + std::string(1000, ']')));
}

TEST(Json, EqualKeepsKindsApart) {
  EXPECT_FALSE(equal(Json(1), Json(1.0)));
  EXPECT_TRUE(equal(*parseJSON("{\"a\":1,\"b\":[1,\"x\"]}"), *parseJSON("{\"b\":[1,\"x\"],\"a\":1}")));
  EXPECT_FALSE(equal(*parseJSON("[1,2]"), *parseJSON("[2,1]")));
  EXPECT_FALSE(equal(Json(), Json(false)));
  EXPECT_TRUE(equal(Json(), Json(nullptr)));
  EXPECT_TRUE(deepCopy(Json()).isObject());
}

// Objects keep their members sorted however they are made: the map-like calls, a map's rule for
// repeated keys in a list of members (the first stays), the reader's (the last stays), and a value
// given a part of itself.
TEST(Json, ObjectsStaySortedAsTheyChange) {
  JsonObject o{{"m", 1}, {"b", 2}, {"m", 3}, {"\xC3\xA9", 4}, {"Z", 5}};
  EXPECT_EQ(pyDump(Json(o)), "{\"Z\":5,\"b\":2,\"m\":1,\"\xC3\xA9\":4}");
  o["a"] = 6;
  EXPECT_FALSE(o.emplace("b", 7).second);
  o.emplace_hint(o.end(), "c", 8);  // a wrong hint still puts it in its place
  o.insert_or_assign("m", 9);
  EXPECT_EQ(o.erase("Z"), 1u);
  EXPECT_EQ(o.erase("none"), 0u);
  for (auto it = o.begin(); it != o.end();) it = it->first == "c" ? o.erase(it) : std::next(it);
  EXPECT_EQ(pyDump(Json(o)), "{\"a\":6,\"b\":2,\"m\":9,\"\xC3\xA9\":4}");
  EXPECT_EQ(o.lower_bound("c")->first, "m");
  EXPECT_TRUE(o.contains("a") && !o.count("c"));
  EXPECT_THROW((void)o.at("c"), std::out_of_range);

  EXPECT_EQ(dumpOf("{\"b\":1,\"a\":2,\"b\":3,\"a\":4,\"c\":5}"), "{\"a\":4,\"b\":3,\"c\":5}");

  Json v = *parseJSON("{\"x\":{\"y\":[1,{\"z\":\"deep\"}]},\"w\":0}");
  v = (*v.obj())["x"];
  EXPECT_EQ(pyDump(v), "{\"y\":[1,{\"z\":\"deep\"}]}");
  v = std::move((*v.obj())["y"]);
  EXPECT_EQ(pyDump(v), "[1,{\"z\":\"deep\"}]");
  Json n = 5;
  n["k"] = "v";  // a value of another kind becomes an object
  EXPECT_EQ(pyDump(n), "{\"k\":\"v\"}");
}

// An object's members live in one block that grows as members come in anywhere: against a map
// given the same changes, with members made from a part of the same object while the block
// grows, and copies that own their members.
TEST(Json, ObjectBlockGrowsAndCopies) {
  JsonObject o;
  std::map<std::string, std::string> want;
  o["m0"] = "first";
  want["m0"] = pyDump(Json("first"));
  for (int i = 1; i < 40; i++) {
    // Keys arrive out of order, so members go in at the front, the middle and the end.
    std::string k(1, "azm"[i % 3]);
    k += std::to_string(i * 7 % 40);
    bool fresh = !want.count(k);
    EXPECT_EQ(o.try_emplace(k, o.at("m0")).second, fresh) << k;
    if (fresh) want[k] = want["m0"];
  }
  o.insert_or_assign("m0", Json(JsonObject{{"inner", JsonList{1, "two"}}}));
  want["m0"] = "{\"inner\":[1,\"two\"]}";
  auto check = [&](const JsonObject& x) {
    ASSERT_EQ(x.size(), want.size());
    auto w = want.begin();
    for (const auto& [k, v] : x) {
      EXPECT_EQ(k, w->first);
      EXPECT_EQ(pyDump(v), w->second) << k;
      ++w;
    }
  };
  check(o);

  Json a(o), b = a;
  (*a.obj())["m0"]["inner"] = 0;  // a copy owns its members
  check(*b.obj());
  a = b.obj()->find("m0")->second;
  EXPECT_EQ(pyDump(a), "{\"inner\":[1,\"two\"]}");
  b.swap(a);
  check(*a.obj());

  auto from = o.lower_bound("m"), to = o.lower_bound("n");
  auto at = o.erase(from, to);
  ASSERT_NE(at, o.end());
  EXPECT_EQ(at->first[0], 'z');
  for (auto it = want.begin(); it != want.end();) it = it->first[0] == 'm' ? want.erase(it) : std::next(it);
  check(o);
  EXPECT_EQ(o.rbegin()->first, want.rbegin()->first);
  o.clear();
  EXPECT_TRUE(o.empty());
  o.reserve(3);
  o["k"] = true;
  EXPECT_EQ(pyDump(Json(o)), "{\"k\":true}");
}

// Tree nodes of every kind survive copies, moves and swaps, and the changeable views turn a node
// of another kind into an empty container rather than write where nothing is read.
TEST(Json, TreeNodesKeepTheirPayload) {
  ONode t = *parseOrdered("{\"s\":\"a long text that is kept on the heap\",\"n\":-1.5e3,\"a\":[true,false,null],\"o\":{}}");
  ONode c = t;
  ONode m = std::move(c);
  EXPECT_EQ(c.kind(), 'z');
  ONode w = ONode::str("x");
  w.swap(m);
  EXPECT_EQ(m.marshal(), "\"x\"");
  EXPECT_EQ(w.marshal(), t.marshal());
  EXPECT_EQ(t.marshal(), "{\"s\":\"a long text that is kept on the heap\",\"n\":-1500.0,\"a\":[true,false,null],\"o\":{}}");
  t = *t.get("a");  // a node given a part of itself
  EXPECT_EQ(t.marshal(), "[true,false,null]");
  ONode s = ONode::num("7");
  EXPECT_TRUE(std::as_const(s).items().empty());
  EXPECT_EQ(s.kind(), 'n');
  s.items().push_back(ONode::boolean(true));
  EXPECT_EQ(s.marshal(), "[true]");
  s.set("k", ONode());
  EXPECT_EQ(s.marshal(), "{\"k\":null}");
  EXPECT_EQ(std::move(w).takeValue().obj()->size(), 4u);
}

// A node's entries are one block that grows as a vector's would: an entry given to the list it
// belongs to survives the move to a larger block, and inserts, erasures and copies keep the order.
TEST(Json, NodeListsGrowInsertAndErase) {
  ONode a = ONode::array();
  auto& l = a.items();
  EXPECT_TRUE(l.empty());
  l.push_back(ONode::str("a text that lives on the heap, not in the node"));
  for (int k = 0; k < 40; k++) l.push_back(l[0]);  // at every size, including those that grow
  ASSERT_EQ(l.size(), 41u);
  for (const auto& x : l) EXPECT_EQ(x.text(), "a text that lives on the heap, not in the node");
  l.clear();
  for (int k = 0; k < 10; k++) l.emplace_back(ONode::num(std::to_string(k)));
  l.insert(l.begin() + 3, ONode::str("x"));
  l.erase(l.begin(), l.begin() + 2);
  l.erase(l.end() - 1);
  EXPECT_EQ(a.marshal(), "[2,\"x\",3,4,5,6,7,8]");
  ONode b = a;
  b.items().pop_back();
  EXPECT_EQ(a.marshal(), "[2,\"x\",3,4,5,6,7,8]");
  EXPECT_EQ(b.marshal(), "[2,\"x\",3,4,5,6,7]");
  std::vector<ONode> v(b.items().begin(), b.items().end());
  a.items().assign(v.rbegin(), v.rend());
  EXPECT_EQ(a.marshal(), "[7,6,5,4,3,\"x\",2]");
  EXPECT_THROW(a.items().at(7), std::out_of_range);
  ONode o = ONode::object();
  o.set("k", a);
  o.set("j", ONode::boolean(true));
  o.set("k", ONode());
  EXPECT_EQ(o.marshal(), "{\"k\":null,\"j\":true}");
}

// A value's text is kept in the value up to 14 bytes and in a block of its own beyond: on both
// sides of that line (and with a NUL among the bytes) the text survives copies, moves, swaps,
// being given a part of itself and a read, and reads like the std::string it was made from.
TEST(Json, ValueTextsOnBothSidesOfTheInlineLength) {
  for (size_t n : {0, 1, 13, 14, 15, 16, 200}) {
    std::string want;
    for (size_t i = 0; i < n; i++) want += char(i == 3 ? 0 : 'a' + i % 26);
    SCOPED_TRACE(n);
    Json v(want);
    ASSERT_TRUE(v.str());
    EXPECT_EQ(*v.str(), want);
    EXPECT_EQ(v.str()->size(), n);
    EXPECT_EQ(v.str()->empty(), n == 0);
    EXPECT_EQ(std::string(*v.str()), want);
    Json c = v, m = std::move(c);
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(equal(m, v));
    Json o = JsonList{v, 7};
    o = (*o.list())[0];  // a value given a part of itself
    EXPECT_EQ(*o.str(), want);
    Json s = 1.5;
    s.swap(o);
    EXPECT_EQ(*s.str(), want);
    EXPECT_EQ(o.number(), 1.5);
    EXPECT_EQ(v.truth(), n > 0);
    auto back = parseJSON(pyDump(v));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->str(), want);
    EXPECT_EQ("<" + *v.str() + ">", "<" + want + ">");
  }
}

TEST(Json, TruthOfValues) {
  for (auto t : {"true", "1", "-0.5", "\"x\"", "[0]", "{\"a\":null}"}) EXPECT_TRUE(parseJSON(t)->truth()) << t;
  for (auto t : {"false", "0", "0.0", "\"\"", "[]", "{}", "null"}) EXPECT_FALSE(parseJSON(t)->truth()) << t;
}

TEST(Json, PyFloatGolden) {
  struct Case {
    double x;
    const char* out;
  } cases[] = {
      {1e16, "1e+16"},       {1e15, "1000000000000000.0"}, {0.1, "0.1"},     {1.5e-7, "1.5e-07"},
      {-0.0, "-0.0"},        {0.0, "0.0"},                 {100, "100.0"},   {0.0001, "0.0001"},
      {0.00001, "1e-05"},    {1.5e300, "1.5e+300"},        {-2.5, "-2.5"},   {123456.789, "123456.789"},
      {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"},    {NAN, "NaN"},     {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"}, {9007199254740993.0, "9007199254740992.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(pyFloat(c.x), c.out) << c.out;
}

// A tree's float literal is written in its shortest form: as it stands when it is that already,
// otherwise through the double it reads as.
TEST(Json, TreeNumbersInShortestForm) {
  struct Case {
    const char* lit;
    const char* out;
  } cases[] = {
      {"0.6", "0.6"},         {"-2.5", "-2.5"},         {"100.0", "100.0"},       {"0.0", "0.0"},
      {"-0.0", "-0.0"},       {"0.0001", "0.0001"},     {"0.00001", "1e-05"},     {"1.50", "1.5"},
      {"00.5", "0.5"},        {"1.0e2", "100.0"},       {"-0", "0"},              {"12", "12"},
      {"0.30000000000000004", "0.30000000000000004"},   {"0.1000000000000000055511", "0.1"},
      {"123456789012345.6", "123456789012345.6"},       {"1234567890123456.7", "1234567890123456.8"},
      {"999999999999999.0", "999999999999999.0"},       {"9999999999999999.0", "1e+16"},
      {"0.000123456789012345", "0.000123456789012345"}, {"1e999", "Infinity"}, {"-1e999", "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pyNumber(c.lit), c.out) << c.lit;
    EXPECT_EQ(ONode::num(c.lit).marshal(), c.out) << c.lit;
  }
}

TEST(Json, PyDumpGolden) {
  EXPECT_EQ(dumpOf("{\"b\":1,\"a\":2,\"10\":3,\"9\":4}"), "{\"10\":3,\"9\":4,\"a\":2,\"b\":1}");
  EXPECT_EQ(dumpOf("\"\\u0001\\t\\u00e9\\u007f\\b\\f\\r\\n\\\"\\\\/\""), "\"\\u0001\\t\xC3\xA9\x7F\\b\\f\\r\\n\\\"\\\\/\"");
  std::string s;
  pyString(s, "a\xFF" "b");
  EXPECT_EQ(s, "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(pyDump(Json(JsonObject{{"x", Json(std::vector<std::string>{"a", "b"})}, {"é", Json(1.0)}})),
            "{\"x\":[\"a\",\"b\"],\"é\":1.0}");
}

TEST(Json, OrderedReader) {
  auto n = parseOrdered("{\"b\":1,\"a\":2,\"b\":3}");
  ASSERT_TRUE(n);
  EXPECT_EQ(keysOf(*n), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(n->marshal(), "{\"b\":3,\"a\":2}");
  // Many keys, one repeated: the index used for larger objects keeps the same rule.
  std::string big = "{";
  for (int k = 0; k < 40; k++) big += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
  big += "\"k3\":99,\"k30\":98,\"k15\":97}";
  auto b = parseOrdered(big);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->members().size(), 40u);
  EXPECT_EQ(b->get("k3")->text(), "99");
  EXPECT_EQ(b->get("k30")->text(), "98");
  EXPECT_EQ(b->get("k15")->text(), "97");
  EXPECT_EQ(b->members()[3].first, "k3");
  std::string sixteen = "{";
  for (int k = 0; k < 16; k++) sixteen += "\"k" + std::to_string(k) + "\":0,";
  auto c = parseOrdered(sixteen + "\"k0\":1,\"new\":2,\"k1\":3}");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->members().size(), 17u);
  EXPECT_EQ(c->marshal().substr(0, 15), "{\"k0\":1,\"k1\":3,");

  struct Fault {
    std::string in, text;
  } faults[] = {
      {std::string(1001, '['), "nested deeper than 1000"},
      {"[] []", "extra data"},
      {"]", "not JSON"},
      {"[1,]", "not JSON"},
      {"{\"a\":}", "not JSON"},
  };
  for (const auto& f : faults) {
    auto r = parseOrdered(f.in);
    ASSERT_FALSE(r) << f.in;
    EXPECT_EQ(r.error().what(), f.text) << f.in;
  }
  auto v = parseOrdered("{\"a\":[1,2.5,\"x\",true,false,null]}")->value();
  EXPECT_EQ(pyDump(v), "{\"a\":[1,2.5,\"x\",true,false,null]}");
  EXPECT_TRUE(v.get("a")->list()->at(0).isInt());

  // takeValue gives what value() gives, nested containers, repeated keys and every kind included.
  const char* doc =
      "{\"r\":[{\"id\":1,\"t\":{\"de\":\"a long text that is not kept inline\",\"en\":\"\"},\"u\":[[1,[2]],[]]},"
      "{\"id\":-0,\"f\":1.50,\"b\":true,\"n\":null,\"id\":2}],\"e\":{},\"x\":1e400}";
  Json want = parseOrdered(doc)->value();
  EXPECT_TRUE(equal(std::move(*parseOrdered(doc)).takeValue(), want));
  EXPECT_EQ(pyDump(want), pyDump(*parseJSON(doc)));
  EXPECT_EQ(want.get("r")->list()->at(1).get("id")->integer(), 2);
}

// Texts are read and written sixteen (or eight) bytes at a time and kept in the node up to 14
// bytes: an escape, a control byte, a multi-byte or bad sequence lands on either side of those
// bounds, and both readers and every writer give the same text for it.
TEST(Json, TextsAcrossTheScannersBounds) {
  std::vector<std::string> tails = {"\\n", "\\u00e9", "\\\"", "\xC3\xA9", "\xFF", "\x7F", "~"};
  for (size_t len = 0; len <= 33; len++)
    for (const auto& tail : tails) {
      std::string body = std::string(len, 'a') + tail + "bc";
      std::string in = "[\"" + body + "\",{\"" + body + "\":1}]";
      auto v = parseJSON(in);
      auto n = parseOrdered(in);
      ASSERT_TRUE(v && n) << in;
      std::string want = *v->list()->at(0).str();
      EXPECT_EQ(n->items()[0].text(), want) << in;
      EXPECT_EQ(n->items()[1].members()[0].first, want) << in;
      EXPECT_EQ(n->marshal(), pyDump(*v)) << in;
      EXPECT_EQ(pyDump(n->value()), pyDump(*v)) << in;
      auto back = parseJSON(pyDump(*v));
      ASSERT_TRUE(back) << in;
      EXPECT_EQ(*back->list()->at(0).str(), want) << in;
      EXPECT_EQ(*parseJSON(n->indented())->list()->at(0).str(), want) << in;
      ONode copy = n->items()[0];
      EXPECT_EQ(copy.text(), want) << in;
      EXPECT_EQ(pyDump(std::move(copy).takeValue()), pyDump(v->list()->at(0))) << in;
    }
  EXPECT_FALSE(parseJSON("\"abcdefghijklmnop\x01\""));
  EXPECT_FALSE(parseOrdered("\"abcdefghijklmnop"));

  // Objects out of key order, with repeats, on both sides of the small-object sort.
  for (int count : {3, 20, 64, 65, 80}) {
    std::string in = "{";
    for (int k = count; k > 0; k--) in += "\"k" + std::to_string(k % 7) + "_" + std::to_string(k) + "\":" + std::to_string(k) + ",";
    in += "\"k1_1\":\"last\",\"a\":0}";
    auto v = parseJSON(in);
    ASSERT_TRUE(v) << count;
    EXPECT_EQ(v->obj()->size(), size_t(count) + 1) << count;
    EXPECT_EQ(*v->get("k1_1")->str(), "last") << count;
    EXPECT_TRUE(std::is_sorted(v->obj()->begin(), v->obj()->end(), [](auto& a, auto& b) { return a.first < b.first; }));
    EXPECT_EQ(pyDump(*v), pyDump(parseOrdered(in)->value())) << count;
  }

  // Numbers of 18 and 19 digits, and floats that are read without the locale's help.
  EXPECT_EQ(parseJSON("-999999999999999999")->integer(), -999999999999999999LL);
  EXPECT_EQ(parseJSON("1000000000000000000")->integer(), 1000000000000000000LL);
  EXPECT_EQ(numberValue("+5").number(), 5.0);
  EXPECT_EQ(numberValue("0x10").number(), 16.0);
  EXPECT_EQ(parseJSON("0.1")->number(), 0.1);
  EXPECT_EQ(parseJSON("2.5e-3")->number(), 0.0025);
}

// The plain reader takes a well-formed text a faster way and hands the rest to the reader it
// shares with the tree: on either way a text must mean what the tree reader makes of it, and a
// fault must be the same fault.
TEST(Json, PlainReaderMeansWhatTheTreeReaderMeans) {
  std::string shuffled = "{";
  for (int k = 0; k < 70; k++) shuffled += "\"m" + std::to_string(k * 37 % 70) + "\":" + std::to_string(k) + ",";
  shuffled += "\"m5\":\"again\"}";
  const std::string cases[] = {
      // numbers at the edges of what a reader holds, one a text: a text either way goes one way whole
      "-0", "-0.0", "0e0", "1E+2", "1e-400", "-1e-400", "5e-324", "1.7976931348623157e308", "1.8e308", "-1e400",
      "9223372036854775807", "9223372036854775808", "18446744073709551615", "18446744073709551616",
      "-9223372036854775809", "123456789012345678901234567890", "0.1e1",
      "1.00000000000000011102230246251565404236316680908203125",
      // texts: escapes, lone and paired surrogates, bad and encoded-surrogate UTF-8, a raw DEL
      "\"\\u0000\\/\\b\\f\\n\\r\\t\"", "\"\\ud83d\\ude00\"", "\"\\ud800\"", "\"\\udc00x\"", "\"\\ud800\\u0041\"",
      "\"a\xFF" "b\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\"\x7F\"",
      // keys in order, out of order, repeated first, in the middle and last
      "{\"a\":1,\"b\":2,\"c\":{\"x\":[],\"y\":{}}}",
      "{\"b\":1,\"a\":2,\"b\":3}",
      "{\"a\":1,\"a\":2,\"b\":3,\"c\":4,\"b\":5}",
      "{\"\":0,\"\xC3\xA9\":1,\"z\":2,\"Z\":3,\"\xFF\":4}",
      shuffled,
      // records of one shape out of key order, with repeats, and shapes that take turns
      "[{\"b\":1,\"a\":2,\"b\":3},{\"b\":4,\"a\":5,\"b\":6},{\"b\":7,\"a\":8}]",
      "[{\"b\":1,\"a\":2},{\"d\":3,\"c\":4},{\"b\":5,\"a\":6,\"c\":7}]",
      "[{\"t\":{\"y\":1,\"x\":2},\"s\":1},{\"t\":{\"y\":3,\"x\":4},\"s\":2},{\"t\":{\"x\":5,\"y\":6},\"s\":3}]",
      // white space and what may not stand around a value
      " \t\r\n{ \"a\" : [ 1 , 2 ] }\n ",
      "\xEF\xBB\xBF{}",
      "{} {}",
      "[1,]",
      "{\"a\":1,}",
      "[1 2]",
      "tru",
      "[truex]",
      "\"a\x01\"",
      std::string("[1]\0", 4),
      "",
  };
  for (const auto& in : cases) {
    auto v = parseJSON(in);
    auto n = parseOrdered(in);
    ASSERT_EQ(bool(v), bool(n)) << in;
    if (!v) {
      EXPECT_EQ(v.error().pos, n.error().pos) << in;
      continue;
    }
    Json want = n->value();
    EXPECT_EQ(pyDump(*v), pyDump(want)) << in;
    EXPECT_TRUE(equal(*v, want)) << in;
  }
}

// Texts of every size take the same depth limit, also from several threads at once.
TEST(Json, PlainReaderLimitsAtAnySize) {
  for (size_t pad : {size_t(0), size_t(2) << 20, size_t(17) << 20}) {
    std::string spaces(pad, ' ');
    auto ok = parseJSON(std::string(1000, '[') + std::string(1000, ']') + spaces);
    EXPECT_TRUE(ok) << pad;
    auto deep = parseJSON(std::string(1001, '[') + std::string(1001, ']') + spaces);
    ASSERT_FALSE(deep) << pad;
    EXPECT_EQ(deep.error().what(), "nested deeper than 1000 (line 1, column 1001)") << pad;
  }
  std::string big = "[";
  for (int k = 0; k < 25000; k++) big += "{\"id\":" + std::to_string(k) + ",\"t\":\"" + std::string(40, 'a' + k % 26) + "\"},";
  big += "null]";
  ASSERT_GT(big.size(), size_t(1) << 20);
  std::string want = pyDump(parseOrdered(big)->value());
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got)
    threads.emplace_back([&] {
      for (int k = 0; k < 3; k++) {
        auto v = parseJSON(big);
        g = v ? pyDump(*v) : "";
        if (g != want) return;
      }
    });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_TRUE(g == want);
}

TEST(Json, TreeWriterGolden) {
  struct Case {
    const char* in;
    const char* indented;
    const char* compact;
  } cases[] = {
      {"{\"a\":1}", "{\n \"a\": 1\n}", "{\"a\":1}"},
      {"{\"l\":[1,{}],\"e\":[]}", "{\n \"l\": [\n  1,\n  {}\n ],\n \"e\": []\n}", "{\"l\":[1,{}],\"e\":[]}"},
      {"[-0, 1.50, 1E2, 1e400, -1e400, 0.00001, 123456789012345678901234567890]",
       "[\n 0,\n 1.5,\n 100.0,\n Infinity,\n -Infinity,\n 1e-05,\n 123456789012345678901234567890\n]",
       "[0,1.5,100.0,Infinity,-Infinity,1e-05,123456789012345678901234567890]"},
      {"\"\\u0001é\"", "\"\\u0001é\"", "\"\\u0001é\""},
  };
  for (const auto& c : cases) {
    auto n = parseOrdered(c.in);
    ASSERT_TRUE(n) << c.in;
    EXPECT_EQ(n->indented(), c.indented);
    EXPECT_EQ(n->marshal(), c.compact);
  }
}

TEST(Json, KeyOrderAndCanonical) {
  JsonObject o{{"10", 1}, {"0x2", 1}, {"9", 1}, {"b", 1}, {"A", 1}};
  EXPECT_EQ(keyOrder(o, {}), (std::vector<std::string>{"0x2", "9", "10", "A", "b"}));
  EXPECT_EQ(keyOrder(o, {"b", "zz", "b", "9"}), (std::vector<std::string>{"b", "9", "0x2", "10", "A"}));
  EXPECT_EQ(keyNumber("0x"), std::nullopt);
  EXPECT_EQ(keyNumber("0x-10"), -16);
  EXPECT_EQ(keyNumber("-7"), -7);
  EXPECT_EQ(keyNumber("x1"), std::nullopt);

  auto doc = parseJSON(
      R"({"records":[{"text":{"en":"E","de":"D"},"unknown":{"0x10":1,"0x9":2},"zz":0,"title":"t","id":1}],
          "text_tail":{"en":"","de":""},"table":"films","count":1,"other":{"b":1,"a":2.0}})");
  ASSERT_TRUE(doc);
  ONode c = canonical({"title"}, *doc);
  EXPECT_EQ(c.marshal(),
            R"({"table":"films","count":1,"records":[{"id":1,"title":"t","unknown":{"0x9":2,"0x10":1},)"
            R"("text":{"de":"D","en":"E"},"zz":0}],"text_tail":{"de":"","en":""},"other":{"a":2.0,"b":1}})");
}

TEST(Json, PackPayloads) {
  JsonObject docs;
  for (const auto& t : packTableNames())
    if (t != "studios") docs[t] = Json(JsonObject{{"table", t}});
  auto p = packDocs(Json(docs));
  EXPECT_EQ(p.hash, sha1Hex(pyDump(Json(docs))).substr(0, 16));
  EXPECT_EQ(p.hash.size(), 16u);
  auto back = unpackDocs(p.payload);
  ASSERT_TRUE(back) << back.error().what();
  EXPECT_TRUE(equal(Json(*back), Json(docs)));

  docs.erase("films");
  auto bad = unpackDocs(packDocs(Json(docs)).payload);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().what(), "'films'");
  EXPECT_EQ(unpackDocs(base64Encode(deflateBytes("[1]"))).error().what(), "not the tables of packs");

  std::string ten(10, 'x'), eleven(11, 'x');
  EXPECT_EQ(*inflateBytes(base64Encode(deflateBytes(ten)), 10), ten);
  EXPECT_EQ(inflateBytes(base64Encode(deflateBytes(eleven)), 10).error().what(),
            "more than 10 bytes, or cut short");
  std::string z = deflateBytes(ten);
  EXPECT_EQ(inflateBytes(base64Encode(z.substr(0, z.size() - 3)), 10).error().what(),
            "more than 10 bytes, or cut short");
  EXPECT_EQ(inflateBytes(base64Encode("xx"), 10).error().what(), "zlib: invalid header");
  EXPECT_FALSE(inflateBytes("abc", 10));
  EXPECT_FALSE(inflateBytes("a=bc", 10));
}

TEST(Json, Base64RoundTrip) {
  for (std::string s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
    auto b = base64Encode(s);
    EXPECT_EQ(b.size() % 4, 0u);
    EXPECT_EQ(*base64Decode(b), s);
  }
  EXPECT_EQ(base64Encode("abcd"), "YWJjZA==");
  EXPECT_EQ(*base64Decode("YWJj\r\nZA=="), "abcd");
  EXPECT_FALSE(base64Decode("YWJjZA="));
  EXPECT_FALSE(base64Decode("YWJjZA==YQ=="));
  // Longer than one piece the encoder hands to OpenSSL: the pieces join without padding between them.
  std::string big((size_t(3) << 20) + 2, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 131 + (i >> 8));
  auto b = base64Encode(big);
  EXPECT_EQ(b.size(), (big.size() + 2) / 3 * 4);
  EXPECT_EQ(b.find('='), b.size() - 1);
  EXPECT_EQ(*base64Decode(b), big);
}

TEST(Json, PyReprGolden) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"it's", "\"it's\""},
      {"a'b\"c", "'a\\'b\"c'"},
      {"\xFF", "'\\udcff'"},
      {"tab\tnl\ncr\r\\", "'tab\\tnl\\ncr\\r\\\\'"},
      {"\x01\x7f é\xC2\xA0", "'\\x01\\x7f é\\xa0'"},
      {"\xE2\x80\xA8\xF0\x9F\x98\x80", "'\\u2028😀'"},
      {"\xF3\xA0\x80\x81", "'\\U000e0001'"},
  };
  for (const auto& c : cases) EXPECT_EQ(pyRepr(c.in), c.out) << c.in;
}

TEST(Json, FileWriters) {
  kit::TempDir tmp("zorbel-json");
  const std::filesystem::path& dir = tmp.path;
  std::string f = (dir / "game.json").string();
  Json v(JsonObject{{"b", JsonList{1, 2.5, 1e-7, 1e21, "<&>"}}, {"a", JsonObject{}}, {"c", JsonList{}}});
  ASSERT_TRUE(writeJSONFile(f, v));
  EXPECT_EQ(*readFile(f), "{\n \"a\": {},\n \"b\": [\n  1,\n  2.5,\n  1e-7,\n  1e+21,\n  \"<&>\"\n ],\n \"c\": []\n}");
  EXPECT_FALSE(writeJSONFile(f, Json(JsonList{INFINITY})));
  EXPECT_TRUE(readFile(f)->starts_with("{"));  // the old file stays whole

  ONode n = *parseOrdered("{\"z\":1,\"a\":[]}");
  ASSERT_TRUE(writeOrdered(f, n));
  EXPECT_EQ(*readFile(f), "{\n \"z\": 1,\n \"a\": []\n}");
  EXPECT_EQ(keysOf(*readOrdered(f)), (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(readJSONObj(f).size(), 2u);
  EXPECT_TRUE(readJSONObj((dir / "missing").string()).empty());
  std::ofstream((dir / "list.json").string()) << "[1]";
  EXPECT_TRUE(readJSONObj((dir / "list.json").string()).empty());
  EXPECT_TRUE(readJSON((dir / "missing").string()).error().isSystem());
}
