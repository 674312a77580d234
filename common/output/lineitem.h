// The line item report, the label run's report form: one line per record
// with its record number and every input field of the list's record screen,
// under page headings that name the fields; and the number of copies of a
// run with the blank pages between copies.
//
// Columns follow the record screen's input fields in screen order. A field
// takes its masked width (its print width plus its mask's literals) and a
// blank; a field that no longer fits the page width starts a continuation
// line, indented by 13 blanks on the record lines and by the first heading
// text's length on the heading lines. A field too wide even for a
// continuation line is cut to the page width less 15.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/definitions.h"

inline constexpr std::string_view kLineItemFirstHeading = "  Rec No  ";
inline constexpr std::string_view kLineItemTitle = "Line Item Report for: ";
inline constexpr int kLineItemIndent = 13;
inline constexpr int kMostLineItemHeadingLines = 8;  // title line 1, headings 2 to 9, the rule last
inline constexpr int kMostCopies = 9999;
inline constexpr int kMostBlankPages = 4;

struct LineItemColumn {
  DefinitionField* field = nullptr;
  std::string name;          // the field's caption on the screen
  int print_width = 0;       // Length, 4 less for a lookup field, cut to fit the page
  int masked_width = 0;      // print width and the mask's literals
  bool continuation = false; // the column starts a continuation line
};

struct LineItemReportState {
  std::vector<LineItemColumn> columns;
  // The heading lines (title, column headings, rule) as handed to the
  // printer engine's page header.
  std::vector<std::string> headings;
};
inline LineItemReportState LineItemReport;

// Start-up: no columns; the report starts at the first input field.
void InitLineItemReport();

// The columns of RecordScreen for `page_width` and the heading lines: the
// title, the column headings after `first_heading`, a rule of "=". They are
// also the title lines of the printer engine's page header.
void BuildLineItemHeadings(std::string_view title, std::string_view first_heading);
// The heading lines the columns give (without touching the printer engine).
[[nodiscard]] std::vector<std::string> LineItemHeadingLines(std::string_view title, std::string_view first_heading,
                                                            int page_width);
// The record line(s) of RecordBuffer for record `record_number`: the prefix,
// a blank, the number in 8 columns, a blank, then each column's display
// text and a blank. Record number 0 gives a rule of "-" instead.
[[nodiscard]] std::vector<std::string> LineItemLines(std::uint32_t record_number, std::string_view prefix,
                                                     int page_width);
// Prints LineItemLines of the current record through PrintLine.
void PrintLineItem(std::uint32_t record_number, std::string_view prefix);

// "NUMBER OF COPIES": 1 to 9999 (0, less or no number gives 1), shown with
// ShowCopies. With `blank_pages` the blank pages between copies (0 to 4,
// LabelBlankPages) are asked after a typed count when the job is not a
// report (DirectoryHeader ReportMode 0), else they become 0.
void AskCopies(int& copies, bool blank_pages);
// "# Copies:" and the count in 4 columns at row 24, column 61, highlighted
// from 2 copies on.
void ShowCopies(int copies);
