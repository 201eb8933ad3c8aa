/*
 * Walks a local folder tree depth first and writes each wanted path to a stream as soon as it is
 * met. The function calls itself for every entry, passing top_path on unchanged so that each level
 * can tell the starting folder from those below it.
 */
#include "browse/local_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_utils.h"

namespace {

void Write_Line(FILE* out, const char* path) {
  std::fputs(path, out);
  std::fputc('\n', out);
  std::fflush(out);
}

bool Is_Link(const char* path) {
  // lstat describes the link itself; stat would describe its target and never report a link.
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

void Dir_Recursive_Output_Result_List(const char* current_path, const char* top_path, FILE* out,
                                      bool files, bool folders) {
  if (current_path == nullptr || out == nullptr) return;
  if (Is_Plain_File(current_path)) {
    if (files) Write_Line(out, current_path);
    return;
  }
  if (!Is_Directory(current_path)) return;
  // The comparison is by text, so top_path has to be spelled exactly like the starting path: "/t/"
  // and "/t" count as different folders.
  if (folders && (top_path == nullptr || std::strcmp(current_path, top_path) != 0)) {
    Write_Line(out, current_path);
  }
  // The top folder may itself be reached through a link; links below it
  // are not followed.
  const bool is_top = top_path != nullptr && std::strcmp(current_path, top_path) == 0;
  // This comes after the write above, so a link to a folder is still listed although its entries
  // are not.
  if (!is_top && Is_Link(current_path)) return;
  struct dirent** entries = nullptr;
  int count = scandir(current_path, &entries, nullptr, alphasort);
  if (count < 0) return;
  // alphasort gives ascending order; walking from the end gives the reverse order.
  for (int i = count - 1; i >= 0; --i) {
    const char* name = entries[i]->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
      std::string child = std::string(current_path) + "/" + name;
      Dir_Recursive_Output_Result_List(child.c_str(), top_path, out, files, folders);
    }
  }
  // scandir allocates every entry as well as the array, so both have to be freed.
  for (int i = 0; i < count; ++i) std::free(entries[i]);
  std::free(entries);
}
