#include "platform/child_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

TEST(ChildProgram, CollectsBothOutputsAndTheExitStatus) {
  // More than a pipe's buffer on each output: reading one must not block the other.
  const ProgramOutput output = Run_Program_Collecting(
      {"/bin/sh", "-c",
       "head -c 200000 /dev/zero | tr '\\0' o; head -c 150000 /dev/zero | tr '\\0' e >&2; "
       "read line; echo \"[$line]\"; exit 3"});
  ASSERT_TRUE(WIFEXITED(output.status));
  EXPECT_EQ(WEXITSTATUS(output.status), 3);
  EXPECT_FALSE(Program_Succeeded(output));
  EXPECT_EQ(output.out, std::string(200000, 'o') + "[]\n") << "standard input is /dev/null";
  EXPECT_EQ(output.err, std::string(150000, 'e'));
}

TEST(ChildProgram, ArgumentsReachTheProgramUnchangedAndNothingRunsWithoutAProgram) {
  const ProgramOutput output =
      Run_Program_Collecting({"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "$HOME", "*"});
  EXPECT_TRUE(Program_Succeeded(output));
  EXPECT_EQ(output.out, "a b|$HOME|*|");
  EXPECT_EQ(Run_Program_Collecting({}).status, -1);
  const ProgramOutput missing = Run_Program_Collecting({"/nonexistent/program"});
  EXPECT_FALSE(Program_Succeeded(missing));
  EXPECT_EQ(WEXITSTATUS(missing.status), 127);
}

TEST(ChildProgram, AProgramPastItsDeadlineIsKilledWithWhatItStarted) {
  // The shell's own child holds the pipes too: only a kill of the whole group
  // ends the collection before the sleep would.
  const ProgramOutput late =
      Run_Program_Collecting({"/bin/sh", "-c", "echo begun; sleep 30 & wait"}, 200);
  EXPECT_TRUE(late.timed_out);
  EXPECT_FALSE(Program_Succeeded(late));
  ASSERT_TRUE(WIFSIGNALED(late.status));
  EXPECT_EQ(WTERMSIG(late.status), SIGKILL);
  EXPECT_EQ(late.out, "begun\n") << "what it wrote before the deadline is kept";

  const ProgramOutput in_time = Run_Program_Collecting({"/bin/sh", "-c", "echo done"}, 10000);
  EXPECT_FALSE(in_time.timed_out);
  EXPECT_TRUE(Program_Succeeded(in_time));
  EXPECT_EQ(in_time.out, "done\n");
}
