/*
 * Compares whole request texts case-sensitively, with null matching neither boolean word, and
 * leaves number reading to Parse_Leading_Int.
 */
#include "handlers/request_helpers.h"

#include <cstring>

#include "platform/leading_number.h"

bool Is_Parameter_Boolean_String(const char* text) {
  return text != nullptr && (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0);
}

bool Is_Enable(const char* text) { return text != nullptr && std::strcmp(text, "true") == 0; }

int Convert_Str_To_Integer(const char* text) { return Parse_Leading_Int(text); }
