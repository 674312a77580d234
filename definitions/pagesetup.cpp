// The page set-up of a definition (output device, spacing, pitch, page
// length, width, margins, password) on a screen with a small drawing of a
// page, the defaults the output device gives, and the painting of a saved
// definition into the editor's cells.
#include <algorithm>
#include <span>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/passwords.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "definitions/editor.h"

namespace definitions {

namespace {

constexpr int kReportSetupScreen = 40;
constexpr int kFormSetupScreen = 41;
constexpr int kSetupKeyBar = kBar30;
constexpr int kBadValueMessage = kMessage19;
constexpr int kLeaveMessage = kMessage17;
constexpr std::string_view kNotUsed = "NOT USED";
constexpr std::string_view kPasswordShown = "********";
constexpr int kMaxWidth = kMaxReportWidth;
// Width and page length forced on devices that print expanded four-line labels.
constexpr int kFourLineWidth = 42;
constexpr int kFourLinePageLines = 8;
// Last column that left margin and width together may reach on other devices: a width of 132
// leaves room for a margin of up to 98.
constexpr int kMostPageColumns = 230;

// What a field of the set-up screen edits.
enum class PageValue { Device, Spacing, Pitch, Length, Width, Margin, BlankLines, TopMargin, BottomMargin, Password };

// Ties a field of the screen to the page value it edits. The set-up loop moves by position in
// these tables, not by screen number, so the order of the entries is the order in which the user
// passes through the fields.
struct SetupField {
  int number;   // screen field (every item counted from 1)
  PageValue value;
};

constexpr SetupField kReportFields[] = {
    {2, PageValue::Device},      {4, PageValue::Spacing},     {6, PageValue::Pitch},
    {8, PageValue::Length},      {10, PageValue::Width},      {12, PageValue::Margin},
    {14, PageValue::BlankLines}, {16, PageValue::TopMargin},  {18, PageValue::BottomMargin},
    {20, PageValue::Password},
};
// Forms have no bottom margin and no password, and the top margin comes before the blank lines
// here. Width and margin sit at positions 4 and 5 in both tables.
constexpr SetupField kFormFields[] = {
    {2, PageValue::Device},     {4, PageValue::Spacing}, {6, PageValue::Pitch},      {8, PageValue::Length},
    {10, PageValue::Width},     {12, PageValue::Margin}, {14, PageValue::TopMargin}, {16, PageValue::BlankLines},
};

std::span<const SetupField> SetupFields() {
  if (IsReportBuild()) return kReportFields;
  return kFormFields;
}

// Shared by the drawing, the values and the field loop. EditDefinitionPageSetup opens it, closes
// it and frees its fields, so the helpers here count on being called between those steps.
DefinitionHeader SetupScreen;

// Looks at the loaded device as well as the number in the page, so LoadOutputDevice must have run
// for that number first. For a form the answer cuts the length to 8 lines.
[[nodiscard]] bool LimitedDevice() {
  return Editor.Page.PrinterNumber == 6 || Editor.Page.PrinterNumber == 7 ||
         PrinterTable.CurrentDevice.ExpandedFourLineLabels != 0;
}
[[nodiscard]] int MaxWidth() {
  return PrinterTable.CurrentDevice.ExpandedFourLineLabels != 0 ? kFourLineWidth : kMaxWidth;
}
// Limit for width plus left margin. On a four-line label device it equals the widest width, so a
// full width of 42 leaves no margin at all.
[[nodiscard]] int MaxLineEnd() {
  return PrinterTable.CurrentDevice.ExpandedFourLineLabels != 0 ? kFourLineWidth : kMostPageColumns;
}
// Highest output device number accepted; it also decides whether the device of the directory
// header can be taken over for a new definition.
[[nodiscard]] int MostOutputChoice() { return IsReportBuild() ? 6 : 10; }

std::string ValueText(PageValue value) {
  const ReportLayout& p = Editor.Page;
  switch (value) {
    case PageValue::Device: return std::to_string(p.PrinterNumber);
    case PageValue::Spacing: return std::to_string(p.LinesPerInch);
    case PageValue::Pitch: return std::to_string(p.CharsPerInch);
    // The same screen value stands for two members: the page length of a report, but the body
    // depth of a form. TakeFieldValue makes the same split when it stores the value.
    case PageValue::Length: return std::to_string(IsReportBuild() ? p.PageLines : p.BodyDepth);
    case PageValue::Width: return std::to_string(p.Width);
    case PageValue::Margin: return std::to_string(p.LeftMargin);
    case PageValue::BlankLines: return std::to_string(p.BlankLinesAfter);
    case PageValue::TopMargin: return std::to_string(p.TopMarginLines);
    case PageValue::BottomMargin: return std::to_string(p.BottomMarginLines);
    // The first byte is the length of the stored digest, so 0 means no password. The mask has a
    // fixed text, which TakeFieldValue recognises as "unchanged" when it comes back from the
    // field.
    case PageValue::Password: return p.Password[0] == 0 ? std::string(kNotUsed) : std::string(kPasswordShown);
  }
  return {};
}

// --- the drawing of a page ---------------------------------------------------------------
constexpr int kPageInner = 34;

// The seven blanks put the left edge under the corners drawn in rows 3 and 14. Text is centred in
// 34 columns to keep the right edge straight.
std::string Boxed(std::string_view inside) {
  return std::string("       \xB3") + CenterString(inside, kPageInner, ' ') + "\xB3";
}

struct DiagramLine {
  int row;
  std::string text;
};

std::vector<DiagramLine> PageDiagram() {
  const bool report = IsReportBuild();
  return {
      {1, "                Left Margin"},
      {2, "       \x1B\xC4\xC4\xC4\xC4\xC4\xC4\x1A"},
      {3, std::string("       \xDA") + std::string(kPageInner, '\xC4') + "\xBF"},
      {4, Boxed("Top Margin")},
      {5, Boxed(report ? "---------- Report Width ----------" : "----------- Form Width -----------")},
      {6, std::string("     \x18 \xB3") + PadRight("  Sample Heading Line", kPageInner, ' ') + "\xB3"},
      {7, Boxed("")},
      {8, std::string("Page   \xB3") + PadRight("  xxxxxxxxxxxx  xxxxxxxx  xxxxx", kPageInner, ' ') + "\xB3"},
      {9, std::string(report ? "Length \xB3" : "Length \xB3") + PadRight("  xxxxxxxxxxxx  xxxxxxxx  xxxxx", kPageInner, ' ') + "\xB3"},
      {10, Boxed("")},
      {11, std::string("     \x19 \xB3") + PadRight("  xxxxxxxxxxxx  xxxxxxxx  xxxxx", kPageInner, ' ') + "\xB3"},
      {12, Boxed(report ? "Blank Lines After Record" : "Blank Lines After Form")},
      {13, Boxed(report ? "Bottom Margin" : "")},
      {14, std::string("       \xC0") + std::string(kPageInner, '\xC4') + "\xD9"},
  };
}

// The part of the drawing of a value (0 rows for none).
std::vector<int> DiagramRows(PageValue value) {
  switch (value) {
    case PageValue::Length: return {8, 9};
    case PageValue::Width: return {5};
    case PageValue::Margin: return {1, 2};
    case PageValue::BlankLines: return {12};
    case PageValue::TopMargin: return {4};
    default: return {};
  }
}

// Draws the whole page again on each call, which also takes the highlight off the part that
// belonged to the previous field. Row 1 lands on the top row of the window.
void DrawPageDiagram(PageValue highlighted) {
  const std::vector<int> rows = DiagramRows(highlighted);
  for (const DiagramLine& line : PageDiagram()) {
    const bool on = std::find(rows.begin(), rows.end(), line.row) != rows.end();
    WriteOnPage(SetupScreen.Left + 1, SetupScreen.Top - 1 + line.row, on ? 14 : SetupScreen.TextColor,
                on ? 4 : SetupScreen.TextBackground, line.text);
  }
}

DefinitionField* SetupFieldNode(int number) { return ScreenFieldAt(SetupScreen, number); }

// Changes the field texts in memory, not the screen; ShowPageSetupValues has to follow to make
// them visible.
void PutPageSetupValues() {
  for (const SetupField& f : SetupFields()) {
    if (DefinitionField* node = SetupFieldNode(f.number)) node->Text = ValueText(f.value);
  }
}

// A value of the set-up screen checked; a good one goes into the page.
// Returns 0 or the message to show.
int TakeFieldValue(PageValue value, std::string text) {
  Trim(text);
  ReportLayout& p = Editor.Page;
  const long n = StrToLong(text);
  const bool number = !text.empty() && AllDigits(text);
  // Empty text passes this test and is then judged by the number StrToLong gave for it, so the
  // range checks below still decide. A password may hold any characters.
  if (value != PageValue::Password && !number && !text.empty()) return kBadValueMessage;
  switch (value) {
    case PageValue::Device: {
      if (n < 0 || n > MostOutputChoice()) return kBadValueMessage;
      // The defaults are loaded for a real change of device, not when the same number is entered
      // again, since they would overwrite the width and page length the user chose. The number is
      // stored first because LoadPageDefaults reads it from the page.
      if (n != p.PrinterNumber) {
        p.PrinterNumber = static_cast<std::uint8_t>(n);
        LoadPageDefaults(false);
      }
      return 0;
    }
    case PageValue::Spacing:
      // 0 is accepted beside the real spacings, and likewise beside the pitches below.
      if (!CheckSetChoice(static_cast<int>(n), {0, 1, 6, 8})) return kBadValueMessage;
      p.LinesPerInch = static_cast<std::uint8_t>(n);
      return 0;
    case PageValue::Pitch:
      if (!CheckSetChoice(static_cast<int>(n), {0, 10, 12, 16})) return kBadValueMessage;
      p.CharsPerInch = static_cast<std::uint8_t>(n);
      return 0;
    case PageValue::Length: {
      // Brought into 0 to 255 before the range tests, so the later cast to one byte for a form
      // cannot wrap: without it 258 would be cut to 2.
      const long lines = std::clamp(n, 0L, 255L);
      if (IsReportBuild()) {
        if (lines < 20 || lines > Editor.PageLengthRange) return kBadValueMessage;
        p.PageLines = static_cast<std::int16_t>(lines);
      } else {
        const int most = LimitedDevice() ? 8 : kMaxFormLength;
        if (lines < 2 || lines > most) return kBadValueMessage;
        p.BodyDepth = static_cast<std::uint8_t>(lines);
        // The editor keeps its own copy of the form length, which has to follow the page.
        Editor.FormLength = static_cast<int>(lines);
      }
      return 0;
    }
    case PageValue::Width:
      // Checks the width alone and not together with the margin, so a wider value can make a
      // margin stored earlier too large. CheckWidthAndMargin catches that at the end.
      if (n < 20 || n > MaxWidth()) return kBadValueMessage;
      p.Width = static_cast<std::int16_t>(n);
      return 0;
    case PageValue::Margin:
      // Example: with width 132 a margin of 98 passes, as 132 + 98 is 230, while 99 is refused on
      // a device without four-line labels.
      if (n < 0 || n > 255 || p.Width + n > MaxLineEnd()) return kBadValueMessage;
      p.LeftMargin = static_cast<std::uint8_t>(n);
      return 0;
    case PageValue::BlankLines:
      if (n < 0 || n > 255) return kBadValueMessage;
      p.BlankLinesAfter = static_cast<std::uint8_t>(n);
      return 0;
    case PageValue::TopMargin:
      if (n < 0 || n > 255) return kBadValueMessage;
      p.TopMarginLines = static_cast<std::uint8_t>(n);
      return 0;
    case PageValue::BottomMargin:
      if (n < 0 || n > 255) return kBadValueMessage;
      p.BottomMarginLines = static_cast<std::int16_t>(n);
      return 0;
    case PageValue::Password: {
      // The upper-case copy serves just the comparison with NOT USED; the digest is made from the
      // text as typed. NOT USED in any case, or empty text, removes the password, and the
      // untouched mask keeps the stored one.
      const std::string upper = UpperCase(text);
      if (upper == kNotUsed || text.empty()) {
        p.Password.fill(0);
      } else if (text != kPasswordShown) {
        // Kept as a digest that fits the 8 bytes, never in the clear.
        const std::string digest = MakePasswordDigest(text.substr(0, kReportPasswordLength), kReportPasswordLength);
        // Cleared first so that no bytes of an earlier digest stay behind a shorter one. The
        // digest then starts at byte 1, after its length.
        p.Password.fill(0);
        p.Password[0] = static_cast<std::uint8_t>(std::min(digest.size(), kReportPasswordLength));
        std::copy_n(digest.begin(), p.Password[0], p.Password.begin() + 1);
      }
      return 0;
    }
  }
  return 0;
}

// The width and margin checks that end the set-up; the field to go back
// to when they fail (-1 when they pass).
int CheckWidthAndMargin() {
  // Puts the stored values through TakeFieldValue again, which checks them against the present
  // device and writes back the same numbers when they pass. Example: width 100 with margin 130
  // ends at 230 and passes; if the width is then raised to 132, the end is 262 and position 5, the
  // margin, is returned.
  const auto fields = SetupFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].value != PageValue::Width && fields[i].value != PageValue::Margin) continue;
    if (TakeFieldValue(fields[i].value, ValueText(fields[i].value)) != 0) return static_cast<int>(i);
  }
  return -1;
}

// Runs one field per pass until the user finishes or quits. A value has to be accepted before the
// key that ended the field is obeyed, so no movement key gets past a bad entry.
void RunPageSetupFields() {
  const auto fields = SetupFields();
  const bool fixed = PrinterTable.CurrentDevice.ExpandedFourLineLabels != 0;
  int i = 0;
  for (;;) {
    const SetupField& f = fields[static_cast<std::size_t>(i)];
    DefinitionField* node = SetupFieldNode(f.number);
    // Ends the set-up without setting Quit, so the caller goes on to the edit window.
    if (node == nullptr) return;
    const bool fixed_value = fixed && (f.value == PageValue::Width || f.value == PageValue::Length);
    DrawPageDiagram(f.value);
    if (f.value == PageValue::Device) ShowOutputChoices(!IsReportBuild());
    // Filled from the page on each pass. After a refused value or a cancelled F10 the loop comes
    // back here, and the typed text gives way to the last accepted value.
    node->Text = ValueText(f.value);
    std::uint8_t key = kKeyReturn;
    // A fixed width or length is shown but not edited; the key stays Return, so the loop moves
    // forward and the value is not checked.
    if (!fixed_value) key = EditField(*node, false);
    // The list of output devices is closed before a message or another field can appear.
    if (f.value == PageValue::Device) CloseOutputChoices();
    if (key == kKeyF10) {
      // Only the answer Y leaves; other answers return to the same field with the page unchanged.
      if (ShowMessage(kLeaveMessage, IsReportBuild() ? "This Report" : "This Form") == 'Y') {
        Editor.Quit = true;
        return;
      }
      continue;
    }
    if (!fixed_value) {
      const int message = TakeFieldValue(f.value, node->Text);
      if (message != 0) {
        ShowMessage(message);
        continue;
      }
    }
    // All values are refreshed, not just the edited one, because a new device can change the width
    // and length too.
    PutPageSetupValues();
    ShowPageSetupValues(Editor.Page);
    const int last = static_cast<int>(fields.size()) - 1;
    switch (key) {
      // F2 finishes from any field, but only if width and margin fit together; otherwise the loop
      // goes on at the field that failed.
      case kKeyF2: {
        const int bad = CheckWidthAndMargin();
        if (bad < 0) return;
        ShowMessage(kBadValueMessage);
        i = bad;
        break;
      }
      case kKeyHome: i = 0; break;
      case kKeyEnd: i = last; break;
      case kKeyUp: i = std::max(0, i - 1); break;
      // Return and other keys without a case step forward. On the last field they finish the
      // set-up with the same check as F2.
      default:
        if (i == last) {
          const int bad = CheckWidthAndMargin();
          if (bad < 0) return;
          ShowMessage(kBadValueMessage);
          i = bad;
        } else {
          ++i;
        }
        break;
    }
  }
}

}  // namespace

bool CheckSetChoice(int value, std::initializer_list<int> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Works from general to special: fixed defaults, then the four-line label size, then the device's
// own values if asked for, then the limits. With false, the margins, spacing and pitch in the page
// stay as they are.
void LoadPageDefaults(bool take_device_values) {
  ReportLayout& p = Editor.Page;
  // Must come first, since LimitedDevice and MaxWidth below judge the device that is loaded.
  LoadOutputDevice(p.PrinterNumber);
  p.Width = 132;
  p.PageLines = 66;
  Editor.PageLengthRange = LimitedDevice() ? 8 : 120;
  if (PrinterTable.CurrentDevice.ExpandedFourLineLabels != 0) {
    p.Width = kFourLineWidth;
    p.PageLines = kFourLinePageLines;
  }
  if (take_device_values) {
    if (!LimitedDevice()) p.PageLines = PrinterTable.CurrentDevice.PageLength;
    // A four-line label device keeps the width of 42 set above, whatever page width its table
    // entry holds.
    if (PrinterTable.CurrentDevice.ExpandedFourLineLabels == 0) p.Width = PrinterTable.CurrentDevice.PageWidth;
    p.TopMarginLines = PrinterTable.CurrentDevice.TopMargin;
    p.BottomMarginLines = PrinterTable.CurrentDevice.BottomMargin;
    p.LinesPerInch = 6;
    p.CharsPerInch = 10;
    p.LeftMargin = 0;
  }
  // The table entry of a device may hold a width outside the range the set-up accepts. A page
  // width of 10 becomes 20, and one that is too large becomes MaxWidth.
  p.Width = static_cast<std::int16_t>(std::clamp<int>(p.Width, 20, MaxWidth()));
  // A form depth that still fits is kept across a change of device. A form of 30 lines moved to a
  // limited device is cut to 8.
  if (!IsReportBuild() && (p.BodyDepth < 2 || p.BodyDepth > (LimitedDevice() ? 8 : kMaxFormLength))) {
    p.BodyDepth = static_cast<std::uint8_t>(LimitedDevice() ? 8 : kReportLines);
  }
}

void ShowPageSetupValues(const ReportLayout& page) {
  (void)page;
  // Nothing to draw until the window has been opened and its fields loaded.
  if (SetupScreen.FieldRing == nullptr) return;
  WalkFieldRing(SetupScreen.FieldRing, [](DefinitionField* node) {
    if (node->Kind == kInputItem) DrawRecordField(*node);
    return false;
  });
  // Padded to 25 columns so that a short device name wipes out a longer one shown before it.
  const std::string name = PadRight(PrinterTable.CurrentDeviceName, 25, ' ');
  WriteOnPage(SetupScreen.Left + 45, SetupScreen.Bottom, 14, SetupScreen.TextBackground, name);
}

void EditDefinitionPageSetup() {
  const int screen = IsReportBuild() ? kReportSetupScreen : kFormSetupScreen;
  FreeScreenFields(SetupScreen, 0);
  (void)OpenScreenWindow(SetupScreen, screen);
  // Defaults are taken once, on the first visit for a definition without a record. Later visits
  // and saved definitions go to the other branch, which loads the device but leaves the page
  // values alone.
  if (Editor.Record < 0 && Editor.FirstVisit) {
    // A device number the build cannot use falls back to 0: device 8 is taken for a form but
    // becomes 0 for a report.
    Editor.Page.PrinterNumber = ListDirectory.DirHeader.OutputDevice <= MostOutputChoice() ? ListDirectory.DirHeader.OutputDevice : 0;
    // Set before the defaults are loaded, which lower it to 8 when the device is limited.
    Editor.Page.BodyDepth = kReportLines;
    LoadPageDefaults(true);
    Editor.FirstVisit = false;
  } else {
    LoadOutputDevice(Editor.Page.PrinterNumber);
    Editor.PageLengthRange = LimitedDevice() ? 8 : 120;
  }
  if (!IsReportBuild()) Editor.FormLength = std::clamp<int>(Editor.Page.BodyDepth, 2, kMaxFormLength);
  DrawPageDiagram(PageValue::Device);
  PutPageSetupValues();
  ShowPageSetupValues(Editor.Page);
  ShowFunctionKeyBar(kSetupKeyBar);
  RunPageSetupFields();
  // After a quit the edit window is left as it was; the set-up window is closed and its fields are
  // freed either way.
  if (!Editor.Quit) SetUpEditWindow();
  CloseWindow(SetupScreen);
  FreeScreenFields(SetupScreen, 0);
}

void SetUpEditWindow() {
  LoadOutputDevice(Editor.Page.PrinterNumber);
  Editor.GraphicsSet = PrinterTable.CurrentDevice.GraphicsCharacters != 0 ? 2 : 1;
  Editor.Width = std::clamp<int>(Editor.Page.Width, 1, kCellColumns);
  if (Editor.Record < 0) Editor.Page.Title.clear();
  if (!IsReportBuild()) Editor.FormLength = std::clamp<int>(Editor.Page.BodyDepth, 2, kMaxFormLength);
  // The text area starts at screen row 2, so a form of 8 lines ends at row 9. Longer forms and
  // reports stop at row 23 and have to scroll.
  const int bottom = IsReportBuild() ? 23 : std::min(23, Editor.FormLength + 1);
  // The same shift by one applies to columns: width 42 ends at column 43, and width 132 is cut at
  // column 79.
  SetEditWindow(2, 2, std::min(Editor.Width + 1, 79), bottom);
  // Offsets left from an earlier window could lie outside the new width or length.
  Editor.ScrollColumns = Editor.ScrollLines = 0;
}

// --- painting a saved definition ---------------------------------------------------------------

void ClearLayoutFieldFormats() {
  // Removes the widths and formats that an earlier painted definition left in the layout fields.
  // Look-up fields keep their KindFields.
  if (Screens.RecordScreen.FieldRing == nullptr) return;
  WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* node) {
    if (node->FieldType != FieldTypeCode(FieldType::LookUpField)) node->KindFields = {};
    return false;
  });
}

void PaintNode(const DefinitionField& node) {
  // Color and Background together form one signed 16-bit code. A negative code names a layout
  // field instead of a colour: 255 * 256 + 253 is 65533, which is -3 in 16 bits, so it stands for
  // field 3.
  auto code = static_cast<std::int16_t>(node.Color * 256 + node.Background);
  if (code == MakeColorAttribute(15, 2)) code = kBodyAttribute;  // the old special colour
  std::string text = node.Text;
  if (code < 0) {
    if (DefinitionField* field = ScreenFieldAt(Screens.RecordScreen, -code))
      field->KindFields[2] = ItemReportPictureWidth(node);
  } else if (node.Kind == kSpecialItem && text.starts_with("#")) {
    // The saved text gives way to the current next number, right-aligned in 9 places: 25 becomes
    // "#", seven blanks and 25. The editor's Sequence is set to match.
    text = "#" + PadLeft(Editor.Page.SequenceNext, 9, ' ');
    Editor.Sequence = Editor.Page.SequenceNext;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int column = node.Column + static_cast<int>(i);
    // Text past the edit width is cut off, which happens when the page is now narrower than the
    // saved item needs.
    if (column > Editor.Width) break;
    // Each cell carries the code, so a cell of a layout field still tells which field it belongs
    // to. A zero byte in the text becomes a blank.
    PutEditCell(column, node.Row, code, static_cast<std::uint8_t>(text[i] == 0 ? ' ' : text[i]));
  }
}

void PaintDefinitionFields(DefinitionHeader& definition) {
  // Cells and field formats are emptied before the walk, which fills both again; clearing later
  // would lose what it has just stored.
  ClearEditBuffers();
  ClearLayoutFieldFormats();
  if (definition.FieldRing != nullptr) {
    WalkFieldRing(definition.FieldRing, [](DefinitionField* node) {
      const auto code = static_cast<std::int16_t>(node->Color * 256 + node->Background);
      // A sum total is also the place where the total width and format of its layout field are
      // saved, so they are copied back to that field. This happens before the row test and so does
      // not depend on the item being on a visible line.
      if (node->Kind == kTotalItem && node->Mask == kTotalSumMask && code < 0) {
        DefinitionField* field = ScreenFieldAt(Screens.RecordScreen, -code);
        if (field != nullptr && field->FieldType != FieldTypeCode(FieldType::LookUpField)) {
          field->KindFields[0] = ItemTotalWidth(*node);
          field->KindFields[1] = ItemTotalFormat(*node);
        }
      }
      if (node->Row >= 1 && node->Row <= LastLine()) PaintNode(*node);
      return false;
    });
  }
  // One redraw after the walk. It also runs for a definition without fields, so that the cleared
  // cells replace the old picture.
  RedrawEditWindow();
}

}  // namespace definitions
