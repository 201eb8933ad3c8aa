// Readers of the statistics text that rclone prints with "-P --stats 1s",
// and of its transfer log.  Every function is pure over its input text (but
// Is_File_Empty, which looks at a file), keeps no state and never fails with
// an error: a piece that is not found gives an empty text or a default number.
//
// Two forms of the statistics block are understood.  rclone 1.50 prints
//   Transferred:   1.000M / 10.000 MBytes, 10%, 512.000 kBytes/s, ETA 18s
//   Errors:                 0
//   Checks:                 3 / 3, 100%
//   Transferred:            2 / 2, 100%
//   Elapsed time:        2.5s
//   Transferring:
//    *   file.bin: 30% /10M, 512k/s, 18s
// Newer versions, 1.60 for one, leave out the "Errors:" and "Checks:" lines
// while their counts are zero (and the file line while nothing is to be
// transferred), write binary units ("KiB", "MiB", "B/s"), and end the last
// line of a block without a line end, so the next block is glued onto it.
#ifndef SFY_ENGINE_RCLONE_OUTPUT_H_
#define SFY_ENGINE_RCLONE_OUTPUT_H_

#include <json-c/json.h>

#include <string>

// --- The statistics block as a whole -------------------------------------

// True when `chunk` (one read from rclone's standard output) holds exactly
// one complete statistics block and nothing before it: it starts with
// "Transferred", holds the first "Transferred:" line and an "Elapsed time:"
// value ended by its unit, and no second block follows.  The "Errors:" and
// "Checks:" lines may be missing (1.60 leaves them out while zero).  The
// monitor parses a chunk only when this is true.
bool Is_One_Complete_Stats_Block(const std::string& chunk);

// --- Readers (take a filtered text unless said otherwise) ----------------

// From the first "Transferred" of the chunk to its end, every character but
// space, tab and newline; "" when the chunk has no "Transferred".
std::string Filter_Unnecessary_Imformation(const std::string& chunk);

// The estimated time left ("1m30s", "-"), the text after "ETA" up to the next
// marker that starts the following line ("Errors", "Checks", "Transferred",
// "Elapsedtime", "Transferring").  "" when there is no "ETA".
std::string Get_ETA_Str_From_Rclone_Transferring_MSG(const std::string& filtered);

// The percentage digits of the first line ("10"); "" when the field is "-".
std::string Get_Transfered_Percentage_Str_From_Rclone_Transferring_MSG(const std::string& filtered);

// The total-size number of the first line ("10.000").  *unit becomes the
// letter that ends it: "K", "M", "G", "T", or "k" / "B" for the small totals
// (kilobytes, bytes) that rclone writes without a capital letter.  *unit is
// left unchanged when no unit letter is found.
std::string Get_Total_Size_Str_From_Rclone_Transferring_MSG(const std::string& filtered,
                                                            std::string* unit);

// The elapsed time after "Elapsedtime:", up to and including the first "s"
// ("1m2.5s", "500ms").  "" when absent.
std::string Get_Elapsed_Time_Str_From_Rclone_Transferring_MSG(const std::string& filtered);

// The speed field of the first line with its unit ("512.000kBytes/s",
// "20.516MiB/s"): the text between the second and the third comma.
std::string Get_Speed_Str_From_Rclone_Transferring_MSG(const std::string& filtered);

// True when all checks are done (and more than zero) and all file transfers
// are done, as the "Checks:" and second "Transferred:" lines count them.  In a
// whole block (one holding "Elapsedtime:") a missing counter line counts as
// 0 / 0, since rclone 1.60 omits zero lines.
bool Check_File_Is_Complete_When_File_Existed(const std::string& filtered);

// True when the counters show no checks and no file transfers (0 / 0 each);
// missing counter lines of a whole block count as 0 / 0.
bool Is_Transfer_Nothing(const std::string& filtered);

// --- Conversions ----------------------------------------------------------

// The int an input string stream reads from the start of the text: leading
// white space skipped, optional sign, digits up to the first other
// character; 0 when no number starts the text; the int limit when beyond.
// (Parse_Leading_Int, the request helper's reading, for the engine's texts.)
int Convert_Str_To_Integer(const std::string& text);

// The double an input string stream reads from the start of the text
// (sign, digits, fraction, exponent); 0 when no number can be read; the
// stream's limit value (the largest double, with its sign) when out of range.
double Convert_Str_To_Double(const std::string& text);

// The total size in kilobytes: the number scaled by its unit ("K"/"k" x1,
// "M"/"m" x1024, "G"/"g" x1024^2, "T"/"t" x1024^3, "B" /1024, no or another
// unit x1).
double Total_Size_In_Kilobytes(const std::string& size_text, const std::string& unit);

// Seconds of a time-left text built of numbers with "d", "h", "m", "s"
// ("1h2m3s" gives 3723); 0 for "", "-" or a text without unit letters.
int ETA_Str_To_Seconds(const std::string& eta_text);

// Whole seconds of an elapsed-time text ("1m2.5s" gives 62, "500ms" 0).
int Elapsed_Str_To_Seconds(const std::string& elapsed_text);

// The speed in kilobytes per second.  true and *kilobytes_per_second when the
// text holds a unit letter ("K"/"k", "M"/"m", "G"/"g", "B"); false (and
// *kilobytes_per_second untouched) for an empty text or one without a unit:
// such a chunk gives no progress.
bool Speed_Str_To_Kilobytes(const std::string& speed_text, double* kilobytes_per_second);

// The files in flight after the first "Transferring:" of the filtered text:
// a new JSON array (owned by the caller) of at most max_entries objects
// { "file_name": text, "backup_percentage": int 0..100 (when shown) }, in
// rclone's order.  "transferring" counts as 100.  An empty array when there
// is no "Transferring:" or max_entries is 0 or less.
json_object* Transferring_Files_From_Rclone_MSG(const std::string& filtered, int max_entries);

// True when the file cannot be opened or holds no byte.
bool Is_File_Empty(const char* path);

#endif  // SFY_ENGINE_RCLONE_OUTPUT_H_
