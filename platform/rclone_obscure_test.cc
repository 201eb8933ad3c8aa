/*
 * Checks obscuring and revealing against rclone in both directions: stored rclone outputs are
 * revealed here, and texts obscured here are handed to the rclone binary. A fresh IV makes each
 * obscured text differ, so byte equality is tested with a given IV and the rest by round trips.
 */
#include "platform/rclone_obscure.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/child_program.h"

namespace {

// Texts printed by "rclone obscure" (rclone 1.60) for these passwords.
struct RcloneVector {
  const char* name;
  std::string password;
  const char* obscured;
};
const RcloneVector kRcloneVectors[] = {
    {"short", "pw1", "RgJD0rMBN_2uVr2XLXig0tRGQg"},
    {"short, other IV", "pw1", "yvamWdWMu78HN1Cq0VTynj9Cug"},
    {"empty", "", "fvqw72hddvdXRcnIYUagUg"},
    {"non-ASCII with blanks and conf marks", "p\xc3\xa4ssw\xc3\xb6rd with spaces and = # ;",
     "s3HEQ5ITzedvt7HFZ8oTb2A4XjugrgRkCKaw1clwR-oUJ8Fg58qtgqGNVlxbEi-Y"},
};

}  // namespace

TEST(RcloneObscure, MatchesRclonesOwnOutputByteForByte) {
  for (const RcloneVector& v : kRcloneVectors) {
    SCOPED_TRACE(v.name);
    std::string revealed;
    ASSERT_EQ(Rclone_Reveal(v.obscured, &revealed), 0);
    EXPECT_EQ(revealed, v.password);
  }
  // The IV is the first 16 bytes; obscuring with it again gives rclone's text.
  std::string again;
  // The vector's 26 characters of unpadded base64 hold 19 bytes: this 16-byte IV, then 3 bytes for
  // "pw1".
  const std::string iv("\x46\x02\x43\xd2\xb3\x01\x37\xfd\xae\x56\xbd\x97\x2d\x78\xa0\xd2", 16);
  ASSERT_EQ(Rclone_Obscure_With_Iv("pw1", iv, &again), 0);
  EXPECT_EQ(again, "RgJD0rMBN_2uVr2XLXig0tRGQg");
}

TEST(RcloneObscure, RcloneRevealsWhatWeObscure) {
  for (const std::string password : {"pw1", "a longer password with = and # inside", ""}) {
    std::string obscured;
    ASSERT_EQ(Rclone_Obscure(password, &obscured), 0);
    EXPECT_EQ(obscured.find_first_of("+/=\n"), std::string::npos) << obscured;
    // An empty string is found at position 0 of every text, so this check would fail for it.
    if (!password.empty()) {
      EXPECT_EQ(obscured.find(password), std::string::npos);
    }
    // The URL-safe alphabet contains '-', so an obscured text may begin with one; "--" keeps
    // rclone from reading it as an option.
    const ProgramOutput out = Run_Program_Collecting({"/usr/bin/rclone", "reveal", "--", obscured});
    ASSERT_TRUE(Program_Succeeded(out)) << out.err;
    EXPECT_EQ(out.out, password + "\n");
  }
  std::string a, b;
  ASSERT_EQ(Rclone_Obscure("same", &a), 0);
  ASSERT_EQ(Rclone_Obscure("same", &b), 0);
  EXPECT_NE(a, b) << "every obscured form takes a fresh IV";
}

TEST(RcloneObscure, RevealRefusesWhatIsNoObscuredText) {
  // The last text has 21 characters, and no base64 text leaves a remainder of 1 when its length is
  // divided by 4.
  const char* bad[] = {"", "short", "not base64 at all!!!!!!!!!!!!!!!!", "fvqw72hddvdXRcnIYUagU"};
  for (const char* text : bad) {
    std::string out = "untouched";
    EXPECT_NE(Rclone_Reveal(text, &out), 0) << text;
    EXPECT_EQ(out, "untouched");
  }
}
