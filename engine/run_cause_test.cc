// The cause classifier over real rclone 1.60 error output (recorded against
// s3rver: engine/testdata/rclone-1.60-errors) and the published error forms
// of the other services.
#include "engine/run_cause.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/sandbox.h"

namespace {

// Both streams of a recording share one file stem, so a new recording needs a .stdout and a
// .stderr file of the same name. They are joined into one string because the classifier takes a
// single text.
std::string Recorded(const std::string& name) {
  const std::string base = Source_Path("engine/testdata/rclone-1.60-errors/" + name);
  return Slurp(base + ".stdout") + Slurp(base + ".stderr");
}

// Each row pairs a recording's file stem with the cause expected from it. The missing bucket
// appears twice, once for an upload and once for a restore, since both directions must lead to the
// same cause.
TEST(RunCauseTest, RecordedRcloneFailuresGiveTheirCause) {
  struct Case {
    const char* recording;
    RunCause cause;
  };
  const Case cases[] = {
      {"wrong-access-key", RunCause::kAuth},
      {"bucket-missing-upload", RunCause::kNoBucket},
      {"bucket-missing-restore", RunCause::kNoBucket},
      {"server-stopped", RunCause::kUnreachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording);
    // (The recording is rclone's standard output then its standard error.)
    const std::string text = Recorded(c.recording);
    // An empty text would be classified as kUnknown (see the "empty" row of the next test), so the
    // test stops here rather than report a wrong cause when the recording is what is absent.
    ASSERT_FALSE(text.empty()) << "recording missing";
    // The codes are compared instead of the enum values so that a mismatch prints a word such as
    // "auth" and not a number.
    EXPECT_STREQ(Run_Cause_Code(Classify_Run(RunEnding::kFailure, text)), Run_Cause_Code(c.cause));
  }
  // The final failure alone (the transfer log, rclone's standard error) is enough.
  EXPECT_EQ(
      Classify_Run(RunEnding::kFailure, Slurp(Source_Path("engine/testdata/rclone-1.60-errors/"
                                                          "wrong-access-key.stderr"))),
      RunCause::kAuth);
}

// The texts are literals, so a new service form needs a row here and no recording.
TEST(RunCauseTest, PublishedFormsOfTheOtherServices) {
  struct Case {
    const char* name;
    const char* text;
    RunCause cause;
  };
  // The HTTP status alone can't decide the cause: 403 stands for kQuota with storage_cap_exceeded,
  // for kAuth with AuthenticationFailed or SignatureDoesNotMatch, and for kPermission with
  // AccessDenied. Some causes gather unlike texts: a full local disk counts as kQuota, and a lost
  // destination gives kSourceMissing just as a lost source does. A failure whose text is empty or
  // not recognised gives kUnknown, not kNone.
  const Case cases[] = {
      {"B2 bad key",
       "Failed to create file system for \"b2:x\": failed to authorize account: "
       "failed to authenticate: unauthorized (401 unauthorized)",
       RunCause::kAuth},
      {"B2 bucket",
       "ERROR : Attempt 1/3 failed with 1 errors and: bucket \"x\" not found "
       "(400 bad_bucket_id)",
       RunCause::kNoBucket},
      {"B2 cap",
       "Failed to copy: Cannot upload files, storage cap exceeded. "
       "(403 storage_cap_exceeded)",
       RunCause::kQuota},
      {"Azure key",
       "Failed to sync: Server failed to authenticate the request. "
       "RESPONSE Status: 403 Server failed to authenticate the request. "
       "ErrorCode: AuthenticationFailed",
       RunCause::kAuth},
      {"Azure container",
       "ERROR : error reading destination root directory: ===== RESPONSE "
       "ERROR (ErrorCode=ContainerNotFound) =====",
       RunCause::kNoBucket},
      {"Azure right", "ErrorCode=AuthorizationPermissionMismatch", RunCause::kPermission},
      {"S3 signature",
       "SignatureDoesNotMatch: The request signature we calculated does not "
       "match the signature you provided. status code: 403",
       RunCause::kAuth},
      {"S3 denied", "Failed to copy: AccessDenied: Access Denied\n\tstatus code: 403",
       RunCause::kPermission},
      {"OSS quota", "QuotaExceeded: The bucket quota is exceeded.", RunCause::kQuota},
      {"Swift auth", "Failed to create file system for \"rs:c\": Authorization Failure",
       RunCause::kAuth},
      {"Swift container", "error reading source root directory: Container Not Found",
       RunCause::kNoBucket},
      {"unknown host", "dial tcp: lookup s3.example.invalid: no such host", RunCause::kUnreachable},
      {"timeout", "net/http: TLS handshake timeout", RunCause::kUnreachable},
      {"local disk full", "Failed to copy: write /volume1/x: no space left on device",
       RunCause::kQuota},
      {"lost source", "Source path is losed.\n", RunCause::kSourceMissing},
      {"lost destination", "Destination path is losed.\n", RunCause::kSourceMissing},
      {"deletion guard",
       "Stopped before deleting 9 of the 10 files in the destination (more than 50%). Nothing "
       "was deleted.\n",
       RunCause::kDeletionGuard},
      {"JD Cloud lost files", "Please retry again, Some files are losed : \na.txt: Not copying\n",
       RunCause::kVerifyMismatch},
      {"nothing known", "ERROR : something new\n", RunCause::kUnknown},
      {"empty", "", RunCause::kUnknown},
  };
  for (const Case& c : cases) {
    // The rows share one assertion, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(Run_Cause_Code(Classify_Run(RunEnding::kFailure, c.text)),
                 Run_Cause_Code(c.cause));
  }
}

TEST(RunCauseTest, EndingsOtherThanAFailureHaveTheirOwnCauseWhateverTheText) {
  // Under kFailure this same text gives kUnreachable (the first test), so each expectation below
  // shows that the ending wins over the text.
  const std::string refused = Recorded("server-stopped");
  EXPECT_EQ(Classify_Run(RunEnding::kSuccess, refused), RunCause::kNone);
  EXPECT_EQ(Classify_Run(RunEnding::kTimeLimit, refused), RunCause::kTimeLimit);
  EXPECT_EQ(Classify_Run(RunEnding::kAborted, refused), RunCause::kAborted);
  EXPECT_EQ(Classify_Run(RunEnding::kDeadRun, refused), RunCause::kDeadRun);
  // This cause can be reached in two ways: from this ending, and under kFailure from the "Some
  // files are losed" text, as the JD Cloud row above shows.
  EXPECT_EQ(Classify_Run(RunEnding::kVerifyMismatch, refused), RunCause::kVerifyMismatch);
}

TEST(RunCauseTest, EveryCauseHasItsContractCodeAndASentence) {
  // The codes stand in the order of the enum, because the loop uses one number both as the
  // RunCause value and as the index here. A new cause needs its code at the matching place, and
  // kUnknown has to stay the last value, as it bounds the loop.
  const char* const codes[] = {"none",       "auth",           "unreachable",     "no_bucket",
                               "permission", "quota",          "source_missing",  "time_limit",
                               "aborted",    "deletion_guard", "verify_mismatch", "dead_run",
                               "unknown"};
  for (int i = 0; i <= static_cast<int>(RunCause::kUnknown); ++i) {
    const RunCause cause = static_cast<RunCause>(i);
    EXPECT_STREQ(Run_Cause_Code(cause), codes[i]);
    const std::string text = Run_Cause_Text(cause);
    // The longest code, "verify_mismatch", has 15 characters, so a code returned in place of a
    // sentence fails this check.
    EXPECT_GT(text.size(), 20u) << codes[i];
    EXPECT_EQ(text.back(), '.') << codes[i];
  }
  EXPECT_STREQ(Run_Cause_Text(RunCause::kAuth),
               "The cloud account refused the keys. Check the access key and the secret key of "
               "this task.");
}

TEST(RunCauseTest, UnreachableLinesAreToldApart) {
  EXPECT_TRUE(Says_Cloud_Unreachable(Recorded("server-stopped")));
  // The server stopped in the middle of a transfer (the earlier recording).
  EXPECT_TRUE(
      Says_Cloud_Unreachable(Slurp(Source_Path("engine/testdata/sync-server-lost.stdout"))));
  // A refused key means that the service did answer, so this failure must not count as
  // unreachable.
  EXPECT_FALSE(Says_Cloud_Unreachable(Recorded("wrong-access-key")));
  EXPECT_FALSE(Says_Cloud_Unreachable(""));
}

}  // namespace
