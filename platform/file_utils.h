// File tests and whole-file helpers.
#ifndef SFY_PLATFORM_FILE_UTILS_H_
#define SFY_PLATFORM_FILE_UTILS_H_

#include <string>

// Non-zero when the path exists (a link is followed), is a regular file, is a
// directory.
int Probe_File(const char* path);
int Is_Plain_File(const char* path);
int Is_Directory(const char* path);

// Copies one regular file to target (created or truncated, mode 0600).  The
// last two arguments are unused and passed as nullptr.  0 on success,
// negative on failure.
int Copy_Plain_File(const char* source, const char* target, const void* unused1,
                    const void* unused2);

// Reads a whole file.  0 and *content; -errno on failure.
[[nodiscard]] int Read_Whole_File(const std::string& path, std::string* content);

// Writes text to the file at path, replacing its content or (append) after
// it.  The file is made with mode 0600 when missing, set to 0600 when it
// exists, never opened through a link; missing parent folders are made.
// 0 or -errno.
int Write_Private_File(const std::string& path, const std::string& text, bool append);

// Writes the content as the whole file: a temporary file in the same folder
// (a name starting with '.'), fsync, rename over the target.  0 or -errno.
[[nodiscard]] int Write_File_Atomic(const std::string& path, const std::string& content,
                                    unsigned mode);

// Creates a new, empty, uniquely named file from a mkstemp template (ending
// in "XXXXXX"), mode 0600, without following links.  The descriptor is
// close-on-exec.  Returns the descriptor and replaces the template by the
// name, or -errno.
[[nodiscard]] int Create_Temp_File(std::string* name_template);

#endif  // SFY_PLATFORM_FILE_UTILS_H_
