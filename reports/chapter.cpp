// Chapter output: the look-ahead, paragraph merging, the typeset page
// estimate and the rewriting of each line for the desktop-publishing file.
#include "reports/chapter.h"

#include <algorithm>
#include <cstring>

#include "common/listdata/fields.h"
#include "common/output/labelrun.h"
#include "common/screen/strings.h"
#include "reports/reportengine.h"

namespace {

constexpr int kParagraphLines = 15;
constexpr std::size_t kCountedCharacters = 132;
constexpr std::string_view kLineTag = "@line tag = ";
constexpr std::string_view kNewPageTag = "@NEW PAGE = ";
constexpr std::string_view kFooterTag = "@FOOTER_2 = \t(continued on next page)";
constexpr std::string_view kParagraphEnd = "\x8D\x8A";
constexpr std::string_view kCrLf = "\r\n";
// Character 12 of the record data marks a record whose second band line
// is left out and whose third is set in italics.
constexpr std::size_t kMarkCharacter = kListRecordHeaderSize + 11;

ChapterState& C() { return Chapter; }

// A view into the record, not a copy: it changes with the buffer, so it serves for an immediate
// comparison only.
std::string_view ItemKey(const std::uint8_t* record) {
  return {reinterpret_cast<const char*>(record + kListRecordHeaderSize), kChapterItemKeyLength};
}

void Emit(std::string_view text, bool line_end) { EmitLabelLine(text, line_end); }

// The full year of a two-digit year: 80-99 are 19yy, 00-79 20yy.
std::string FullYearKey(const std::string& yymmdd) {
  if (yymmdd.size() < 6) return {};
  const int yy = (yymmdd[0] - '0') * 10 + (yymmdd[1] - '0');
  // "991231" becomes "19991231" and "010115" becomes "20010115", so that comparing the texts gives
  // the order of the dates.
  return (yy >= 80 ? "19" : "20") + yymmdd.substr(0, 6);
}

bool RecordChangedSinceBoldDate() {
  const ChapterState& c = C();
  if (!c.bold_changes) return false;
  const std::string changed = FullYearKey(RecordChangeDate());
  const std::string since = FullYearKey(c.bold_date);
  // A record changed on the bold date itself counts as changed. If either date is missing the
  // answer is no.
  return !changed.empty() && !since.empty() && changed >= since;
}

bool IsDropped(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == '<' || c == '>' || c == 'D' || c == 'I' || c == 138 || c == 141;
}

}  // namespace

// --- the unit -----------------------------------------------------------------------------------

void InitChapterOutput() { Chapter = ChapterState{}; }

// Restarts the page counting but keeps the look-ahead record and the bold date, which
// InitChapterOutput clears as well.
void ResetChapterEstimate() {
  ChapterState& c = C();
  c.page_estimate = 0;
  c.band_lines = 0;
  c.paragraph_counter = 0;
  c.paragraph_step = 0;
  c.new_paragraph = false;
  c.bold_line = false;
  c.page_lines = 0;
  c.group_heading.clear();
}

void BeginChapterCopy() {
  ChapterState& c = C();
  c.count_this_band = true;
  // With no record held, the first ChapterRecordRead of the copy stores its record and prints
  // nothing.
  c.has_next = false;
}

// --- text operations -----------------------------------------------------------------------------

void DeleteAllOf(std::string_view code, std::string& text) {
  // An empty code would be found at once and erase nothing, so the loop would not end.
  if (code.empty()) return;
  // The search goes on at the place of the deletion, so a code formed partly from earlier text
  // stays: taking "ab" out of "aabb" leaves "ab".
  for (std::size_t at = text.find(code); at != std::string::npos; at = text.find(code, at)) text.erase(at, code.size());
}

void DeleteFirstOf(std::string_view code, std::string& text) {
  const std::size_t at = code.empty() ? std::string::npos : text.find(code);
  if (at != std::string::npos) text.erase(at, code.size());
}

std::string RecordChangeDate() {
  const std::string mmddyy = HeaderDateText(252);
  if (mmddyy.size() < 6 || mmddyy[0] == ' ') return {};
  // Puts the year first: "031599" becomes "990315". A short or blank date gives an empty text,
  // which RecordChangedSinceBoldDate treats as not changed.
  return mmddyy.substr(4, 2) + mmddyy.substr(0, 2) + mmddyy.substr(2, 2);
}

// --- the look-ahead -------------------------------------------------------------------------------

void ChapterRecordRead(bool skipped) {
  ChapterState& c = C();
  if (skipped) {
    // Passed on at once, without touching the record held for the look-ahead.
    PrintReportRecord(true);
    return;
  }
  if (!c.has_next) {
    std::copy(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.end(), c.next_record.begin());
    c.next_number = ListDatabase.CurrentRecordNumber;
    c.has_next = true;
    return;
  }
  // Printing runs one record behind reading. With A held and B just read, the swap puts A in the
  // buffer for printing and keeps B. Afterwards RecordBuffer and the record number belong to A,
  // not to the record the caller read.
  std::swap_ranges(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.end(), c.next_record.begin());
  std::swap(ListDatabase.CurrentRecordNumber, c.next_number);
  PrintReportRecord(false);
}

void FinishChapterCopy() {
  ChapterState& c = C();
  if (c.has_next) {
    std::copy(c.next_record.begin(), c.next_record.end(), ListDatabase.RecordBuffer.begin());
    ListDatabase.CurrentRecordNumber = c.next_number;
    // Cleared before printing, so that FormatChapterRecord finds no following record and ends the
    // paragraph with this one.
    c.has_next = false;
    PrintReportRecord(false);
  }
  Emit(kLineTag, true);
  Emit(kNewPageTag, true);
}

void FormatChapterRecord() {
  ChapterState& c = C();
  // The paragraph goes on when the record held next has the same item key; without a next record
  // it ends here.
  const bool continues = c.has_next && ItemKey(ListDatabase.RecordBuffer.data()) == ItemKey(c.next_record.data());
  if (!continues) {
    c.new_paragraph = true;
    c.paragraph_step = kParagraphLines;
    FormatReportRecord();
    c.bold_line = true;
    // Skipped when the record before continued into this one, because that call already counted
    // this band during its look-ahead.
    if (c.count_this_band) c.page_estimate += ChapterLineCount();
    c.count_this_band = true;
    return;
  }
  c.bold_line = false;
  // The next record's band is formatted only to count its lines: what the
  // formatting counts (totals, the sequence number, group and subtotal
  // state) is put back, so the record adds it once, when it is printed.
  const ReportEngineValues kept = ReportEngine;
  // Saved separately, as it belongs to ListDatabase and the copy of the engine's values does not
  // cover it.
  const std::uint32_t number = ListDatabase.CurrentRecordNumber;
  std::swap_ranges(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.end(), c.next_record.begin());
  ListDatabase.CurrentRecordNumber = c.next_number;
  FormatReportRecord();
  // Assigning through the base type puts back just the part that was copied above; other members
  // of ReportEngine keep what the formatting left.
  static_cast<ReportEngineValues&>(ReportEngine) = kept;
  // Cancels the step ChapterLineCount is about to add, so a look-ahead does not bring the extra
  // line for every second band nearer.
  --c.paragraph_counter;
  c.page_estimate += ChapterLineCount() + (c.new_paragraph ? kParagraphLines : 0);
  c.new_paragraph = false;
  c.paragraph_step = 0;
  // ChapterLineCount has just set band_lines to the next band's lines. With 4 lines and a new
  // paragraph, both the estimate grows by 19 and band_lines becomes 19.
  c.band_lines += kParagraphLines;
  std::swap_ranges(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.end(), c.next_record.begin());
  ListDatabase.CurrentRecordNumber = number;
  c.bold_line = true;
  // Removes the next record's lines before this record is formatted for printing.
  ClearReportBand();
  FormatReportRecord();
  c.count_this_band = false;
}

// ChapterPageBreak compares this heading with the engine's previous group to choose between a new
// page and a continued one.
void ChapterGroupRepeats(const std::string& heading) { C().group_heading = heading; }

void ChapterGroupChanges() {
  // The flag is off while FormatChapterRecord formats the next record on trial, so a group change
  // met then writes nothing.
  if (C().bold_line) Emit(kLineTag, true);
}

// --- the page estimate -----------------------------------------------------------------------------

int ChapterLineCount() {
  ChapterState& c = C();
  const ReportEngineState& e = ReportEngine;
  ++c.paragraph_counter;
  int total = 0;
  const int first = e.header_lines + 1;
  for (int j = first; j < first + e.body_depth && j <= kReportLines; ++j) {
    std::string s = e.band[static_cast<std::size_t>(j)].substr(0, kCountedCharacters);
    // Blanks inside the line go too, which is why the tag "@op no" is looked for as "@opno" below.
    std::erase_if(s, [](char ch) { return static_cast<unsigned char>(ch) <= ' '; });
    std::size_t lead = 0;
    while (lead < s.size() && IsDropped(static_cast<unsigned char>(s[lead]))) ++lead;
    s.erase(0, lead);
    if (s.empty()) continue;
    if (s.starts_with("@opno") || s.starts_with("@desc")) continue;
    // A subgroup line counts as 5 lines, but as 1 while no line has been counted on the page.
    total += s.starts_with("@subgrp") && c.page_lines != 0 ? 5 : 1;
  }
  total = std::max(total, 1);
  c.band_lines = total;
  // Every second counted band adds one line to the result, while band_lines keeps the plain count:
  // 4 lines return 5.
  if (c.paragraph_counter >= 2) {
    ++total;
    c.paragraph_counter = 0;
  }
  return total;
}

void ChapterPageBreak() {
  ChapterState& c = C();
  const ReportEngineState& e = ReportEngine;
  if (c.page_estimate <= e.page_lines) return;
  if (c.group_heading != e.group_previous[1]) {
    Emit(std::string(kNewPageTag) + std::string(kCrLf), false);
    c.page_estimate = c.band_lines;
    c.band_lines = std::max(1, c.band_lines - 5);
  } else {
    Emit(std::string(kFooterTag) + std::string(kCrLf), false);
    Emit(e.group_previous[1] + std::string(kCrLf), false);
  }
  // The new page starts with the band about to be written. After a new-page tag its count has been
  // lowered by 5, so 12 lines enter as 7, with 1 as the least.
  c.page_estimate = c.band_lines;
  c.new_paragraph = true;
  c.paragraph_step = kParagraphLines;
  c.paragraph_counter = 0;
  c.page_lines = 0;
}

void ChapterBandFlush() {
  // Runs first, so that the page tags are written ahead of this band.
  ChapterPageBreak();
  ReportEngineState& e = ReportEngine;
  const unsigned char mark = ListDatabase.RecordBuffer[kMarkCharacter];
  if (mark == 0 || mark == ' ') return;
  const int second = e.header_lines + 2;
  const int third = e.header_lines + 3;
  if (second <= kReportLines && e.body_depth >= 2) e.band[static_cast<std::size_t>(second)].clear();
  if (third <= kReportLines && e.body_depth >= 3) {
    std::string& line = e.band[static_cast<std::size_t>(third)];
    const std::size_t equals = line.find('=');
    // Drops the tag up to the equals sign and the character behind it: "@desc = Name" leaves
    // "Name". The limit covers a line that ends with the sign.
    if (equals != std::string::npos) line.erase(0, std::min(line.size(), equals + 2));
    TrimRight(line);
    line = "\t\t<I>" + line + "<D>";
  }
}

// --- the lines -------------------------------------------------------------------------------------------

std::string ApplyChapterLineRules(const std::string& line) {
  std::string plain = line;
  std::erase_if(plain, [](char ch) { return static_cast<unsigned char>(ch) < ' '; });
  TrimRight(plain);
  DeleteAllOf("<I>", plain);
  DeleteAllOf("<D>", plain);
  // A line without printable text apart from italic codes comes back as it was, so
  // WriteChapterLine can still recognise a bare line end and drop it.
  if (plain.empty()) return line;

  std::string s = line;
  // 1. Tabs before the first vertical tab, or trailing tabs.
  if (s == "\v") {
    s.clear();
  } else if (const std::size_t vt = s.find('\v'); vt != std::string::npos) {
    // Removes the tabs directly before the vertical tab and keeps the vertical tab itself; tabs
    // elsewhere in such a line stay.
    std::size_t from = vt;
    while (from > 0 && s[from - 1] == '\t') --from;
    s.erase(from, vt - from);
  } else {
    while (!s.empty() && s.back() == '\t') s.pop_back();
  }
  // 2. Blanks after ">", and the first "<I><D>".
  for (std::size_t at = s.find("> "); at != std::string::npos; at = s.find("> ", at)) s.erase(at + 1, 1);
  DeleteFirstOf("<I><D>", s);
  // 3. Includes and notes.
  if (s.size() >= 14 && s.compare(2, 12, "<I>Includes:") == 0) {
    s = "\tIncludes:<I>\t" + s.substr(14);
  } else if (s.size() >= 10 && s.compare(2, 8, "<I>Note:") == 0) {
    s = "\tNote:<I>\t" + s.substr(10);
  }
  // 4. The marks of the definition's texts.
  for (std::size_t at = s.find('{'); at != std::string::npos; at = s.find('{', at)) {
    // A brace takes the tab before it along. The position then steps back by one, to where the
    // remaining text has closed up.
    if (at > 0 && s[at - 1] == '\t') {
      s.erase(at - 1, 2);
      --at;
    } else {
      s.erase(at, 1);
    }
  }
  if (s.find('|') != std::string::npos) {
    DeleteAllOf("|", s);
    DeleteFirstOf("<I>", s);
    DeleteFirstOf("<D>", s);
  }
  if (s.find('}') != std::string::npos) {
    DeleteAllOf("}", s);
    s.insert(0, "\t");
  }
  for (std::size_t at = s.find('\\'); at != std::string::npos; at = s.find('\\', at)) {
    s.erase(at, 1);
    // A code that opens directly behind the backslash goes too, up to its closing bracket, or to
    // the end of the line if there is none. Other backslashes go alone.
    if (s.compare(at, 3, "<$I") == 0) {
      const std::size_t close = s.find('>', at);
      s.erase(at, close == std::string::npos ? std::string::npos : close - at + 1);
    }
  }
  // Comes after rule 2, so a blank made from a tilde stays even behind a closing bracket.
  std::replace(s.begin(), s.end(), '~', ' ');
  // 5. The minus signs of numeric fields: the figures after them in bold.
  for (int n = 0; n < 2; ++n) {
    const std::size_t at = s.find(static_cast<char>(kChapterMinus));
    if (at == std::string::npos) break;
    s[at] = '.';
    // The end code goes in before the start code, so that the position is still right. The bold
    // part runs from the digits before the sign to two characters after it, as in 12.50; at most
    // two such figures are handled.
    s.insert(std::min(s.size(), at + 3), "<D>");
    std::size_t digits = at;
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
    s.insert(digits, "<B>");
  }
  // 6. A changed record's "@op no" line in bold.
  if (s.starts_with("@op no") && RecordChangedSinceBoldDate()) {
    // The later position is filled first, as inserting at 9 would shift it. Bold starts right
    // behind the nine characters of "@op no = ".
    if (s.size() >= 15) s.insert(15, "<D>");
    if (s.size() >= 9) s.insert(9, "<B>");
  }
  return s;
}

void WriteChapterLine(std::string line) {
  ChapterState& c = C();
  line = ApplyChapterLineRules(line);
  if (line == "\r\n") return;
  // An empty line, or one that carries its own ending, gets no line end added and does not count
  // towards page_lines.
  if (line.empty() || line.ends_with("<R>") || line.ends_with(kParagraphEnd)) {
    Emit(line, false);
    return;
  }
  if (!line.starts_with("@op no = ") && !line.starts_with("@descript")) {
    c.page_lines += line.starts_with("@sub") && c.page_lines > 0 ? 6 : 1;
  }
  Emit(line, true);
}
