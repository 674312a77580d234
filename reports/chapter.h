// Chapter output: a report as a tagged-text chapter file for a
// desktop-publishing program. Paragraphs start with tag lines ("@", the tag
// name and " = "), emphasis is written as "<I>", "<B>" and "<D>", and the
// page breaks of the typeset result are estimated, so that a group that
// runs over a page gets a "(continued on next page)" footer with its
// heading again.
//
// Records whose first 11 characters of record data agree form one item
// and are merged into one paragraph block: the engine holds one record
// back (the look-ahead) so that each record is printed knowing the next.
// The look-ahead formats the next record once to count its lines; the
// accumulators, sequence number and group state are put back afterwards,
// so that no record is counted twice.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/listdata/datafile.h"

// The minus sign of a numeric field in chapter mode.
inline constexpr unsigned char kChapterMinus = 129;
inline constexpr std::size_t kChapterItemKeyLength = 11;

struct ChapterState {
  // The record held back and its number.
  std::array<std::uint8_t, kRecordBufferSize> next_record{};
  std::uint32_t next_number = 0;
  bool has_next = false;
  // The page estimate.
  int page_estimate = 0;
  int band_lines = 0;
  int paragraph_counter = 0;
  int paragraph_step = 0;
  bool new_paragraph = false;
  bool count_this_band = true;
  bool bold_line = false;
  int page_lines = 0;  // lines written on the page
  // The level-1 group key, taken each time it repeats.
  std::string group_heading;
  // Changed records from this date on print their "@op no" line in bold.
  bool bold_changes = false;
  std::string bold_date;  // YYMMDD
};
inline ChapterState Chapter;

void InitChapterOutput();
// The estimate back to an empty page (the start of a run).
void ResetChapterEstimate();

// --- called by the report engine ------------------------------------------------------------
void BeginChapterCopy();
// One record read from the sequence: held back, or printed with the one
// held before it.
void ChapterRecordRead(bool skipped);
// The end of a copy: the record held back is printed and the closing tag
// lines are written.
void FinishChapterCopy();
// In place of FormatReportRecord.
void FormatChapterRecord();
// The level-1 group value repeats (its previous key is the heading).
void ChapterGroupRepeats(const std::string& heading);
// A deeper group changes: an open bold paragraph is closed.
void ChapterGroupChanges();
// At the start of every band flush: the page break estimate and the rules
// of a record marked in character 12 of its data.
void ChapterBandFlush();
// One line of the band or of the totals.
void WriteChapterLine(std::string line);

// --- the pieces -------------------------------------------------------------------------------
[[nodiscard]] int ChapterLineCount();
void ChapterPageBreak();
[[nodiscard]] std::string ApplyChapterLineRules(const std::string& line);
// The record's date changed as YYMMDD ("" without one).
[[nodiscard]] std::string RecordChangeDate();
void DeleteAllOf(std::string_view code, std::string& text);
void DeleteFirstOf(std::string_view code, std::string& text);
