// Listing one folder of an rclone remote with "rclone lsf" and printing the
// answer of a browse request: { "success": true, "path": [ lines ] }.  The
// remote is a temporary one that the caller defined under the rclone
// configuration lock and then let go of the lock, so that no run waits while
// the cloud is asked; the listing removes it again (under the lock) on every
// path.  Every rclone call ends within Browse_Deadline_Ms.
#ifndef SFY_BROWSE_REMOTE_LISTING_H_
#define SFY_BROWSE_REMOTE_LISTING_H_

#include <string>

// Answer texts of the listing and folder-creation steps (code 5052 unless
// said otherwise).
inline constexpr const char kBrowseEscapeMessage[] =
    "Can't get the escaped string for verify code.";
inline constexpr const char kBrowseUnexpectedMessage[] = "System unexpected error.";
inline constexpr const char kBrowseListMessage[] = "Rclone list directory command error.";  // 5001
inline constexpr const char kBrowseOpenMessage[] = "Open file error.";
// A cloud that accepted the connection but did not answer within the deadline
// (5001 for a listing, 5401 for a folder creation).
inline constexpr const char kBrowseNoAnswerMessage[] = "The cloud did not answer in time.";

// How long one rclone call of a browse request may take before it is killed:
// the deadline of every cloud call made for a request.
long Browse_Deadline_Ms();

// Prints the answer for a shell command that ended with a non-zero wait
// status: 5052 "System unexpected error." when SIGINT or SIGQUIT ended it,
// otherwise `code` and `message`.
void Print_Command_Failure(int status, int code, const char* message);

// Which "rclone lsf" command lists a folder.
enum class ListingForm {
  kPlain,       // lsf -q remote:"folder"
  kAlibaba,     // lsf remote:"folder" --s3-force-path-style=false
  kFolderTree,  // lsf -R --dirs-only remote:"folder" (all levels)
};

// The listing command for `folder` of the remote, ending in the --config
// option of the rclone configuration.  The folder stands inside double quotes
// with backquote, dollar, double quote and backslash escaped, so the shell
// hands it to rclone unchanged as part of one word; program-made paths and
// the remote name are quoted the same way.  Standard output and error are
// attached by the runner (ListingFiles).  0 and *command; -1 (command
// untouched) when the folder cannot be escaped.
int Build_Listing_Command(ListingForm form, const std::string& remote_name, const char* folder,
                          std::string* command);

// "rclone mkdir remote:"folder"" with both outputs to /dev/null and the
// --config option; the folder quoted as above.  0 and *command, or -1.
int Build_Mkdir_Command(const std::string& remote_name, const char* folder, std::string* command);

// Lists the folder (none: the root "/", with the plain command for every
// type; "Alibaba" folders with the Alibaba command) and prints the answer, or
// one error: 5052 "Can't get the escaped string for verify code.", 5052
// "System unexpected error." (a command ended by SIGINT or SIGQUIT), 5001
// "Rclone list directory command error.", 5001 "The cloud did not answer in
// time." (the listing was killed at its deadline), 5052 "Open file error.",
// 5052 "Rclone config delete error.".  The remote is removed on every path; a
// failed removal is reported only after a successful listing, which is then
// not printed.  The listing files are gone on return.  Returns the wait
// status of the listing command when it failed, else of the removal (or -1).
int Rclone_List_And_Print_Server_Directory(const char* remote_name, const char* folder,
                                           const char* cloud_server_type);

// The same for the direct sub-folders of a folder: with a folder, lists the
// folder tree and keeps the lines with exactly one "/" (the first layer);
// without a folder, lists the root with the plain command and keeps every
// line.  Answers, removal and result as above.
int Rclone_Recursive_List_And_Print_First_Layer_Server_Directory(const char* remote_name,
                                                                 const char* folder,
                                                                 const char* cloud_server_type);

#endif  // SFY_BROWSE_REMOTE_LISTING_H_
