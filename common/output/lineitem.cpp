/*
 * Prints list records as a columned report and asks how many copies a run makes. Building the
 * headings lays out the record screen's input fields as columns and stores them in the shared
 * LineItemReport. Record lines are filled from those stored columns, so the headings have to be
 * built first, and again when the screen or the page width changes. Finished headings go to
 * PrintEngine as title lines, while record lines go out one by one through PrintLine. The copies
 * prompt uses none of this: it returns the count through its argument and leaves the blank pages
 * in LabelUnit.
 */
#include "common/output/lineitem.h"

#include <algorithm>

#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/printengine.h"
#include "common/listdata/recordentry.h"
#include "common/output/labelrun.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"

namespace {

constexpr int kDigitsClass = 4;  // blank, "-" and digits
constexpr int kCopiesRow = 24;
constexpr int kCopiesColumn = 61;

// A lookup field gives up the width of its code: length 10 prints 6, and a length below the code
// width gives 0 instead of a negative width.
[[nodiscard]] int PrintWidthOf(const DefinitionField& field) {
  const int length = field.Length;
  return TypeOfField(field) == FieldType::LookUpField ? std::max(0, length - static_cast<int>(kLookupCodeWidth))
                                                      : length;
}

[[nodiscard]] std::vector<LineItemColumn> LineItemColumns(int first_width, int page_width) {
  std::vector<LineItemColumn> columns;
  int position = first_width;
  int item = 0;
  WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* field) {
    // Counts skipped fields too, because ScreenFieldLabel gets the field's place in the whole
    // ring, not among the input fields.
    ++item;
    if (!IsInputField(*field)) return false;
    LineItemColumn column;
    column.field = field;
    column.name = ScreenFieldLabel(Screens.RecordScreen, item);
    column.print_width = PrintWidthOf(*field);
    column.masked_width = column.print_width + MaskLiteralCount(field->Mask, column.print_width);
    // The 1 is the blank after the column. On a page of 80 with a first heading of 10, a masked
    // width of 30 gives 41; a following 40 gives 82, so that column starts a continuation line and
    // position becomes 55.
    position += column.masked_width + 1;
    // The first column stays on the opening line at its full width.
    if (position > page_width && !columns.empty()) {
      column.continuation = true;
      position = column.masked_width + 15;
      if (position > page_width) {
        // A page of 80 leaves 65, so an unmasked field of 70 is cut to 65. The floor of 1 keeps
        // the cut positive on pages of 15 or less.
        const int cut = std::max(1, page_width - 15);
        // Takes off only the characters lost from the value, so the mask's literals stay counted.
        // This has to run before print_width is overwritten, as it needs the old width.
        column.masked_width -= column.print_width - std::min(column.print_width, cut);
        column.print_width = std::min(column.print_width, cut);
        position = column.masked_width + 15;
      }
    }
    columns.push_back(column);
    return false;
  });
  return columns;
}

[[nodiscard]] std::string ColumnText(const LineItemColumn& column) {
  std::string text = GetFieldText(column.field, true, false, false);
  // The mask is given exactly print_width characters and its result is fitted to masked_width, so
  // short and long values alike keep the later columns in line.
  text = PadRight(text.substr(0, static_cast<std::size_t>(column.print_width)), column.print_width, ' ');
  text = ApplyDisplayMask(*column.field, text);
  return PadRight(text.substr(0, static_cast<std::size_t>(column.masked_width)), column.masked_width, ' ');
}

}  // namespace

void InitLineItemReport() { LineItemReport = {}; }

std::vector<std::string> LineItemHeadingLines(std::string_view title, std::string_view first_heading,
                                              int page_width) {
  // Replaces the shared columns even for a caller that only wants the lines.
  LineItemReport.columns = LineItemColumns(static_cast<int>(first_heading.size()), page_width);
  std::vector<std::string> lines{std::string(title)};
  std::vector<std::string> headings{std::string(first_heading)};
  for (const LineItemColumn& column : LineItemReport.columns) {
    if (column.continuation) {
      // Columns past the eighth heading line get no heading but stay in the stored columns, so
      // their values still print.
      if (static_cast<int>(headings.size()) == kMostLineItemHeadingLines) break;
      headings.emplace_back(first_heading.size(), ' ');
    }
    headings.back() += PadRight(column.name.substr(0, static_cast<std::size_t>(column.print_width)), column.masked_width, ' ');
    headings.back() += ' ';
  }
  lines.insert(lines.end(), headings.begin(), headings.end());
  lines.emplace_back(static_cast<std::size_t>(std::max(0, page_width)), '=');
  return lines;
}

void BuildLineItemHeadings(std::string_view title, std::string_view first_heading) {
  LineItemReport.headings = LineItemHeadingLines(title, first_heading, PrintEngine.PageWidth);
  const int count = std::min(static_cast<int>(LineItemReport.headings.size()), kTitleLineCount);
  // Clearing first keeps lines of an earlier, longer heading from showing. Beyond kTitleLineCount
  // the bottom lines are left out here, though headings keeps them.
  PrintEngine.TitleLines.fill({});
  for (int i = 0; i < count; ++i) {
    PrintEngine.TitleLines[static_cast<std::size_t>(i)] = LineItemReport.headings[static_cast<std::size_t>(i)];
  }
  PrintEngine.TitleLineCount = count;
}

std::vector<std::string> LineItemLines(std::uint32_t record_number, std::string_view prefix, int page_width) {
  if (record_number == 0) return {std::string(static_cast<std::size_t>(std::max(0, page_width)), '-')};
  std::vector<std::string> lines{std::string(prefix) + " " + PadLeft(std::to_string(record_number), 8, ' ') + " "};
  // Line breaks come from the stored columns; page_width sets only the length of the rule.
  for (const LineItemColumn& column : LineItemReport.columns) {
    if (column.continuation) lines.emplace_back(kLineItemIndent, ' ');
    lines.back() += ColumnText(column) + ' ';
  }
  return lines;
}

void PrintLineItem(std::uint32_t record_number, std::string_view prefix) {
  for (const std::string& line : LineItemLines(record_number, prefix, PrintEngine.PageWidth)) PrintLine(line);
}

void AskCopies(int& copies, bool blank_pages) {
  // Wipes the 13 cells that ShowCopies fills, 9 of caption and 4 of count.
  WriteStringAt(kCopiesColumn, kCopiesRow, 11, 0, std::string(13, ' '));
  std::uint8_t key = 0;
  const std::string typed = PromptLine("NUMBER OF COPIES", "Enter Number of Copies ", "", 4, kDigitsClass, key);
  std::string digits = typed;
  Trim(digits);
  // F10 and an empty entry count as 0, and the digits class also admits "-5"; each falls below 1
  // and gives one copy.
  const int typed_count = key != kKeyF10 && !digits.empty() ? TextToInt(digits) : 0;
  const bool number_typed = typed_count >= 1;
  copies = number_typed ? std::min(typed_count, kMostCopies) : 1;
  ShowCopies(copies);
  if (!blank_pages) return;
  // Reset before the early return, so a report job or a run without a typed count does not keep an
  // earlier run's blank pages.
  LabelUnit.LabelBlankPages = 0;
  if (!number_typed || ListDirectory.DirHeader.ReportMode != 0) return;
  const std::string pages =
      PromptLine("BLANK PAGES", "Number of Blank Pages Between Copies (0-4)", "1", 1, kDigitsClass, key);
  // F10 leaves the 0 set above; a typed 7 becomes 4.
  if (key != kKeyF10) LabelUnit.LabelBlankPages = std::clamp(TextToInt(pages), 0, kMostBlankPages);
}

void ShowCopies(int copies) {
  const int colour = copies >= 2 ? 15 : 11;
  WriteStringAt(kCopiesColumn, kCopiesRow, colour, 0, "# Copies:" + IntToStrWidth(copies, 4));
}
