#include "platform/conf_section.h"

#include <sys/stat.h>

#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

TEST(ConfSection, AwkwardValuesRoundTripExactly) {
  Sandbox box;
  const std::string path = box.Path("/conf/file");
  Ensure_Conf_Dir(box.Path("/conf").c_str());
  const char* values[] = {"", " lead", "trail ", "  both  ", "a=b=c", "# not a comment", "; nor this",
                          "[not a section]", "=", " = ", "tab\tinside", "\xC3\xA9t\xC3\xA9", "%s %n"};
  ConfSection section;
  New_Conf_Section(&section, "task");
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
    ASSERT_EQ(Put_Conf_Pair(&section.pairs, ("key" + std::to_string(i)).c_str(), values[i]), 0) << values[i];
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
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].key, "a");
  EXPECT_EQ(pairs[0].value, "3");
}

TEST(ConfSection, ParsesFilesWrittenByOthers) {
  auto sections = Parse_Conf_Text("top = ignored\n# comment\n[one]\nk=v\n  x =  y\n\n[two]\r\nz = 1\r\n");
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
  ASSERT_EQ(Store_Conf_Section(path.c_str(), "a", a), 0);
  ASSERT_EQ(Store_Conf_Section(path.c_str(), "b", b), 0);
  Put_Conf_Pair(&a.pairs, "k", "changed");
  ASSERT_EQ(Store_Conf_Section(path.c_str(), "a", a), 0);
  EXPECT_EQ(Slurp(path), "[a]\nk = changed\n[b]\nk = 2\n");
  std::vector<ConfSection> all;
  EXPECT_EQ(Load_Conf_File(box.Path("/missing").c_str(), &all), -2);
  ConfSection none;
  EXPECT_LT(Load_Conf_Section(path.c_str(), "c", &none), 0);
}
