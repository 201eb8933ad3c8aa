// JSON operations over json-c.  A container owns what is added to it; texts
// returned by the serialisers belong to the value they came from.
#ifndef SFY_PLATFORM_JSON_H_
#define SFY_PLATFORM_JSON_H_

#include <json-c/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/scoped.h"

// Owns one JSON value (one reference) and puts it when it goes out of scope.
using ScopedJson = ScopedHandle<json_object, json_object_put>;

json_object* Json_New_Object();
json_object* Json_New_Array();

// Adders: an existing key gets the new value.  0 on success, -1 for a null
// object or key (or value).  Json_Add_Value takes ownership of value even on
// failure.
int Json_Add_String(json_object* obj, const char* key, const char* value);
int Json_Add_Int(json_object* obj, const char* key, int value);
int Json_Add_Int64(json_object* obj, const char* key, int64_t value);
int Json_Add_Bool(json_object* obj, const char* key, bool value);
int Json_Add_Double(json_object* obj, const char* key, double value);
int Json_Add_Value(json_object* obj, const char* key, json_object* value);

// Finders: 0 and the value when the member exists with that type; non-zero
// and the out value untouched otherwise.  A string stays owned by obj.
int Json_Get_String(json_object* obj, const char* key, const char** value);
int Json_Get_Int(json_object* obj, const char* key, int* value);
int Json_Get_Int64(json_object* obj, const char* key, int64_t* value);
int Json_Get_Bool(json_object* obj, const char* key, bool* value);
// The member (borrowed), or nullptr.
json_object* Json_Get_Member(json_object* obj, const char* key);

// Member getters for the views built from stored records.  "Find" getters
// tell an absent member (absent, of another type, or obj not an object)
// apart; the others give the type's empty value for it.
// The member's text (owned by obj), or nullptr.
const char* Json_Find_Text(json_object* obj, const char* key);
// A copy of the member's text, or "".
std::string Json_Text(json_object* obj, const char* key);
// The member's number, or std::nullopt (a number out of int's range is
// clamped as json-c does).
std::optional<int> Json_Find_Int(json_object* obj, const char* key);
// The member's number, or 0.
int Json_Int(json_object* obj, const char* key);
// The member's truth value, or false.
bool Json_Bool(json_object* obj, const char* key);
// The strings of a text member that holds a JSON list in plain form (the
// way lists are stored in task records); elements that are not strings are
// left out; empty when the member is absent or does not parse as a list.
std::vector<std::string> Json_Text_List(json_object* obj, const char* key);

void Json_Remove(json_object* obj, const char* key);

// Array operations.  Appenders take ownership of value; 0 or -1.
int Json_Array_Append_Value(json_object* array, json_object* value);
int Json_Array_Append_Int(json_object* array, int value);
int Json_Array_Append_String(json_object* array, const char* value);
size_t Json_Array_Size(json_object* array);
// Element i (borrowed), or nullptr.
json_object* Json_Array_Get(json_object* array, size_t i);
int Json_Array_Remove(json_object* array, size_t i);

// The text of a JSON string (owned by it), or nullptr for another type.
const char* Json_String_Value(json_object* obj);
bool Json_Is_Array(json_object* obj);

// Parses a whole text or file; a new value, or nullptr when it does not parse.
json_object* Json_Parse_Text(const char* text);
json_object* Json_Parse_File(const char* path);

// Writes the plain form to a file atomically (temporary file and rename),
// mode 0600.  0 or negative.
[[nodiscard]] int Json_Write_File(const char* path, json_object* obj);

// json-c's spaced form (every response) and plain form (lists stored in
// configuration values).  The text belongs to obj.
const char* Json_To_String_Spaced(json_object* obj);
const char* Json_To_String_Plain(json_object* obj);

// A JSON list of the texts or numbers in plain form (the form lists are
// stored in task records), e.g. ["\/a b"] or [1,31].
std::string Json_Plain_String_List(const std::vector<std::string>& items);
std::string Json_Plain_Int_List(const std::vector<int>& items);

// How Json_Quote writes a "/": as json-c does ("\/"), or as it is, the only
// form JSON requires.
enum class QuoteSlash { kEscape, kKeep };

// A JSON string literal (with quotes) for text, escaped as json-c does but
// for the "/" that `slash` chooses.
std::string Json_Quote(const std::string& text, QuoteSlash slash = QuoteSlash::kEscape);

#endif  // SFY_PLATFORM_JSON_H_
