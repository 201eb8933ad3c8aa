/*
 * Turns INI text into an ordered list of sections and back, with whole-file loads and stores on
 * top. Parser and formatter are a matched pair: the formatter puts one blank after '=' and the
 * parser removes just one, so a change to either needs the same change in the other. Put_Conf_Pair
 * guards that match by refusing pairs the parser would alter. Storing one section loads the file,
 * swaps the section in memory and rewrites everything, so comment lines do not survive a store.
 */
#include "platform/conf_section.h"

#include <cerrno>
#include <cstring>

#include "platform/file_utils.h"
#include "platform/paths.h"
#include "platform/text_lines.h"

const char* ConfSection::Find(const std::string& key) const {
  for (const ConfPair& pair : pairs) {
    if (pair.key == key) return pair.value.c_str();
  }
  return nullptr;
}

std::vector<ConfSection> Parse_Conf_Text(const std::string& text) {
  std::vector<ConfSection> sections;
  for (std::string line : Text_Lines(text)) {
    // Without this a "[two]\r" header would fail the test for text after ']', be skipped for lack
    // of '=', and leave its pairs in the section before it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    char lead = line[first];
    if (lead == '#' || lead == ';') continue;
    if (lead == '[') {
      // The last ']' closes the header, so "[a]b]" is named "a]b". A line with other text after
      // that bracket, or with no bracket, falls through and is read as a pair if it holds '='.
      size_t close = line.find_last_of(']');
      if (close != std::string::npos && close > first &&
          line.find_first_not_of(" \t", close + 1) == std::string::npos) {
        ConfSection section;
        section.name = line.substr(first + 1, close - first - 1);
        sections.push_back(std::move(section));
        continue;
      }
    }
    if (sections.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(first, eq - first);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (key.empty()) continue;
    std::string value = line.substr(eq + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    sections.back().pairs.push_back(ConfPair{key, value});
  }
  return sections;
}

// The list is assigned only after a full read, so a failed load leaves the caller's list as it
// was.
int Load_Conf_File(const char* path, std::vector<ConfSection>* sections) {
  if (path == nullptr || sections == nullptr) return -1;
  std::string text;
  int rc = Read_Whole_File(path, &text);
  if (rc == -ENOENT) return -2;
  if (rc != 0) return rc;
  *sections = Parse_Conf_Text(text);
  return 0;
}

int Load_Conf_Section(const char* path, const char* name, ConfSection* section) {
  if (name == nullptr || section == nullptr) return -1;
  std::vector<ConfSection> sections;
  int rc = Load_Conf_File(path, &sections);
  if (rc != 0) return rc;
  for (ConfSection& s : sections) {
    // With duplicate names the first section wins, as in Store_Conf_Section.
    if (s.name == name) {
      *section = std::move(s);
      return 0;
    }
  }
  return -3;
}

int New_Conf_Section(ConfSection* section, const char* name) {
  if (section == nullptr || name == nullptr) return -1;
  section->name = name;
  section->pairs.clear();
  return 0;
}

namespace {

// A '\r' counts as well because the parser drops one at the end of a line, which would shorten a
// value such as "a\r".
bool Has_Line_Break(const char* text) {
  return std::strchr(text, '\n') != nullptr || std::strchr(text, '\r') != nullptr;
}

bool Is_Blank(char c) { return c == ' ' || c == '\t'; }

// A key reads back unchanged only when the reader takes its line for a pair
// and keeps every character: no comment or section lead, no blank at either
// end, no '=' (the reader splits at the first one).
bool Is_Writable_Key(const char* key) {
  const size_t size = std::strlen(key);
  if (size == 0 || Has_Line_Break(key) || std::strchr(key, '=') != nullptr) return false;
  if (key[0] == '#' || key[0] == ';' || key[0] == '[') return false;
  return !Is_Blank(key[0]) && !Is_Blank(key[size - 1]);
}

}  // namespace

int Put_Conf_Pair(std::vector<ConfPair>* pairs, const char* key, const char* value) {
  if (pairs == nullptr || key == nullptr || value == nullptr) return -22;
  if (!Is_Writable_Key(key) || Has_Line_Break(value)) return -22;
  for (ConfPair& pair : *pairs) {
    if (pair.key == key) {
      pair.value = value;
      return 0;
    }
  }
  pairs->push_back(ConfPair{key, value});
  return 0;
}

int Copy_Conf_Pairs(const std::vector<ConfPair>& pairs, std::vector<ConfPair>* target) {
  if (target == nullptr) return -1;
  *target = pairs;
  return 0;
}

void Select_Pair_Style(int) {}

std::string Format_Conf_Section(const ConfSection& section) {
  std::string text = "[" + section.name + "]\n";
  for (const ConfPair& pair : section.pairs) {
    text += pair.key;
    text += " = ";
    text += pair.value;
    text += "\n";
  }
  return text;
}

int Emit_Conf_Section(FILE* stream, const ConfSection& section) {
  if (stream == nullptr) return -1;
  std::string text = Format_Conf_Section(section);
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return -1;
  return 1;
}

int Store_Conf_File(const char* path, const std::vector<ConfSection>& sections) {
  if (path == nullptr) return -1;
  std::string text;
  for (const ConfSection& s : sections) text += Format_Conf_Section(s);
  int rc = Write_File_Atomic(path, text, 0600);
  // A positive result becomes -1, so callers that test for negative values see that failure too.
  return rc == 0 ? 0 : (rc < 0 ? rc : -1);
}

int Store_Conf_Section(const char* path, const char* name, const ConfSection& section) {
  if (path == nullptr || name == nullptr) return -1;
  std::vector<ConfSection> sections;
  int rc = Load_Conf_File(path, &sections);
  // A missing file counts as an empty list. Any other load failure must stop here, since writing
  // on would replace the unread sections with this one alone.
  if (rc != 0 && rc != -2) return rc;
  bool replaced = false;
  for (ConfSection& s : sections) {
    if (s.name == name) {
      s = section;
      // The argument decides the stored name, whatever name the passed section carries.
      s.name = name;
      replaced = true;
      break;
    }
  }
  if (!replaced) {
    sections.push_back(section);
    sections.back().name = name;
  }
  return Store_Conf_File(path, sections);
}

void Free_Conf_Sections(std::vector<ConfSection>* sections) {
  if (sections != nullptr) sections->clear();
}

int Ensure_Conf_Dir(const char* path) {
  if (path == nullptr) return -1;
  return Make_Dirs(path, 0700) == 0 ? 0 : -1;
}
