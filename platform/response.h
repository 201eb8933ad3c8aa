// The response forms every request prints after the CGI header.  Texts are
// JSON-escaped, so every response parses whatever the request held.
#ifndef SFY_PLATFORM_RESPONSE_H_
#define SFY_PLATFORM_RESPONSE_H_

#include <json-c/json.h>

// { "success": false, "error_code": %d, "error_msg": "%s" } and a newline.
// The message is escaped only as JSON requires (a "/" stays "/"), so the
// answer reads exactly as its template with the text filled in.
void Print_Error_With_Message(int code, const char* message);
// { "success": false, "error_code": %d } and a newline (also the session
// failures 5053 and 5000).
void Print_Error_Code(int code);
// { "success": true } and a newline.
void Print_Plain_Success();
// { "success": true, "msg": "%s" } and a newline.
void Print_Success_With_Message(const char* message);
// The object in json-c's spaced form, with no newline after it.  The caller
// puts "success" first; the text is written unchanged (never a format).
void Print_Success_Object(json_object* obj);

#endif  // SFY_PLATFORM_RESPONSE_H_
