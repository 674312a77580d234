// The copy of one definition to a floppy and back: FMT.<ext> and
// FMTFLD.<ext> on the floppy hold it as record 0 of a definition pair; on
// the way in it is bound to the list's layout and its list fields are
// mapped onto that layout's fields.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/passwords.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/transferdisk.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "definitions/defprogram.h"
#include "platform/dos.h"

namespace definitions {

namespace {

// Copies one definition between the local definition files and a floppy. Export loads the record,
// turns a plain report password into a digest and saves the result to fresh floppy files. Import
// loads record 0, ties its items to the current layout, asks for a name and saves it as a new
// local record. Both work on a DefinitionHeader in memory, whose fields must be freed on each way
// out once loading was tried.
constexpr std::string_view kSendPrompt = "Enter Floppy drive letter to receive data (ESC to abort):";
constexpr std::string_view kReceivePrompt = "Enter Floppy drive letter to import format from (ESC to abort):";
constexpr std::string_view kTransferring = "Transferring Format -- Please wait";
constexpr std::string_view kUnknownLabel = "???????";
constexpr int kFileErrorMessage = kMessage144;
constexpr int kNameClass = 1;

// Adds the colon but no dot, so the stem must end in its own: "QV86." works because the extension
// follows directly.
std::string FloppyFile(char drive, std::string_view stem, std::string_view kind) {
  return std::string(1, drive) + ":" + std::string(stem) + std::string(kind);
}

std::string LocalFile(std::string_view stem, std::string_view kind) { return std::string(stem) + std::string(kind); }

// The drive of the question, or 0 when the operator cancelled.
char AskDrive(std::string_view prompt, bool sending) {
  const char drive = AskDestinationDrive(prompt, sending);
  if (RunFlags.RunCancelled) {
    // The cancel is used up here, so a later step that tests RunCancelled does not take it for its
    // own.
    RunFlags.RunCancelled = false;
    return 0;
  }
  return drive;
}

// An item's signed cell code is split over two bytes, Color high and Background low. 0xFF and 0xFD
// make 0xFFFD, which is -3 and names layout field 3.
std::int16_t CellCodeOf(const DefinitionField& node) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(node.Color << 8 | node.Background));
}

void SetCellCode(DefinitionField& node, std::int16_t code) {
  const auto word = static_cast<std::uint16_t>(code);
  node.Color = static_cast<std::uint8_t>(word >> 8);
  node.Background = static_cast<std::uint8_t>(word & 0xFF);
}

// Layout field n of the list's layout, null when the layout has no input
// item of that number.
DefinitionField* LayoutField(int n) {
  // The count is checked before the lookup, since the number may come from a floppy made with a
  // longer layout.
  if (n < 1 || n > ScreenFieldCount(Screens.RecordScreen)) return nullptr;
  DefinitionField* field = ScreenFieldAt(Screens.RecordScreen, n);
  return field != nullptr && field->Kind == kInputItem ? field : nullptr;
}

// The text item before layout item n, trimmed; "???????" when the item
// before it is not a text.
std::string LayoutLabel(const DefinitionField& field) {
  // The items form a ring, so the first one's Prev leads round to the last, which is no label for
  // it.
  if (field.Prev == nullptr || &field == Screens.RecordScreen.FieldRing || field.Prev->Kind != kTextItem) {
    return std::string(kUnknownLabel);
  }
  std::string label = field.Prev->Text;
  TrimRight(label);
  return label;
}

// A total item names a list field only while its code is negative; others are left alone by the
// remapping.
bool IsListField(const DefinitionField& node) {
  return node.Kind == kInputItem || (node.Kind == kTotalItem && CellCodeOf(node) < 0);
}

}  // namespace

void DigestPasswordForTransfer(DefinitionHeader& definition) {
  if (!ReportBuild()) return;
  ReportLayout page = ReadReportLayout(definition);
  // The first password byte is its length, held to the room there is so that a damaged byte cannot
  // read past the field.
  const std::size_t length = std::min<std::size_t>(page.Password[0], kReportPasswordLength);
  if (length == 0) return;
  const std::string stored(reinterpret_cast<const char*>(page.Password.data() + 1), length);
  // A stored digest is kept, as digesting it again would no longer match the password. Import
  // relies on this for floppies that already carry one.
  if (IsPasswordDigest(stored)) return;
  const std::string digest = MakePasswordDigest(NormalizePassword(stored), kReportPasswordLength);
  // Clears the whole field first, so no characters of a longer plain password remain behind the
  // digest.
  page.Password.fill(0);
  page.Password[0] = static_cast<std::uint8_t>(digest.size());
  std::copy(digest.begin(), digest.end(), page.Password.begin() + 1);
  WriteReportLayout(page, definition);
}

// Keeps the item's field number but takes type, offset and mask from the current layout, where
// that number may stand for a different field.
void RemapImportedField(DefinitionField& node) {
  const int n = std::abs(static_cast<int>(CellCodeOf(node)));
  const DefinitionField* field = LayoutField(n);
  if (field == nullptr) return;
  node.FieldType = field->FieldType;
  node.RecordOffset = field->RecordOffset;
  SetCellCode(node, static_cast<std::int16_t>(-n));
  // A total of the report's total area keeps its own width, format and
  // kind; it only has to add up the right field.
  if (node.Kind == kTotalItem) return;
  // The item may shrink to the layout field but does not grow. This comes before the mask literals
  // are counted, as that count depends on the length.
  node.Length = std::min(node.Length, field->Length);
  node.Mask = field->Mask;
  node.KindFields[1] = field->KindFields[1];  // TotalFormat
  const int picture = MaskLiteralCount(field->Mask, node.Length);
  node.KindFields[2] = static_cast<std::uint8_t>(picture);  // PictureWidth
  // The item keeps within its old text width. Text of 12, length 8 and 2 literals give 10, so the
  // label "City" becomes "City______".
  const int width = std::min<int>(static_cast<int>(node.Text.size()), picture + node.Length);
  std::string text = LayoutLabel(*field);
  text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(0, width))));
  node.Text = PadRight(text, width, '_').substr(0, kFieldTextLength);
}

void RemapImportedFields(DefinitionHeader& definition) {
  // Items naming a field the layout does not have cannot print: they are
  // left out of the imported definition.
  std::vector<DefinitionField*> orphans;
  DefinitionField* node = definition.FieldRing;
  // The walk ends on coming back to the first item; the guard stops it if damaged links never lead
  // there.
  for (int guard = 0; node != nullptr && guard < 100000; ++guard) {
    if (IsListField(*node)) {
      if (LayoutField(std::abs(static_cast<int>(CellCodeOf(*node)))) == nullptr) {
        orphans.push_back(node);
      } else {
        RemapImportedField(*node);
      }
    }
    node = node->Next;
    if (node == definition.FieldRing) break;
  }
  // Removal waits until the walk is over, because taking out an item during it would break the
  // Next link being followed.
  for (DefinitionField* orphan : orphans) RemoveScreenField(definition, orphan);
}

void ExportDefinitionToFloppy(std::string_view kind, int record) {
  const char drive = AskDrive(kSendPrompt, true);
  if (drive == 0) return;
  ShowStatusLine(kTransferring);
  const std::string header_file = FloppyFile(drive, kFloppyHeaderStem, kind);
  const std::string field_file = FloppyFile(drive, kFloppyFieldStem, kind);
  (void)DeleteDosFile(header_file);
  (void)DeleteDosFile(field_file);
  if (!DosFileExists(LocalFile("QV86.", kind))) return;
  DefinitionHeader definition;
  if (LoadScreen(definition, -record, LocalFile("QV86.", kind), LocalFile("QV86FLD.", kind)) !=
      LoadScreenStatus::Loaded) {
    FreeScreenFields(definition, 0);
    (void)ShowMessage(kFileErrorMessage, LocalFile("QV86.", kind));
    return;
  }
  // The copy gets its own field records in the floppy's file, so the local file's first record
  // number must not go along.
  definition.FirstField = -1;
  DigestPasswordForTransfer(definition);
  int written = -1;
  if (SaveScreen(definition, written, header_file, field_file) != kDosOk) {
    (void)ShowMessage(kFileErrorMessage, header_file);
  }
  FreeScreenFields(definition, 0);
}

bool ImportDefinitionFromFloppy(std::string_view kind, int& added) {
  for (;;) {
    const char drive = AskDrive(kReceivePrompt, false);
    if (drive == 0) return false;
    ShowStatusLine(kTransferring);
    const std::string header_file = FloppyFile(drive, kFloppyHeaderStem, kind);
    const std::string field_file = FloppyFile(drive, kFloppyFieldStem, kind);
    if (!DosFileExists(header_file)) {
      (void)ShowMessage(kTransferDiskMessage, std::string(kind) + " Definition Disk");
      // F10 on the message gives up; another key asks for the drive again, so the disk can be
      // changed.
      if (Messages.MessageAnsweredF10) return false;
      continue;
    }
    DefinitionHeader definition;
    // A definition that loads but has no items is treated as damaged too.
    if (LoadScreen(definition, 0, header_file, field_file) != LoadScreenStatus::Loaded ||
        definition.FieldRing == nullptr) {
      FreeScreenFields(definition, 0);
      (void)ShowMessage(kFileErrorMessage, header_file + " Is Damaged");
      return false;
    }
    RemapImportedFields(definition);
    ReportLayout page = ReadReportLayout(definition);
    std::string name;
    for (;;) {
      std::uint8_t end_key = 0;
      name = PromptLine("LAYOUT NAME", "Enter Name For " + std::string(kind) + " (F10=Cancel)", page.Title,
                        static_cast<int>(kReportTitleLength), kNameClass, end_key);
      if (end_key == kKeyF10) {
        FreeScreenFields(definition, 0);
        return false;
      }
      TrimRight(name);
      // A name of blanks alone is asked for again, with the floppy's title offered as before.
      if (!name.empty()) break;
    }
    page.Title = name;
    WriteReportLayout(page, definition);
    // Must follow WriteReportLayout: it reads the page back from the definition, and writing page
    // later would restore the undigested password.
    DigestPasswordForTransfer(definition);
    definition.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
    definition.FirstField = -1;
    int record = -1;
    const int status = SaveScreen(definition, record, HeaderFileName(), FieldFileName());
    // Freed before the status is looked at, so success and failure both release the fields.
    FreeScreenFields(definition, 0);
    if (status != kDosOk) {
      (void)ShowMessage(kFileErrorMessage, std::string(HeaderFileName()));
      return false;
    }
    // The caller's added is set on success alone and keeps its value on the failing paths.
    added = record;
    return true;
  }
}

}  // namespace definitions
