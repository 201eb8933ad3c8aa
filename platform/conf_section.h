// Configuration sections in rclone's INI form: "[name]" then "key = value"
// lines.  Values round-trip exactly, including blanks at either end and the
// characters '=', '#', ';' and '['.
#ifndef SFY_PLATFORM_CONF_SECTION_H_
#define SFY_PLATFORM_CONF_SECTION_H_

#include <cstdio>
#include <string>
#include <vector>

struct ConfPair {
  std::string key;
  std::string value;
};

struct ConfSection {
  std::string name;
  std::vector<ConfPair> pairs;  // file order

  // The value of the first pair with this key, or nullptr.  The pointer lives
  // as long as the section is not changed.
  const char* Find(const std::string& key) const;
};

// Parses a whole INI text into sections, in file order.  Lines before the
// first section, blank lines and lines starting with '#' or ';' are ignored.
// A pair line is split at its first '='; the key loses blanks at its end, the
// value loses exactly one blank after the '=' (the one the writer puts there).
std::vector<ConfSection> Parse_Conf_Text(const std::string& text);

// Reads every section of a file.  0 on success, -2 when the file does not
// exist, another negative value on other failures.
int Load_Conf_File(const char* path, std::vector<ConfSection>* sections);

// Reads the section with this name.  0 and the section on success; -2 when
// the file does not exist, -3 when it has no such section, other negatives on
// read failures.  `section` is untouched on failure.
int Load_Conf_Section(const char* path, const char* name, ConfSection* section);

// Makes `section` an empty section with this name.  Always 0.
int New_Conf_Section(ConfSection* section, const char* name);

// Replaces the value of an existing key in place, else appends the pair.
// Negative (-22) for every pair that would not read back unchanged: an empty
// key, a key that starts with '#', ';' or '[', has a blank (space or tab) at
// either end or holds '=', and a key or value that holds a line break ("\n"
// or "\r"; a NUL cannot be passed through a C string).
int Put_Conf_Pair(std::vector<ConfPair>* pairs, const char* key, const char* value);

// Deep copy of the pairs in the same order into target (replacing it).  0.
int Copy_Conf_Pairs(const std::vector<ConfPair>& pairs, std::vector<ConfPair>* target);

// The line style of the following writes; only style 0 ("key = value") exists.
void Select_Pair_Style(int style);

// The INI text of one section: "[name]\n" then "key = value\n" per pair.
std::string Format_Conf_Section(const ConfSection& section);

// Writes one section to an open stream.  1 when written; negative on failure.
int Emit_Conf_Section(FILE* stream, const ConfSection& section);

// Replaces the section of that name in the file (appends it when absent,
// creates the file when missing) through a temporary file renamed into place,
// so a crash leaves the old file or the new one.  The file gets mode 0600.
// 0 on success, negative on failure.
int Store_Conf_Section(const char* path, const char* name, const ConfSection& section);

// Writes the sections as the whole file, atomically (temporary file, fsync,
// rename), mode 0600.  0 on success, negative on failure.
int Store_Conf_File(const char* path, const std::vector<ConfSection>& sections);

// Releases a section list (clears it).
void Free_Conf_Sections(std::vector<ConfSection>* sections);

// 0 when the directory exists or was made (with parents, mode 0700).
int Ensure_Conf_Dir(const char* path);

#endif  // SFY_PLATFORM_CONF_SECTION_H_
