// orv-reportdefs SOURCE FOLDER: adds the report definitions of a readable
// source (data/reports/reports.txt) to QV86.RPT / QV86FLD.RPT of FOLDER
// (a definition with a form length, QV86.FRM / QV86FLD.FRM),
// placing each item in the editor's cell buffers and compiling and saving
// them as the editor does, and makes each definition the current report of
// the list it names in QV-DIR.3. A definition whose title is already in the
// file is written over in its own record.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/definitionsource.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/output/reportdef.h"
#include "common/screen/config.h"
#include "common/screen/errorhandler.h"
#include "common/screen/records.h"
#include "common/screen/strings.h"
#include "platform/dos.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

using definition_source::Fail;
using definition_source::FieldNumberOf;
using definition_source::SettingResult;
using definition_source::SourceItem;
using definition_source::Trimmed;

// Turns parsed report and form definitions into saved records and points directory lists at them.
// ReadSource fills the SourceReports; AddReports opens a staging folder, runs WriteReport for each
// and passes the record number to SetListReport when a list is named. WriteReport loads the
// layout, places the items in a cell grid and compiles them with the page settings. Definitions
// are handled in source order, so a later one may overwrite a record or list entry an earlier one
// wrote. The first failure ends the loop, and CloseStagingFolder still runs with that result.
constexpr std::int16_t kTextAttribute = 0x1F;  // white on blue
constexpr std::size_t kDirectoryRecord = 188;

// A setting the source leaves out keeps the default given here, and WriteReport writes it over an
// existing record as well: with no page setting, the saved page length becomes 66.
struct SourceReport {
  std::string title;
  std::string list;  // group character and list name
  int layout = 0;
  int slot = 0;
  int header = 0;
  int totals = kReportLines;
  int width = 80;
  int page = 66;
  int top = 0;
  int bottom = 0;
  int margin = 0;
  int pitch = 10;
  int spacing = 6;
  int blanks = 0;
  int sequence = 1;
  int form = 0;  // a form's length; 0 for a report
  std::vector<SourceItem> items;
};

// Maps a setting's name to the int member it fills. A new numeric setting needs a member and an
// entry here; list is text and is handled in ReadSource.
constexpr definition_source::NumberSetting<SourceReport> kNumberSettings[] = {
    {"layout", &SourceReport::layout},     {"slot", &SourceReport::slot},       {"header", &SourceReport::header},
    {"totals", &SourceReport::totals},     {"width", &SourceReport::width},     {"page", &SourceReport::page},
    {"top", &SourceReport::top},           {"bottom", &SourceReport::bottom},   {"margin", &SourceReport::margin},
    {"pitch", &SourceReport::pitch},       {"spacing", &SourceReport::spacing}, {"blanks", &SourceReport::blanks},
    {"sequence", &SourceReport::sequence}, {"form", &SourceReport::form},
};

// The marks that take one cell, by name.
struct MarkName {
  std::string_view name;
  ReportSpecial code;
};
constexpr MarkName kMarks[] = {
    {"group", ReportSpecial::GroupBreak},         {"subtotal", ReportSpecial::SubtotalBreak},
    {"page-break", ReportSpecial::PageBreak},     {"skip-empty", ReportSpecial::LineMarkSkipEmpty},
    {"blank-lines", ReportSpecial::LineMarkBlankLines}, {"tab", ReportSpecial::TabMark},
    {"escape", ReportSpecial::EscapeMark},        {"vertical-tab", ReportSpecial::VerticalTab},
    {"paragraph", ReportSpecial::ChapterControl}, {"barcode", ReportSpecial::BarcodeMark},
    {"route-barcode", ReportSpecial::BarcodeRouteMark}, {"long-date", ReportSpecial::LongDate},
};

// Numbers of a report definition have at most 9 digits.
constexpr std::size_t kMostDigits = 9;

bool ReadSource(const std::string& path, std::vector<SourceReport>& reports, std::string& problem) {
  // Nine digits reach 999999999 at most, which a 32-bit int holds, so a number within the limit
  // cannot overflow.
  const definition_source::SourceRules rules{kReportTitleLength, kMostDigits, true};
  const auto setting = [](SourceReport& r, const std::string& key, const std::string& value) {
    if (key == "list") {
      r.list = Trimmed(value);
      return r.list.empty() ? SettingResult::BadValue : SettingResult::Ok;
    }
    return definition_source::SetNumber(kNumberSettings, key, value, kMostDigits, r);
  };
  return definition_source::ReadDefinitions(path, rules, setting, reports, problem);
}

// A known mark name becomes its single code character, so it takes one cell; any other value
// passes through unchanged and is placed as typed. The match is exact, case included.
std::string SpecialText(const std::string& value) {
  for (const MarkName& mark : kMarks) {
    if (mark.name == value) return std::string(1, static_cast<char>(Code(mark.code)));
  }
  return value;
}

DefinitionBuild BuildOf(const SourceReport& r) { return r.form > 0 ? DefinitionBuild::Form : DefinitionBuild::Report; }

// The title's record in QV86.RPT (forms: QV86.FRM), -1 when it is not there.
int RecordOfTitle(DefinitionBuild build, const std::string& title) {
  // Walks the records from 0 until one fails to load, which is taken as the end of the file. With
  // equal titles the lowest number wins.
  for (int n = 0;; ++n) {
    DefinitionHeader header;
    const bool loaded = LoadReportDefinition(build, header, n);
    const bool same = loaded && ReadReportLayout(header).Title == title;
    FreeScreenFields(header, 0);
    if (!loaded) return -1;
    if (same) return n;
  }
}

bool SetListReport(const fs::path& directory, const std::string& list, DefinitionBuild build, int record,
                   std::string& problem) {
  std::ifstream in(directory, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Starts at the second record, so record 0 is never matched. A partial record at the end is not
  // read.
  for (std::size_t at = kDirectoryRecord; at + kDirectoryRecord <= bytes.size(); at += kDirectoryRecord) {
    std::array<std::uint8_t, kDirectoryRecord> raw{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kDirectoryRecord, raw.begin());
    ListEntry entry{};
    DecodeListEntry(raw, entry);
    std::string name(1, entry.GroupChar);
    name += entry.ListName.Text();
    // A result of 1 means that the texts match. The name compared is the group character followed
    // directly by the list name, so CUSTOMERS in group A is written ACUSTOMERS in the source.
    if (CompareTextNoCase(Trimmed(name), list) != 1) continue;
    (build == DefinitionBuild::Form ? entry.FormDefinition : entry.ReportDefinition) = static_cast<std::int16_t>(record);
    EncodeListEntry(entry, raw);
    std::copy(raw.begin(), raw.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    // The whole file is written back with only this record encoded anew, and the search ends at
    // the first match.
    std::ofstream out(directory, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good() || Fail(problem, directory.string() + ": cannot be written");
  }
  return Fail(problem, "QV-DIR.3 has no list " + list);
}

// Once the layout has loaded, every return has to be preceded by FreeScreenFields(layout, 0); a
// new early exit needs it too.
bool WriteReport(const SourceReport& r, std::string& problem, int& record) {
  DefinitionHeader layout;
  if (!definition_source::LoadSourceLayout(layout, r.layout, r.title, problem)) return false;
  const DefinitionBuild build = BuildOf(r);
  // A form has its own length, capped at kDefinitionLines; a report has a fixed kReportLines. The
  // same limit bounds the item rows below and goes to the compile as form_length.
  const int lines = build == DefinitionBuild::Form ? std::min(r.form, kDefinitionLines) : kReportLines;
  const std::int16_t text_attribute = build == DefinitionBuild::Form ? kFormTextAttribute : kTextAttribute;
  DefinitionCells cells;
  for (const SourceItem& item : r.items) {
    const std::string where = r.title + " (line " + std::to_string(item.line) + "): ";
    // Rows and columns count from 1: at width 80, column 80 is accepted and 81 refused.
    if (item.row < 1 || item.row > lines || item.column < 1 || item.column > r.width) {
      FreeScreenFields(layout, 0);
      return Fail(problem, where + "outside the report");
    }
    switch (item.kind) {
      case SourceItem::Kind::Field:
      case SourceItem::Kind::Total: {
        const int n = FieldNumberOf(layout, item.value);
        if (n == 0) {
          FreeScreenFields(layout, 0);
          return Fail(problem, where + "layout " + std::to_string(r.layout) + " has no field " + item.value);
        }
        if (item.kind == SourceItem::Kind::Total) {
          // As the editor places a total: its width and number format go
          // into the layout field, which the compile copies them from.
          DefinitionField* node = ScreenFieldAt(layout, n);
          node->KindFields[0] = static_cast<std::uint8_t>(item.width);
          node->KindFields[1] = static_cast<std::uint8_t>(item.format);
        }
        cells.PutField(item.row, item.column, n, item.width);
        break;
      }
      case SourceItem::Kind::Text: cells.PutText(item.row, item.column, item.value, text_attribute); break;
      case SourceItem::Kind::Special: cells.PutText(item.row, item.column, SpecialText(item.value), kSpecialAttribute); break;
    }
  }
  DefinitionHeader header;
  record = RecordOfTitle(build, r.title);
  // For a title already on file the old header is loaded first, so layout properties not assigned
  // below carry over. The old items are freed, since the cells supply the new ones. A record of -1
  // leaves the header as constructed.
  if (record >= 0) {
    (void)LoadReportDefinition(build, header, record);
    FreeScreenFields(header, 0);
  }
  ReportLayout kind = ReadReportLayout(header);
  kind.Title = r.title;
  kind.PrinterNumber = static_cast<std::uint8_t>(r.slot);
  kind.PageLines = static_cast<std::int16_t>(r.page);
  kind.TopMarginLines = static_cast<std::uint8_t>(r.top);
  kind.BottomMarginLines = static_cast<std::int16_t>(r.bottom);
  kind.LeftMargin = static_cast<std::uint8_t>(r.margin);
  kind.CharsPerInch = static_cast<std::uint8_t>(r.pitch);
  kind.LinesPerInch = static_cast<std::uint8_t>(r.spacing);
  kind.BlankLinesAfter = static_cast<std::uint8_t>(r.blanks);
  kind.LayoutNumber = static_cast<std::int16_t>(r.layout);
  WriteReportLayout(kind, header);
  CompileInput input;
  input.build = build;
  input.form_length = lines;
  input.cells = &cells;
  input.layout = &layout;
  input.header_lines = r.header;
  input.totals_line = r.totals;
  input.width = r.width;
  input.sequence = ReportSequenceText(r.sequence);
  bool saved = false;
  // input points to layout and cells, so both have to live through this call; the layout is freed
  // only afterwards.
  const int error = CompileAndSaveDefinition(input, header, record, saved);
  FreeScreenFields(layout, 0);
  if (error != 0 || !saved) {
    return Fail(problem, r.title + ": " + std::string(build == DefinitionBuild::Form ? kFormHeaderFile : kReportHeaderFile) +
                             " cannot be written");
  }
  return true;
}

bool AddReports(const std::vector<SourceReport>& reports, const std::string& folder, std::string& problem) {
  definition_source::StagingFolder staging;
  bool ok = definition_source::OpenStagingFolder(
      "reportdefs", folder,
      {"QV86.LAY", "QV86FLD.LAY", "QV86.RPT", "QV86FLD.RPT", "QV86.FRM", "QV86FLD.FRM", "QV-MASK.TBL", "QV-DIR.3"},
      staging, problem);
  for (const SourceReport& r : reports) {
    if (!ok) break;
    int record = -1;
    ok = WriteReport(r, problem, record);
    // Runs after WriteReport because it needs the record number. A report without a list is saved,
    // but no directory entry changes.
    if (ok && !r.list.empty()) ok = SetListReport(staging.Staging / "QV-DIR.3", r.list, BuildOf(r), record, problem);
  }
  // Also reached after a failure, with ok telling which case it is. The layout and mask files
  // appear in the opening list only.
  return definition_source::CloseStagingFolder(
      staging, {"QV86.RPT", "QV86FLD.RPT", "QV86.FRM", "QV86FLD.FRM", "QV-DIR.3"}, ok, problem);
}

}  // namespace

int main(int argc, char** argv) {
  return definition_source::RunDefinitionTool(
      argc, argv, "reportdefs", [](const std::string& source, const std::string& folder, std::string& problem) {
        std::vector<SourceReport> reports;
        // A source that does not parse ends here, so AddReports runs only when ReadSource has
        // accepted the whole source.
        return ReadSource(source, reports, problem) && AddReports(reports, folder, problem);
      });
}
