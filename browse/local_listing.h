// A recursive lister of local folders.
#ifndef SFY_BROWSE_LOCAL_LISTING_H_
#define SFY_BROWSE_LOCAL_LISTING_H_

#include <cstdio>

// Writes the paths below current_path to `out`, one per line, flushing after
// every line: a regular file when `files` is set; a folder other than
// top_path when `folders` is set, followed by its entries, visited in reverse
// alphabetical order ("." and ".." skipped) as current_path + "/" + name.
// Symbolic links are written for what they point to but never entered, so a
// link loop cannot recurse without end.  Anything else, and a folder that
// cannot be read, adds nothing.
void Dir_Recursive_Output_Result_List(const char* current_path, const char* top_path, FILE* out,
                                      bool files, bool folders);

#endif  // SFY_BROWSE_LOCAL_LISTING_H_
