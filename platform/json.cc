/*
 * Builds, reads, parses and serialises json-c values behind checks for null and for the expected
 * type. Adders and appenders pass their new value to Json_Add_Value or Json_Array_Append_Value,
 * and the typed getters share Get_Typed, which reads through Json_Get_Member. The file functions
 * join the parser and the plain serialiser to the whole-file helpers. Lists kept as text are
 * written by the two list functions, and Json_Text_List reads the strings back.
 */
#include "platform/json.h"

#include <cstring>

#include "platform/file_utils.h"

json_object* Json_New_Object() { return json_object_new_object(); }
json_object* Json_New_Array() { return json_object_new_array(); }

int Json_Add_Value(json_object* obj, const char* key, json_object* value) {
  if (obj == nullptr || key == nullptr || value == nullptr ||
      !json_object_is_type(obj, json_type_object)) {
    // The caller has already given value up, so a refused one is released here.
    if (value != nullptr) json_object_put(value);
    return -1;
  }
  return json_object_object_add(obj, key, value) == 0 ? 0 : -1;
}

int Json_Add_String(json_object* obj, const char* key, const char* value) {
  // json_object_new_string measures its argument and cannot take a null pointer.
  if (value == nullptr) return -1;
  return Json_Add_Value(obj, key, json_object_new_string(value));
}

int Json_Add_Int(json_object* obj, const char* key, int value) {
  return Json_Add_Value(obj, key, json_object_new_int(value));
}

int Json_Add_Int64(json_object* obj, const char* key, int64_t value) {
  return Json_Add_Value(obj, key, json_object_new_int64(value));
}

int Json_Add_Bool(json_object* obj, const char* key, bool value) {
  return Json_Add_Value(obj, key, json_object_new_boolean(value ? 1 : 0));
}

int Json_Add_Double(json_object* obj, const char* key, double value) {
  return Json_Add_Value(obj, key, json_object_new_double(value));
}

json_object* Json_Get_Member(json_object* obj, const char* key) {
  if (obj == nullptr || key == nullptr || !json_object_is_type(obj, json_type_object))
    return nullptr;
  json_object* member = nullptr;
  // json-c represents a JSON null as a null pointer, so a member holding null looks the same as an
  // absent one to callers.
  if (!json_object_object_get_ex(obj, key, &member)) return nullptr;
  return member;
}

namespace {

// Reads the member under key into *value with read when it has the type:
// 0, or -1 with *value untouched.
template <typename T, typename Read>
int Get_Typed(json_object* obj, const char* key, json_type type, Read read, T* value) {
  // The type must match exactly, without json-c's conversions: a member holding the text "5" is
  // not a number for Json_Get_Int.
  json_object* member = Json_Get_Member(obj, key);
  if (member == nullptr || value == nullptr || !json_object_is_type(member, type)) return -1;
  *value = read(member);
  return 0;
}

bool Boolean_Of(json_object* member) { return json_object_get_boolean(member) != 0; }

}  // namespace

int Json_Get_String(json_object* obj, const char* key, const char** value) {
  return Get_Typed(obj, key, json_type_string, json_object_get_string, value);
}

int Json_Get_Int(json_object* obj, const char* key, int* value) {
  return Get_Typed(obj, key, json_type_int, json_object_get_int, value);
}

int Json_Get_Int64(json_object* obj, const char* key, int64_t* value) {
  return Get_Typed(obj, key, json_type_int, json_object_get_int64, value);
}

int Json_Get_Bool(json_object* obj, const char* key, bool* value) {
  return Get_Typed(obj, key, json_type_boolean, Boolean_Of, value);
}

const char* Json_Find_Text(json_object* obj, const char* key) {
  // The pointer is borrowed from the member and must not be used after that member is replaced or
  // obj is released.
  const char* text = nullptr;
  return Json_Get_String(obj, key, &text) == 0 ? text : nullptr;
}

std::string Json_Text(json_object* obj, const char* key) {
  const char* text = Json_Find_Text(obj, key);
  return text != nullptr ? text : "";
}

// A stored 0 comes back as an optional holding 0, while an absent member or the text "0" gives
// std::nullopt; Json_Int turns all three into 0.
std::optional<int> Json_Find_Int(json_object* obj, const char* key) {
  int value = 0;
  if (Json_Get_Int(obj, key, &value) != 0) return std::nullopt;
  return value;
}

int Json_Int(json_object* obj, const char* key) { return Json_Find_Int(obj, key).value_or(0); }

bool Json_Bool(json_object* obj, const char* key) {
  bool value = false;
  return Json_Get_Bool(obj, key, &value) == 0 && value;
}

// The member is a string that itself contains JSON: the text ["a",1,"b"] gives a and b, as the
// number is skipped. When the text does not parse, list is null, its size counts as 0 and the loop
// never runs.
std::vector<std::string> Json_Text_List(json_object* obj, const char* key) {
  std::vector<std::string> items;
  const char* text = Json_Find_Text(obj, key);
  if (text == nullptr) return items;
  ScopedJson list(Json_Parse_Text(text));
  for (size_t i = 0; i < Json_Array_Size(list.get()); ++i) {
    const char* item = Json_String_Value(Json_Array_Get(list.get(), i));
    if (item != nullptr) items.push_back(item);
  }
  return items;
}

void Json_Remove(json_object* obj, const char* key) {
  if (obj != nullptr && key != nullptr && json_object_is_type(obj, json_type_object)) {
    json_object_object_del(obj, key);
  }
}

int Json_Array_Append_Value(json_object* array, json_object* value) {
  if (array == nullptr || value == nullptr || !json_object_is_type(array, json_type_array)) {
    if (value != nullptr) json_object_put(value);
    return -1;
  }
  // json-c takes the reference only when the add succeeds, so after a failure it is still ours to
  // release.
  if (json_object_array_add(array, value) != 0) {
    json_object_put(value);
    return -1;
  }
  return 0;
}

int Json_Array_Append_Int(json_object* array, int value) {
  return Json_Array_Append_Value(array, json_object_new_int(value));
}

int Json_Array_Append_String(json_object* array, const char* value) {
  if (value == nullptr) return -1;
  return Json_Array_Append_Value(array, json_object_new_string(value));
}

// Giving 0 for null and for other types also protects Json_Array_Get and Json_Array_Remove, whose
// range check then refuses every index.
size_t Json_Array_Size(json_object* array) {
  if (array == nullptr || !json_object_is_type(array, json_type_array)) return 0;
  return json_object_array_length(array);
}

json_object* Json_Array_Get(json_object* array, size_t i) {
  if (i >= Json_Array_Size(array)) return nullptr;
  return json_object_array_get_idx(array, i);
}

// Later elements move down by one, so a loop that removes while counting up must look at the same
// i again.
int Json_Array_Remove(json_object* array, size_t i) {
  if (i >= Json_Array_Size(array)) return -1;
  return json_object_array_del_idx(array, i, 1) == 0 ? 0 : -1;
}

const char* Json_String_Value(json_object* obj) {
  if (obj == nullptr || !json_object_is_type(obj, json_type_string)) return nullptr;
  return json_object_get_string(obj);
}

bool Json_Is_Array(json_object* obj) {
  return obj != nullptr && json_object_is_type(obj, json_type_array);
}

// Accepts exactly one value with nothing but blanks around it: for "[1] x" the array parses, then
// the x makes the whole text fail and the array is released.
json_object* Json_Parse_Text(const char* text) {
  if (text == nullptr) return nullptr;
  json_tokener* tok = json_tokener_new();
  if (tok == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  // Length -1: the tokener reads the terminating NUL too, which ends a
  // number at the end of the text.
  json_object* obj = json_tokener_parse_ex(tok, text, -1);
  enum json_tokener_error err = json_tokener_get_error(tok);
  // json-c reports a parse end beyond the text when the text ends inside a
  // comment; such a text is refused, and nothing past it is read.
  const size_t offset = json_tokener_get_parse_end(tok);
  if (offset > length) err = json_tokener_error_parse_eof;
  // The error and the end offset live in the tokener, so both are fetched before it is freed.
  json_tokener_free(tok);
  // The text "null" parses without an error but yields a null pointer, so it counts as a failure
  // too.
  if (err != json_tokener_success || obj == nullptr) {
    if (obj != nullptr) json_object_put(obj);
    return nullptr;
  }
  // Only blanks may follow the value.
  for (const char* p = text + offset; *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') {
      json_object_put(obj);
      return nullptr;
    }
  }
  return obj;
}

json_object* Json_Parse_File(const char* path) {
  if (path == nullptr) return nullptr;
  std::string content;
  if (Read_Whole_File(path, &content) != 0) return nullptr;
  return Json_Parse_Text(content.c_str());
}

int Json_Write_File(const char* path, json_object* obj) {
  if (path == nullptr || obj == nullptr) return -1;
  // The text is borrowed from obj, which must stay unchanged until the write is done.
  const char* text = Json_To_String_Plain(obj);
  if (text == nullptr) return -1;
  return Write_File_Atomic(path, text, 0600) == 0 ? 0 : -1;
}

// json-c keeps the text in a buffer inside obj, shared with the plain form: serialising the same
// obj again replaces the earlier text, so copy it if both are needed.
const char* Json_To_String_Spaced(json_object* obj) {
  if (obj == nullptr) return nullptr;
  return json_object_to_json_string_ext(obj, JSON_C_TO_STRING_SPACED);
}

const char* Json_To_String_Plain(json_object* obj) {
  if (obj == nullptr) return nullptr;
  return json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PLAIN);
}

std::string Json_Plain_String_List(const std::vector<std::string>& items) {
  ScopedJson list(Json_New_Array());
  for (const std::string& item : items) Json_Array_Append_String(list.get(), item.c_str());
  // The returned std::string is a copy made before list goes out of scope and takes json-c's text
  // with it. No items give "[]".
  return Json_To_String_Plain(list.get());
}

std::string Json_Plain_Int_List(const std::vector<int>& items) {
  ScopedJson list(Json_New_Array());
  for (int item : items) Json_Array_Append_Int(list.get(), item);
  return Json_To_String_Plain(list.get());
}

// The length is passed along, so a NUL inside text does not cut it short. The text a/b becomes
// "a\/b" with kEscape and "a/b" with kKeep.
std::string Json_Quote(const std::string& text, QuoteSlash slash) {
  ScopedJson str(json_object_new_string_len(text.data(), static_cast<int>(text.size())));
  // Without memory for the string the result is an empty literal, which is still valid JSON.
  if (!str) return "\"\"";
  const int flags =
      JSON_C_TO_STRING_PLAIN | (slash == QuoteSlash::kKeep ? JSON_C_TO_STRING_NOSLASHESCAPE : 0);
  return json_object_to_json_string_ext(str.get(), flags);
}
