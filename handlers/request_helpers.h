// Small readers of request texts shared by the request handlers.
#ifndef SFY_HANDLERS_REQUEST_HELPERS_H_
#define SFY_HANDLERS_REQUEST_HELPERS_H_

// True when the text is exactly "true" or exactly "false" (false for null).
bool Is_Parameter_Boolean_String(const char* text);

// True only when the text is present and exactly "true".
bool Is_Enable(const char* text);

// The number at the start of the text, read the way an input string stream
// reads an int: leading white space skipped, an optional sign, decimal
// digits up to the first other character.  0 when the text does not begin
// with a number (or is null); beyond the int range, the nearest int limit.
int Convert_Str_To_Integer(const char* text);

#endif  // SFY_HANDLERS_REQUEST_HELPERS_H_
