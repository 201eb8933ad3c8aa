/*
 * Checks the two functions that need neither a stored task nor a temporary remote: the naming of a
 * kit and the building of its text.
 */
#include "engine/recovery_kit.h"

#include <gtest/gtest.h>

#include <string>

// Two rows show runs of bytes: the two bytes of the UTF-8 letter in the third name give one '_',
// and "] = " in "[x] = y" does too.
TEST(RecoveryKit, NamesAreMadeSafeForRclone) {
  const struct {
    const char* task_name;
    const char* kit_name;
  } names[] = {
      {"Secret docs", "Secret_docs"},
      {"Fotos 2026 / Sommer", "Fotos_2026_Sommer"},
      {"D\xc3\xbcsseldorf", "D_sseldorf"},
      {"-leading-dash", "task-leading-dash"},
      {"", "task"},
      {"[x] = y", "_x_y"},
      {"keep_-this", "keep_-this"},
  };
  for (const auto& n : names) EXPECT_EQ(Recovery_Kit_Name(n.task_name), n.kit_name) << n.task_name;
}

TEST(RecoveryKit, KitHoldsTheStorageSectionAndTheCryptSectionOverTheFolder) {
  RemoteAccount account;
  account.cloud_server_type = "JDcloud";
  account.access_key = "AK";
  account.secret_key = "SK";
  account.endpoint = "http://127.0.0.1:9";
  // A marker text, to show that a refused build leaves the output alone.
  std::string kit = "untouched";
  EXPECT_FALSE(Build_Recovery_Kit("n", account, "", &kit)) << "a plain task has no kit";
  EXPECT_EQ(kit, "untouched");
  account.crypt.enabled = true;
  account.crypt.password = "pw";
  account.crypt.filenames = "obfuscate";
  account.crypt.bucket = "bkt";
  ASSERT_TRUE(Build_Recovery_Kit("n", account, "enc0ded", &kit));
  // Position 0 means that the storage section opens the kit.
  EXPECT_EQ(kit.find("[n-storage]\ntype = s3\n"), 0u) << kit;
  EXPECT_NE(kit.find("secret_access_key = SK\nendpoint = http://127.0.0.1:9\n"), std::string::npos);
  EXPECT_NE(kit.find("[n]\ntype = crypt\nremote = n-storage:bkt/enc0ded\n"
                     "filename_encryption = obfuscate\npassword = "),
            std::string::npos)
      << kit;
  // No salt was set, so its line must be missing.
  EXPECT_EQ(kit.find("password2"), std::string::npos);
  EXPECT_EQ(kit.find("pw\n"), std::string::npos);
  // The same string is used again: the new kit must replace the old one, and without a folder no
  // '/' follows the bucket.
  ASSERT_TRUE(Build_Recovery_Kit("n", account, "", &kit));
  EXPECT_NE(kit.find("remote = n-storage:bkt\n"), std::string::npos) << "a whole bucket";
}
