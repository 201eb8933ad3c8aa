// The two temporary files of a remote listing ("sky_ferry_<pid>" and
// "sky_ferry_<pid>_error" in the temporary folder) and the shell runner that
// sends a command's outputs into them.  The files are created by this
// program, owner-only and without following links, and the command's outputs
// are attached to their descriptors, so no one can redirect the listing by
// putting a link in their place.
#ifndef SFY_BROWSE_LISTING_FILES_H_
#define SFY_BROWSE_LISTING_FILES_H_

#include <string>
#include <vector>

#include "platform/scoped.h"
#include "platform/shell.h"

class ListingFiles {
 public:
  // Names the files after this process ("%s/sky_ferry_%d", "%s/sky_ferry_%d_error"
  // with the rooted temporary folder); nothing is created yet.
  ListingFiles();
  // Closes both files and removes them.
  ~ListingFiles();
  ListingFiles(const ListingFiles&) = delete;
  ListingFiles& operator=(const ListingFiles&) = delete;

  // Creates both files anew (mode 0600, O_EXCL, O_NOFOLLOW) after removing
  // whatever has their names, creating the temporary folder when missing.
  // 0 on success; -errno with no file open on failure.
  int Create();

  // Empties both files and runs the command with its standard output in the
  // output file and its standard error in the error file.  The wait status
  // (Run_Shell_Command_With_Outputs), or -1 when the files are not open.
  int Run(const std::string& command);

  // Run within a deadline (Run_Shell_Command_Within): a command that has not
  // ended after timeout_ms is killed with every program it started, and
  // *timed_out is set.
  int Run_Within(const std::string& command, long timeout_ms, bool* timed_out);

  // The lines of the output file in file order, each without its line end.
  // 0 on success; -errno (lines untouched) when the file cannot be read.
  int Read_Lines(std::vector<std::string>* lines) const;

  const std::string& output_path() const { return output_path_; }
  const std::string& error_path() const { return error_path_; }

 private:
  void Remove();

  std::string output_path_;
  std::string error_path_;
  ScopedFd output_;
  ScopedFd error_;
};

// Splits a listing into lines: each line without its "\n"; a last line
// without a line end is kept whole; no empty line is made after a final "\n".
std::vector<std::string> Split_Listing_Lines(const std::string& text);

#endif  // SFY_BROWSE_LISTING_FILES_H_
