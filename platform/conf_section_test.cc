/*
 * Checks that sections survive the trip through text and back, both in memory and through files in
 * a sandbox directory. Some cases build pairs with Put_Conf_Pair, write them out and compare what
 * the parser returns; others feed hand-written text to cover forms the formatter does not produce,
 * such as indented keys and "\r\n" line ends.
 */
#include "platform/conf_section.h"

#include <sys/stat.h>

#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

TEST(ConfSection, AwkwardValuesRoundTripExactly) {
  Sandbox box;
  const std::string path = box.Path("/conf/file");
  Ensure_Conf_Dir(box.Path("/conf").c_str());
  // The value " = " is stored as "key9 =  = ", cut at the first '=' and stripped of one blank,
  // which gives " = " again. The texts with '#', ';' and '[' pass because the parser looks for
  // those only at the start of a line.
  const char* values[] = {
      "",           " lead",           "trail ", "  both  ", "a=b=c",       "# not a comment",
      "; nor this", "[not a section]", "=",      " = ",      "tab\tinside", "\xC3\xA9t\xC3\xA9",
      "%s %n"};
  ConfSection section;
  New_Conf_Section(&section, "task");
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
    // Keys carry the index because Put_Conf_Pair would overwrite the value of a repeated key.
    ASSERT_EQ(Put_Conf_Pair(&section.pairs, ("key" + std::to_string(i)).c_str(), values[i]), 0)
        << values[i];
  }
  ASSERT_EQ(Store_Conf_Section(path.c_str(), "task", section), 0);
  ConfSection loaded;
  ASSERT_EQ(Load_Conf_Section(path.c_str(), "task", &loaded), 0);
  ASSERT_EQ(loaded.pairs.size(), section.pairs.size());
  for (size_t i = 0; i < section.pairs.size(); ++i) {
    EXPECT_EQ(loaded.pairs[i].key, section.pairs[i].key);
    EXPECT_EQ(loaded.pairs[i].value, section.pairs[i].value) << "value '" << values[i] << "'";
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ConfSection, PutRefusesLineBreaksAndReplacesInPlace) {
  std::vector<ConfPair> pairs;
  EXPECT_LT(Put_Conf_Pair(&pairs, "k", "a\nb"), 0);
  EXPECT_LT(Put_Conf_Pair(&pairs, "k", "a\rb"), 0);
  EXPECT_LT(Put_Conf_Pair(&pairs, "k\n", "v"), 0);
  EXPECT_LT(Put_Conf_Pair(&pairs, "", "v"), 0);
  EXPECT_TRUE(pairs.empty());
  ASSERT_EQ(Put_Conf_Pair(&pairs, "a", "1"), 0);
  ASSERT_EQ(Put_Conf_Pair(&pairs, "b", "2"), 0);
  ASSERT_EQ(Put_Conf_Pair(&pairs, "a", "3"), 0);
  // The second write of "a" must change the first entry, not append a third, so the list is a=3,
  // b=2.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].key, "a");
  EXPECT_EQ(pairs[0].value, "3");
}

TEST(ConfSection, ParsesFilesWrittenByOthers) {
  // "top = ignored" precedes the first header and is dropped. "  x =  y" loses its indent and one
  // blank after '=', leaving key "x" and value " y". The '\r' after "[two]" must not hide that
  // header.
  auto sections =
      Parse_Conf_Text("top = ignored\n# comment\n[one]\nk=v\n  x =  y\n\n[two]\r\nz = 1\r\n");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, "one");
  ASSERT_EQ(sections[0].pairs.size(), 2u);
  EXPECT_STREQ(sections[0].Find("k"), "v");
  EXPECT_STREQ(sections[0].Find("x"), " y");
  EXPECT_STREQ(sections[1].Find("z"), "1");
}

TEST(ConfSection, StoreReplacesOneSectionAndKeepsTheOthers) {
  Sandbox box;
  const std::string path = box.Path("/f.conf");
  ConfSection a, b;
  New_Conf_Section(&a, "a");
  Put_Conf_Pair(&a.pairs, "k", "1");
  New_Conf_Section(&b, "b");
  Put_Conf_Pair(&b.pairs, "k", "2");
  // The file does not exist yet, so this store also covers its creation.
  ASSERT_EQ(Store_Conf_Section(path.c_str(), "a", a), 0);
  ASSERT_EQ(Store_Conf_Section(path.c_str(), "b", b), 0);
  Put_Conf_Pair(&a.pairs, "k", "changed");
  // Section "a" is replaced where it stands, so it still comes before "b" in the file text
  // compared below.
  ASSERT_EQ(Store_Conf_Section(path.c_str(), "a", a), 0);
  EXPECT_EQ(Slurp(path), "[a]\nk = changed\n[b]\nk = 2\n");
  std::vector<ConfSection> all;
  EXPECT_EQ(Load_Conf_File(box.Path("/missing").c_str(), &all), -2);
  ConfSection none;
  EXPECT_LT(Load_Conf_Section(path.c_str(), "c", &none), 0);
}

// Every key Put_Conf_Pair accepts reads back unchanged; the others are
// refused, since the reader would skip their line or change the key.
TEST(ConfSection, PutRefusesEveryKeyThatWouldNotReadBack) {
  // '#', ';' and '[' are refused only as the first character; inside a key they are plain text.
  struct Case {
    const char* key;
    bool accepted;
  } cases[] = {
      {"plain", true},        {"with inner blank", true},
      {"a#b", true},          {"a;b", true},
      {"a[b]", true},         {"x]", true},
      {"#comment", false},    {";comment", false},
      {"[section]", false},   {"[", false},
      {" lead", false},       {"trail ", false},
      {"\ttab", false},       {"tab\t", false},
      {"a=b", false},         {"", false},
      {"line\nbreak", false}, {"cr\r", false},
  };
  for (const auto& c : cases) {
    ConfSection section;
    New_Conf_Section(&section, "s");
    const int rc = Put_Conf_Pair(&section.pairs, c.key, "value");
    EXPECT_EQ(rc == 0, c.accepted) << "key '" << c.key << "'";
    if (rc != 0) {
      EXPECT_TRUE(section.pairs.empty()) << "key '" << c.key << "'";
      continue;
    }
    std::vector<ConfSection> back = Parse_Conf_Text(Format_Conf_Section(section));
    ASSERT_EQ(back.size(), 1u) << "key '" << c.key << "'";
    ASSERT_EQ(back[0].pairs.size(), 1u) << "key '" << c.key << "'";
    EXPECT_EQ(back[0].pairs[0].key, c.key);
    EXPECT_EQ(back[0].pairs[0].value, "value") << "key '" << c.key << "'";
  }
}

// A file with "\r\n" line ends reads as the same file with "\n" ends, and
// storing a section of it writes back the same pairs.
TEST(ConfSection, CrLfFilesReadBackUnchanged) {
  Sandbox box;
  const std::string path = box.Path("/crlf.conf");
  const std::string lf = "[one]\nk = v\nblank =  two\nempty = \n[two]\nz = 1\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Spit(path, crlf);
  std::vector<ConfSection> from_crlf;
  ASSERT_EQ(Load_Conf_File(path.c_str(), &from_crlf), 0);
  const std::vector<ConfSection> from_lf = Parse_Conf_Text(lf);
  ASSERT_EQ(from_crlf.size(), from_lf.size());
  for (size_t i = 0; i < from_lf.size(); ++i) {
    // Comparing formatted text checks name, keys, values and order in one step.
    EXPECT_EQ(Format_Conf_Section(from_crlf[i]), Format_Conf_Section(from_lf[i]))
        << "section " << i;
  }
  ConfSection two;
  ASSERT_EQ(Load_Conf_Section(path.c_str(), "two", &two), 0);
  // The store rewrites the whole file, so section "one" also loses its "\r" and the result equals
  // the "\n" form.
  ASSERT_EQ(Store_Conf_Section(path.c_str(), "two", two), 0);
  EXPECT_EQ(Slurp(path), lf);
}
