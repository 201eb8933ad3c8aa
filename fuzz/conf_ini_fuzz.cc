// Fuzz target: the INI reader and writer.  Whatever the reader makes of a
// text, and every pair the writer accepts, must read back unchanged after
// being written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/conf_section.h"

namespace {

bool Same(const std::vector<ConfSection>& a, const std::vector<ConfSection>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].pairs.size() != b[i].pairs.size()) return false;
    for (size_t j = 0; j < a[i].pairs.size(); ++j) {
      if (a[i].pairs[j].key != b[i].pairs[j].key || a[i].pairs[j].value != b[i].pairs[j].value)
        return false;
    }
  }
  return true;
}

std::string Format_All(const std::vector<ConfSection>& sections) {
  std::string text;
  for (const ConfSection& s : sections) text += Format_Conf_Section(s);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Every pair of the read text that Put_Conf_Pair accepts, written and
  // read again, gives back the same sections with the same pairs.
  std::vector<ConfSection> accepted;
  for (const ConfSection& s : Parse_Conf_Text(text)) {
    ConfSection copy;
    New_Conf_Section(&copy, s.name.c_str());
    for (const ConfPair& pair : s.pairs)
      Put_Conf_Pair(&copy.pairs, pair.key.c_str(), pair.value.c_str());
    accepted.push_back(std::move(copy));
  }
  if (!Same(accepted, Parse_Conf_Text(Format_All(accepted)))) std::abort();

  // The input as key and value (split at the first 0x01 byte): a pair that
  // Put_Conf_Pair accepts reads back as the same key and value.
  const size_t cut = text.find('\x01');
  const std::string key = text.substr(0, cut);
  const std::string value = cut == std::string::npos ? "" : text.substr(cut + 1);
  if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) return 0;
  ConfSection section;
  New_Conf_Section(&section, "task");
  Put_Conf_Pair(&section.pairs, "before", "1");
  if (Put_Conf_Pair(&section.pairs, key.c_str(), value.c_str()) == 0) {
    if (key != "after") Put_Conf_Pair(&section.pairs, "after", "2");
    std::vector<ConfSection> back = Parse_Conf_Text(Format_Conf_Section(section));
    if (back.size() != 1 || back[0].Find(key) == nullptr || value != back[0].Find(key))
      std::abort();
    if (!Same({section}, back)) std::abort();
  }
  return 0;
}
