/*
 * Checks the crypt section builder, the layer's path and name helpers, and how rclone_remote
 * treats the extra sections when it looks for stale remotes or removes one. The cases work on
 * strings in memory and leave rclone.conf alone. The stale check does ask the system about process
 * ids, so it uses this test's own pid as the live one.
 */
#include "remote/crypt_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/rclone_obscure.h"
#include "remote/rclone_remote.h"

namespace {

// Complete settings that the builder accepts, so that a refused case differs from them in one
// value.
CryptSettings Settings(const std::string& bucket, const std::string& mode = "standard") {
  CryptSettings s;
  s.enabled = true;
  s.password = "pw";
  s.salt = "salt";
  s.filenames = mode;
  s.bucket = bucket;
  return s;
}

}  // namespace

TEST(CryptLayer, SectionsMapTheBucketOntoTheLayerWithObscuredPasswords) {
  std::string text;
  ASSERT_TRUE(Build_Crypt_Sections("id", Settings("bkt"), &text));
  // A password written in the clear would end its line as "pw", which this search would find.
  EXPECT_EQ(text.find("pw\n"), std::string::npos) << "passwords go obscured";
  EXPECT_NE(text.find("[id-crypt]\ntype = crypt\nremote = id-storage:bkt\n"
                      "filename_encryption = standard\npassword = "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n\n[id]\ntype = combine\nupstreams = bkt=id-crypt:\n\n"), std::string::npos)
      << text;
  // 11 is the length of "password = ". The value up to the line end is revealed again instead of
  // being compared with a fixed obscured text.
  const size_t at = text.find("password = ") + 11;
  std::string revealed;
  ASSERT_EQ(Rclone_Reveal(text.substr(at, text.find('\n', at) - at), &revealed), 0);
  EXPECT_EQ(revealed, "pw");

  struct Refused {
    const char* name;
    CryptSettings settings;
  };
  CryptSettings no_password = Settings("bkt");
  no_password.password.clear();
  const Refused refused[] = {
      {"no bucket", Settings("")},
      {"a bucket with a blank", Settings("b kt")},
      {"a bucket with '='", Settings("b=kt")},
      {"a bucket with a line break", Settings("bkt\n[x]")},
      {"an unknown mode", Settings("bkt", "rot13")},
      {"no password", std::move(no_password)},
  };
  for (const Refused& r : refused) {
    // The marker shows that a refused call leaves the caller's text alone.
    std::string out = "untouched";
    EXPECT_FALSE(Build_Crypt_Sections("id", r.settings, &out)) << r.name;
    EXPECT_EQ(out, "untouched") << r.name;
  }
}

TEST(CryptLayer, PathsAndNamesOfTheLayer) {
  const struct {
    const char* given;
    const char* layer;
  } paths[] = {
      {"id:bkt/dst/sub", "id-crypt:dst/sub"},
      {"id:bkt", "id-crypt:"},
      {"id:/bkt/dst", "id-crypt:dst"},
      {"/volume1/Src", "/volume1/Src"},
      {"--config=/r/rclone.conf", "--config=/r/rclone.conf"},
      {"id:", "id:"},
  };
  for (const auto& p : paths) EXPECT_EQ(Crypt_Layer_Path(p.given), p.layer) << p.given;
  EXPECT_EQ(Owning_Remote_Name("TMP_TASK_12-crypt"), "TMP_TASK_12");
  EXPECT_EQ(Owning_Remote_Name("TMP_TASK_12-storage"), "TMP_TASK_12");
  EXPECT_EQ(Owning_Remote_Name("TMP_TASK_12"), "TMP_TASK_12");
  // A live request's layer is its own; a dead one's goes with it.
  const std::string live = std::string(kTemporaryRemotePrefix) + std::to_string(getpid());
  EXPECT_FALSE(Is_Stale_Temporary_Remote(live + kCryptLayerSuffix));
  EXPECT_FALSE(Is_Stale_Temporary_Remote(live + kCryptStorageSuffix));
  // 2147483647 is the largest id that passes the range check and lies above the pids Linux hands
  // out, so no process has it.
  EXPECT_TRUE(Is_Stale_Temporary_Remote("TMP_TASK_2147483647-storage"));
}

TEST(CryptLayer, RemovingAnEncryptedRemoteRemovesAllItsSections) {
  // The three sections of "id" stand between two foreign ones and in another order than
  // Remote_Section_Names gives, so the result depends on names and not on position.
  const std::string conf =
      "[a]\ntype = s3\n\n[id-storage]\ntype = s3\n\n[id-crypt]\ntype = crypt\n\n"
      "[id]\ntype = combine\n\n[z]\ntype = b2\n";
  std::string out = conf;
  for (const std::string& name : Remote_Section_Names("id"))
    out = Without_Remote_Section(out, name);
  EXPECT_EQ(out, "[a]\ntype = s3\n\n[z]\ntype = b2\n");
}
