// Numbers to texts and back: integers in a width, thousands separators,
// money fields, the picture-mask formatter behind report and form totals,
// disk space as "Kb"/"Mb", 24-bit list numbers; and the name routines that
// index keys and record entry share: the Soundex code and proper case with
// the capitalisation table ovcaps.tbl. Also OV-MAIN's screen title line.
//
// Picture masks: the picture is the first run of the characters # @ * $ - +
// , . in the mask; the text around it stays as it is. # @ * $ are digit
// positions; the last , or . of the run is the decimal point, every other
// one a thousands separator. "*" fills with stars, "@" with zeros (and
// cancels a floating "$"), "$" floats a currency sign, "+" and "-" place the
// sign. A number that does not fit turns every digit position into "*".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen/records.h"

// --- numbers to texts -----------------------------------------------------
// Right-aligned in `width`, longer when the number needs it.
[[nodiscard]] std::string IntToStrWidth(int value, int width);
[[nodiscard]] std::string FormatLong(long value);
[[nodiscard]] std::string LongToStr(long value);
// "," between groups of three digits, right-aligned in `width` with blanks.
// A number whose grouped text does not fit is given without separators,
// and is never cut: it comes out longer than `width` when it must.
[[nodiscard]] std::string LongToStrGrouped(long value, int width);
[[nodiscard]] std::string LongToStrGroupedTrim(long value, int width);
// `decimals` decimals in `width`, "," between groups of the integer part,
// right-aligned in width + 2.
[[nodiscard]] std::string FormatRealGrouped(double value, int width, int decimals);
[[nodiscard]] std::string FormatByMask(std::string_view mask, double value);
// In place: blanks removed; empty or a value of 0 gives an empty text;
// otherwise the value by the mask "####.##".
void FormatMoney(std::string& field);
// In place: blanks removed, then blanks put before the trailing digits until
// the text is `width` long; a blank right before a final digit becomes "0".
void PadNumericField(int width, std::string& field);
// Free space (`free` set) or total size of a drive: "2.0 Mb" style above
// 1,000,000 bytes, "488 Kb" style above 0, else "0".
[[nodiscard]] std::string DiskSpaceText(char drive, bool free);
// The text DiskSpaceText gives for a byte count.
[[nodiscard]] std::string ByteCountText(std::uint64_t bytes);
[[nodiscard]] long MinLong(long a, long b);
[[nodiscard]] long MaxLong(long a, long b);

// --- texts to numbers (a text that is not a number gives 0) ---------------
// "$" "," "." are dropped: 12.50 gives 1250; the fraction of an exponent
// form is dropped.
[[nodiscard]] long StrToLong(std::string_view text);
// "$" "," dropped; a final "." reads as ".0".
[[nodiscard]] double StrToReal(std::string_view text);
// "$" "," "." dropped; a 16-bit integer.
[[nodiscard]] int TextToInt(std::string_view text);
// True when every character is 0 to 9 (an empty text too).
[[nodiscard]] bool AllDigits(std::string_view text);

// --- 24-bit numbers of the list files (most significant byte first) -------
void PutInt24(std::uint32_t value, Bytes three);
[[nodiscard]] std::uint32_t GetInt24(ConstBytes three);

// --- names ------------------------------------------------------------------
// Four characters: the first character (upper case), then up to three
// letter codes (B F P V 1; C G J K Q S X Z 2; D T 3; L 4; M N 5; R 6), each
// when it differs from the code before it; characters without a code are
// skipped and do not separate equal codes; "0" fills. Pfister gives P123.
[[nodiscard]] std::string Soundex(std::string_view name);

// Size of the capitalisation table buffer.
inline constexpr std::size_t kCapsTableSize = 1025;
// Called when ovcaps.tbl is missing: ShortBeep unless set otherwise.
void SetCapsTableMissingSignal(void (*signal)());
// Each line of the file with a blank before and after it, appended until
// kCapsTableSize bytes are used (a line that does not fit is cut, later
// ones dropped).
[[nodiscard]] std::string BuildCapsTable(std::string_view file_text);
// Loads the table once per run from ovcaps.tbl in the data directory of
// ORVNDA.CFG (DataDirectoryFile); a missing or unreadable file gives the
// missing signal and an empty table.
void LoadCapsTable();
void FreeCapsTable();
// With `all_capitals` the text is upper-cased. Otherwise it is lower-cased
// and each delimited word gets a capital first letter, or is all capitals
// when it is in the table (" iii " finds III) or is a number with a letter
// that is no ordinal ending (10A; 21st, 2nd, 4th, 3d stay); a word that
// begins with "mc" or has an apostrophe second gets a capital third letter
// (McDonald, O'Brien).
void ProperCase(std::string& text, bool all_capitals);

// OV-MAIN's title on row 2: a title other than "MAIN MENU" first clears the
// work area (columns 2-78, rows 9-23); the title is centred on column 40
// between three double rules each side, yellow on magenta; an empty title
// shows 30 solid blocks grey on grey.
void ShowScreenTitle(std::string_view title);
