// orv-labeldefs SOURCE FOLDER: adds the label formats of a readable source
// (data/labels/labels.txt) to QV86.LAB / QV86FLD.LAB of FOLDER, placing each
// item on the label grid as the label editor does and saving the grid with
// the label format routines. A format whose title is already in the file is
// written over in its own record.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/definitionsource.h"
#include "common/listdata/layout.h"
#include "common/output/labeldef.h"
#include "common/screen/config.h"
#include "common/screen/errorhandler.h"
#include "common/screen/strings.h"
#include "platform/dos.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

using definition_source::Fail;
using definition_source::FieldNumberOf;
using definition_source::SettingResult;
using definition_source::SourceItem;

// Parses the whole source into SourceFormat records first and then stores them one by one, so a
// fault in the text is reported before a folder is touched. AddFormats maps drive C: to a staging
// folder before the first WriteFormat, so that the label routines work on the copies there.
// WriteFormat loads the layout, fills a LabelEditState, places the items on its grid in source
// order and stores the result. The first format that fails ends the run before any output file is
// replaced.
struct SourceFormat {
  std::string title;
  int layout = 0;
  int slot = 0;
  int width = 35;
  int lines = 5;
  int across = 1;
  int gap = 0;
  int indentation = 0;
  int margin = 1;
  int pitch = 10;
  int spacing = 6;
  int sequence = 1;
  std::vector<SourceItem> items;
};

// Keys must match exactly. width and lines are not in the table because the one size setting fills
// both.
constexpr definition_source::NumberSetting<SourceFormat> kNumberSettings[] = {
    {"layout", &SourceFormat::layout},
    {"slot", &SourceFormat::slot},
    {"across", &SourceFormat::across},
    {"gap", &SourceFormat::gap},
    {"indentation", &SourceFormat::indentation},
    {"margin", &SourceFormat::margin},
    {"pitch", &SourceFormat::pitch},
    {"spacing", &SourceFormat::spacing},
    {"sequence", &SourceFormat::sequence},
};

// Numbers of a label format have at most 5 digits.
constexpr std::size_t kMostDigits = 5;
bool ParseInt(const std::string& text, int& value) { return definition_source::ParseInt(text, value, kMostDigits); }

bool ReadSource(const std::string& path, std::vector<SourceFormat>& formats, std::string& problem) {
  // A label has no totals: "total" is an unknown setting here.
  const definition_source::SourceRules rules{kLabelTitleLength, kMostDigits, false};
  const auto setting = [](SourceFormat& f, const std::string& key, const std::string& value) {
    if (key == "size") {
      const std::size_t x = value.find('x');
      const bool ok =
          x != std::string::npos && ParseInt(value.substr(0, x), f.width) && ParseInt(value.substr(x + 1), f.lines);
      return ok ? SettingResult::Ok : SettingResult::BadValue;
    }
    return definition_source::SetNumber(kNumberSettings, key, value, kMostDigits, f);
  };
  return definition_source::ReadDefinitions(path, rules, setting, formats, problem);
}

// zeros and zip are reset first, so options of an earlier item cannot carry over; kind stays as it
// was for an unknown name. Variants share a kind and differ in an option: sequence-zeros is
// kPlaceSequence with zeros set.
bool SpecialKind(const std::string& name, int& kind, ZipPlus4Options& zip, bool& zeros) {
  zeros = false;
  zip = {};
  if (name == "record-number") kind = kPlaceRecordNumber;
  else if (name == "file-name") kind = kPlaceFileName;
  else if (name == "sequence") kind = kPlaceSequence;
  else if (name == "sequence-zeros") { kind = kPlaceSequence; zeros = true; }
  else if (name == "zip4") kind = kPlaceZipPlus4;
  else if (name == "zip4-check") { kind = kPlaceZipPlus4; zip.check_digit = true; }
  else if (name == "zip4-nohyphen") { kind = kPlaceZipPlus4; zip.hyphen = false; }
  else if (name == "prism") kind = kPlacePrism;
  else if (name == "zone") kind = kPlaceZone;
  else if (name == "address-block-barcode") kind = kPlaceAddressBlockBarcode;
  else return false;
  return true;
}

// The title's record in the open header file, -1 when it is not there.
int RecordOfTitle(const std::string& title) {
  const int count = LabelFormatCount();
  for (int n = 0; n < count; ++n) {
    DefinitionHeader header;
    const bool loaded = LoadLabelFormat(header, n);
    const bool same = ReadLabelFormat(header).Title == title;
    FreeScreenFields(header, 0);
    if (loaded && same) return n;
  }
  return -1;
}

// The layout's fields stay loaded until after the store, since captions are looked up in them and
// StoreLabelFormat takes the layout too. Every return in between has to call FreeScreenFields
// first; a failed load has already done so itself.
bool WriteFormat(const SourceFormat& f, std::string& problem) {
  DefinitionHeader layout;
  if (!definition_source::LoadSourceLayout(layout, f.layout, f.title, problem)) return false;
  LabelEditState state;
  LabelFormat& format = state.format;
  format.Title = f.title;
  format.PrinterNumber = static_cast<std::uint8_t>(f.slot);
  format.LabelsAcross = static_cast<std::int16_t>(f.across);
  format.LayoutNumber = static_cast<std::int16_t>(f.layout);
  format.LabelGap = static_cast<std::uint8_t>(f.gap);
  format.Indentation = static_cast<std::uint8_t>(f.indentation);
  format.LabelMargin = static_cast<std::uint8_t>(f.margin);
  format.CharsPerInch = static_cast<std::uint8_t>(f.pitch);
  format.LinesPerInch = static_cast<std::uint8_t>(f.spacing);
  // The piece settings a new format starts with: marks and counts on the
  // first piece of a pack, no stacker control, no sack break labels.
  format.PackCountPiece = 1;
  format.SackCountPiece = 1;
  format.SackPackNumberPiece = 1;
  format.StackHeight = "  0";
  format.PieceMarkPiece = 1;
  format.EdgeCodeAfter = '0';
  format.EndorsePiece = 1;
  format.DummyLabels = 'N';
  // The bounds check and the placing below work on state.grid, so both geometry calls come before
  // the first item.
  SetLabelGeometry(format, f.width, f.lines);
  SetGridGeometry(state);
  state.start_count = StartCountText(std::to_string(f.sequence));
  for (const SourceItem& item : f.items) {
    const std::string where = f.title + " (line " + std::to_string(item.line) + "): ";
    // Cells count from 1. ParseItem lets a 0 through, so the lower bounds are needed here; only
    // the item's first cell is tested.
    if (item.row < 1 || item.row > state.grid.lines || item.column < 1 || item.column > state.grid.width) {
      FreeScreenFields(layout, 0);
      return Fail(problem, where + "outside the label");
    }
    const GridPosition at{item.column, item.row};
    switch (item.kind) {
      case SourceItem::Kind::Field:
      case SourceItem::Kind::Total: {  // the source reader takes no totals for a label
        // The caption becomes a ring position in the layout, counted from 1, which leaves 0 to
        // mean no such field.
        const int n = FieldNumberOf(layout, item.value);
        if (n == 0) {
          FreeScreenFields(layout, 0);
          return Fail(problem, where + "layout " + std::to_string(f.layout) + " has no field " + item.value);
        }
        LockFieldIntoGrid(state, n, item.width, at);
        break;
      }
      case SourceItem::Kind::Text:
        // Typed a cell at a time so that each character is checked: "To:" at column 10 takes
        // columns 10, 11 and 12, and the first refused cell fails the format.
        for (std::size_t k = 0; k < item.value.size(); ++k) {
          const GridPosition cell{item.column + static_cast<int>(k), item.row};
          if (TypeConstantCharacter(state, cell, static_cast<std::uint8_t>(item.value[k])) != GridEdit::Done) {
            FreeScreenFields(layout, 0);
            return Fail(problem, where + "the text overlaps another item or leaves the label");
          }
        }
        break;
      case SourceItem::Kind::Special: {
        int kind = 0;
        ZipPlus4Options zip;
        bool zeros = false;
        if (!SpecialKind(item.value, kind, zip, zeros)) {
          FreeScreenFields(layout, 0);
          return Fail(problem, where + "unknown special " + item.value);
        }
        LockSpecialIntoGrid(state, SpecialItemText(state, kind, zip, zeros), at);
        if (kind == kPlaceAddressBlockBarcode) {
          format.BarcodeType = 'W';
          format.BarcodeWithDeliveryPoint = 'Y';
        }
        break;
      }
    }
  }
  // Looked up just before each format is stored, so the search also covers formats stored earlier
  // in the run. With -1 the format goes in as a new one.
  int record = RecordOfTitle(f.title);
  DefinitionHeader header;
  bool new_format = true;
  if (record >= 0) {
    // Over the format of that title, reusing its chain of item records.
    if (LoadLabelFormat(header, record)) new_format = false;
    FreeScreenFields(header, 0);
  }
  const int error = StoreLabelFormat(state, header, layout, record, new_format);
  FreeScreenFields(layout, 0);
  if (error != 0 || !state.saved) return Fail(problem, f.title + ": QV86.LAB cannot be written");
  return true;
}

bool AddFormats(const std::vector<SourceFormat>& formats, const std::string& folder, std::string& problem) {
  definition_source::StagingFolder staging;
  // The layouts and the mask table are copied too because drive C: is the staging folder from here
  // on; they are only read, so the closing call names just the two .LAB files.
  bool ok = definition_source::OpenStagingFolder(
      "labeldefs", folder, {"QV86.LAY", "QV86FLD.LAY", "QV86.LAB", "QV86FLD.LAB", "QV-MASK.TBL"}, staging, problem);
  // After a fault the loop ends, but CloseStagingFolder still runs to remove the folders. With ok
  // false it renames nothing: if the third of five formats fails, the first two do not reach the
  // output folder either.
  for (const SourceFormat& f : formats) {
    if (!ok) break;
    ok = WriteFormat(f, problem);
  }
  // Both files are complete: each goes over its old copy by a rename.
  return definition_source::CloseStagingFolder(staging, {"QV86.LAB", "QV86FLD.LAB"}, ok, problem);
}

}  // namespace

int main(int argc, char** argv) {
  return definition_source::RunDefinitionTool(
      argc, argv, "labeldefs", [](const std::string& source, const std::string& folder, std::string& problem) {
        std::vector<SourceFormat> formats;
        // The && keeps AddFormats from running on a half-read list. A source without any title is
        // no fault: the list is empty and no format is written.
        return ReadSource(source, formats, problem) && AddFormats(formats, folder, problem);
      });
}
