/*
 * Builds key trees in memory, turns them into text with FormatHiveText and reads that text back
 * with ParseHiveText. Round trips are judged twice: SameTree compares the trees, and the parsed
 * tree is formatted again to compare the texts. Hand-written input shows what the parser
 * tolerates, and a table of broken texts fixes the line and wording of each EHiveDamaged. The
 * remaining tests cover very deep trees, the depth limit and names that ignore case.
 */
#include "platform/registry/hive_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// Every byte that the text form must escape or pass through, in names and values alike.
const std::vector<std::string> kAwkwardTexts = {
    "",
    "plain",
    "quote \" and backslash \\ and \\\\ doubled",
    "lines\nand\r\nreturns\tand tabs",
    std::string("zero \0 byte", 11),
    "\x01\x1f\x7f controls",
    "Gr\xC3\xBC\xC3\x9F"
    "e, \xE6\x97\xA5\xE6\x9C\xAC, \xF0\x9F\x98\x80",  // valid UTF-8 stays readable
    "\xFF\xFE broken \xC3 UTF-8 \xED\xA0\x80",        // invalid bytes are escaped
    "=[];@ \"=\" looks like syntax",
    "  blanks around  ",
};

bool SameTree(const TRegKeyNode& a, const TRegKeyNode& b) {
  // The sub-key counts must match before the loop below, which checks only ib against its end;
  // with fewer keys in a, ia would run past its own. Values are compared in sequence, so the same
  // values in another order count as a difference.
  if (a.Name() != b.Name() || a.Values() != b.Values() || a.SubKeys().size() != b.SubKeys().size()) return false;
  auto ia = a.SubKeys().begin();
  for (auto ib = b.SubKeys().begin(); ib != b.SubKeys().end(); ++ia, ++ib)
    if (!SameTree(*ia->second, *ib->second)) return false;
  return true;
}

TEST(HiveText, EveryKindAndEveryByteSurvivesARoundTrip) {
  TRegKeyNode root;
  root.SetValue("at the root", TRegValue::Dword(7));
  TRegKeyNode& key = root.CreatePath({"Software", "Quorvia, Inc.", "Quorvia 2000", "Options"});
  int n = 0;
  for (const auto& text : kAwkwardTexts) {
    const std::string tag = std::to_string(n++);
    key.SetValue(text, TRegValue::String(text));  // the text as its own name
    // The counter keeps these names apart, since setting one name twice would replace the value
    // instead of adding another.
    key.SetValue("expand " + tag, TRegValue::String(text, TRegValueKind::REG_EXPAND_SZ));
    key.SetValue("binary " + tag, TRegValue::Binary(text));
  }
  // No strings and two empty strings must stay distinct, so the text has to keep the number of
  // items as well as their contents.
  key.SetValue("multi none", TRegValue::MultiString({}));
  key.SetValue("multi blanks", TRegValue::MultiString({"", ""}));
  key.SetValue("multi all", TRegValue::MultiString(kAwkwardTexts));
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  key.SetValue("all bytes", TRegValue::Binary(all_bytes));
  // The extremes and both sides of the sign bit, where a signed conversion on the way would show.
  for (std::uint32_t d : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    key.SetValue("dword " + std::to_string(d), TRegValue::Dword(d));
  for (std::uint64_t q : {0ull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull})
    key.SetValue("qword " + std::to_string(q), TRegValue::Qword(q));
  // Neither this key nor the x below has values or sub-keys, so only a section of its own can
  // carry it into the text.
  root.CreatePath({"Software", "Empty key"});
  root.CreatePath({"Odd [name]] with ; and \"", "x"});

  const std::string text = FormatHiveText(root, "test");
  const auto back = ParseHiveText(text, "test.reg");
  EXPECT_TRUE(SameTree(root, *back)) << text;
  EXPECT_EQ(FormatHiveText(*back, "test"), text);  // stable: a rewrite changes nothing
  EXPECT_NE(back->FindPath({"Software", "Empty key"}), nullptr);
  // The file stays one line per value, whatever the values hold.
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(HiveText, IsTheReadableFormAPersonWouldEdit) {
  TRegKeyNode root;
  TRegKeyNode& options = root.CreatePath({"Software", "Quorvia, Inc.", "Quorvia 2000", "Options"});
  options.SetValue("", TRegValue::String("default"));
  options.SetValue("Config Timeout", TRegValue::Dword(30));
  options.SetValue("Config URL", TRegValue::String("http://server/\"config\""));
  // The explicit length keeps the trailing zero byte, which a plain C string would lose; it comes
  // out as the final 00.
  options.SetValue("Logo", TRegValue::Binary(std::string("GIF\0", 4)));
  options.SetValue("Lines", TRegValue::MultiString({"a", "", "b"}));
  options.SetValue("Path", TRegValue::String("%HOME%", TRegValueKind::REG_EXPAND_SZ));
  options.SetValue("Big", TRegValue::Qword(0x100000000ull));
  const std::string text = FormatHiveText(root, "HKEY_CURRENT_USER");
  // Searching for the whole block fixes the order too: values appear as they were set. Numbers are
  // padded to full width, so 30 becomes 0000001e and 2 to the power of 32 becomes
  // 0000000100000000.
  EXPECT_NE(text.find("[Software\\Quorvia, Inc.\\Quorvia 2000\\Options]\n"
                      "@=\"default\"\n"
                      "\"Config Timeout\"=dword:0000001e\n"
                      "\"Config URL\"=\"http://server/\\\"config\\\"\"\n"
                      "\"Logo\"=hex:47,49,46,00\n"
                      "\"Lines\"=multi:\"a\",\"\",\"b\"\n"
                      "\"Path\"=expand:\"%HOME%\"\n"
                      "\"Big\"=qword:0000000100000000\n"),
            std::string::npos)
      << text;
  // Parents that only hold sub-keys get no section of their own.
  EXPECT_EQ(text.find("[Software]"), std::string::npos);
}

TEST(HiveText, AcceptsWhatAPersonMightTypeOrAnEditorMightLeave) {
  // The text starts with a UTF-8 byte order mark and its lines end in CR LF; neither may end up in
  // a name or a value.
  const std::string text =
      "\xEF\xBB\xBF; a comment\r\n"
      "\r\n"
      "  [Software\\Quorvia, Inc.]  \r\n"
      "@ = \"default\"\r\n"
      "\"n\" = DWORD:1e\r\n"
      "\"bytes\"=hex: 01, 02 ,ff\r\n"
      "\"lines\"=multi: \"a\" , \"b\"\r\n"
      "\"raw tab\"=\"a\tb\"\r\n"
      "[software\\QUORVIA, INC.]\r\n"
      "\"second section\"=\"merged\"\r\n";
  const auto root = ParseHiveText(text, "hand.reg");
  const TRegKeyNode* key = root->FindPath({"SOFTWARE", "quorvia, inc."});
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(root->SubKeys().begin()->first, "Software");  // the first spelling is kept
  EXPECT_EQ(*key->FindValue(""), TRegValue::String("default"));
  // 1e is 1 * 16 + 14 = 30: the digits need no padding, and the type word may be in capitals.
  EXPECT_EQ(*key->FindValue("N"), TRegValue::Dword(30));
  EXPECT_EQ(*key->FindValue("bytes"), TRegValue::Binary("\x01\x02\xff"));
  EXPECT_EQ(*key->FindValue("lines"), TRegValue::MultiString({"a", "b"}));
  EXPECT_EQ(*key->FindValue("raw tab"), TRegValue::String("a\tb"));
  EXPECT_EQ(*key->FindValue("second section"), TRegValue::String("merged"));
}

TEST(HiveText, DamageIsReportedWithFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* problem;
  };
  // A dword fails both with nine digits and with none. In the last two paths C++ escaping doubles
  // the backslashes: the parser sees an empty name between two separators, then one after a final
  // separator.
  const Case cases[] = {
      {"[Options\n", 1, "must end with ]"},
      {"\"x\"=\"v\"\n", 1, "before the first [key]"},
      {"[A]\n\"x\"=\"not closed\n", 2, "not closed"},
      {"[A]\n\"x\"=\"bad \\q escape\"\n", 2, "unknown escape"},
      {"[A]\n\"x\"=\"\\x4\"\n", 2, "two hexadecimal digits"},
      {"[A]\n\"x\"=dword:123456789\n", 2, "dword needs 1 to 8"},
      {"[A]\n\"x\"=dword:\n", 2, "dword needs 1 to 8"},
      {"[A]\n\"x\"=qword:1ffffffffffffffff\n", 2, "qword needs 1 to 16"},
      {"[A]\n\"x\"=hex:0g\n", 2, "unexpected text"},
      {"[A]\n\"x\"=hex:01,,02\n", 2, "each byte of hex"},
      {"[A]\n\"x\"=hex(2):41,00\n", 2, "unknown value type"},
      {"[A]\n\"x\"=multi:\"a\",\n", 2, "expected a quoted text"},
      {"[A]\n\"x\"=\"v\" trailing\n", 2, "unexpected text after the value"},
      {"[A]\n\"x\" \"v\"\n", 2, "expected ="},
      {"[A]\nsome words\n", 2, "expected [key]"},
      {"[A]\n\"x\"=\"a\"\n\n; note\n\"X\"=\"b\"\n", 5, "appears twice"},
      {"[A\\\\B]\n", 1, "empty key name"},
      {"[A\\]\n", 1, "empty key name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseHiveText(c.text, "/some/folder/user.reg");
      // Reached only when the parser accepts the text; this failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const EHiveDamaged& e) {
      const std::string message = e.Message();
      EXPECT_NE(message.find("\"/some/folder/user.reg\""), std::string::npos) << message;
      EXPECT_NE(message.find("line " + std::to_string(c.line) + ":"), std::string::npos) << message;
      EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
  }
}

// A tree far deeper than the stack could follow key by key is written and freed; its text is
// then refused by the parser for its depth.
TEST(HiveKeys, TreesOfAnyDepthAreFormattedAndFreedWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::string text;
  {
    TRegKeyNode root;
    TRegKeyNode* node = &root;
    for (int i = 0; i < kDepth; ++i) node = &node->CreatePath({"k"});
    node->SetValue("leaf", TRegValue::Dword(1));
    root.CreatePath({"Other"}).SetValue("x", TRegValue::String("y"));
    // The text outlives this block, but the tree is destroyed at the closing brace, where a
    // destructor that called itself for each level could exhaust the stack.
    text = FormatHiveText(root, "deep");
  }
  std::string deep_line = "[k";
  // Starts at 1 because the line already holds the first k, which gives exactly kDepth names.
  for (int i = 1; i < kDepth; ++i) deep_line += "\\k";
  deep_line += "]\n\"leaf\"=dword:00000001\n";
  EXPECT_NE(text.find(deep_line), std::string::npos);
  EXPECT_NE(text.find("[Other]\n\"x\"=\"y\"\n"), std::string::npos);
  EXPECT_THROW(ParseHiveText(text, "deep.reg"), EHiveDamaged);

  // Up to the limit a path reads back; one name more is damage at its line.
  std::string path = "k";
  for (std::size_t i = 1; i < kMaxKeyDepth; ++i) path += "\\k";
  auto tree = ParseHiveText("[" + path + "]\n", "limit.reg");
  EXPECT_NE(FormatHiveText(*tree, "t").find("[" + path + "]\n"), std::string::npos);
  try {
    ParseHiveText("; deep\n[" + path + "\\k]\n", "/etc/xdg/quorvia/machine.reg");
    ADD_FAILURE() << "accepted";
  } catch (const EHiveDamaged& e) {
    // The whole message is compared, so the limit of 256 is fixed here along with the wording.
    EXPECT_EQ(e.Message(),
              "Registry file \"/etc/xdg/quorvia/machine.reg\" is damaged at line 2: the key path holds more than 256 "
              "names");
  }
}

TEST(HiveKeys, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  TRegKeyNode root;
  bool created = false;
  root.CreatePath({"Software", "Quorvia"}, &created);
  EXPECT_TRUE(created);
  // Reset so that a true left over from the first call cannot be mistaken for the answer of the
  // second.
  created = false;
  TRegKeyNode& again = root.CreatePath({"SOFTWARE", "quorvia"}, &created);
  EXPECT_FALSE(created);
  EXPECT_EQ(again.Name(), "Quorvia");
  EXPECT_TRUE(again.SetValue("Name", TRegValue::String("a")));
  EXPECT_TRUE(again.SetValue("NAME", TRegValue::String("b")));
  EXPECT_FALSE(again.SetValue("name", TRegValue::String("b")));  // nothing changed: no write needed
  ASSERT_EQ(again.Values().size(), 1u);
  EXPECT_EQ(again.Values()[0].first, "Name");
  // Deleting from the middle keeps the others findable.
  again.SetValue("second", TRegValue::Dword(2));
  again.SetValue("third", TRegValue::Dword(3));
  EXPECT_TRUE(again.DeleteValue("NAME"));
  EXPECT_FALSE(again.DeleteValue("Name"));
  // Removing the first of three values moves "third" from position 2 to 1, and the lookup by name
  // has to follow.
  EXPECT_EQ(*again.FindValue("THIRD"), TRegValue::Dword(3));
  EXPECT_EQ(again.Values()[0].first, "second");
}

}  // namespace
}  // namespace qv
