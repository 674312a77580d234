// The label's size and output device, the label window with its status
// row, the marker specials in the gap and the barcode type.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/output/inkjet.h"
#include "common/output/devicenames.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labeldef/lbdef.h"
#include "platform/dos.h"

namespace labeldef {

namespace {

// Value fields lie two numbers apart with captions between them. The loops and StepField go in
// steps of two, so the first and last value fields must stay an even distance apart.
constexpr int kFirstDeviceField = kSlotField;
constexpr int kLastDeviceField = kMarginField;

constexpr int kLongestLine = 230;
constexpr int kNarrowestLabel = 21;
constexpr int kVideojetLongestLine = 30;

// This is the live format, not a copy: a value accepted on the device screen is in the format at
// once, and giving up the screen does not roll it back here.
LabelFormat& F() { return Prog.Edit.format; }

[[nodiscard]] bool DeviceIs(std::string_view name) { return DeviceNameIs(PrinterTable.CurrentDeviceName, name); }
// For these slots the pitch field is a yes or no question, with Y kept as pitch 12 and N as pitch
// 10.
[[nodiscard]] bool DiskTypeSlot(int slot) { return slot == kSlotDiskFile || slot == kSlotJetstream || slot == kSlotJsiiDisk; }
// The answer belongs to the device loaded last, so LoadOutputDevice must have run for the format's
// slot before this or DeviceIs is asked.
[[nodiscard]] bool Expanded() { return PrinterTable.CurrentDevice.ExpandedFourLineLabels != 0; }

[[nodiscard]] int LongestLine() { return DeviceIs(kVideojetDevice) ? kVideojetLongestLine : kLongestLine; }

void SetWidth(int width) { SetLabelGeometry(F(), width, LabelLines(F())); }
void SetLines(int lines) { SetLabelGeometry(F(), LabelWidth(F()), lines); }

// W, the widest label the device and the other values allow.
[[nodiscard]] int LargestWidth() {
  // An expanded device has just two shapes, 4 lines by 21 columns or 8 lines by 42, so the line
  // count decides the width.
  if (Expanded()) return LabelLines(F()) == 4 ? 21 : 42;
  if (DeviceIs(kVideojetDevice)) return 30;
  const int across = std::max(1, static_cast<int>(F().LabelsAcross));
  // The gap is added because it counts in each label's width but is not needed after the last one.
  // With a gap of 4, no indentation and 4 across, (4 + 230) / 4 gives 58; one across would give
  // 234 and is held at 79.
  return std::min(79, (F().LabelGap + LongestLine() - F().Indentation) / across);
}
[[nodiscard]] int MostAcross() { return Expanded() ? 1 : 5; }

// --- the device screen's fields ------------------------------------------------------

DefinitionField* DeviceNode(int n) {
  // Null when the screen could not be loaded; the drawing routines then skip the field, and the
  // editor works on the format's values alone.
  return Prog.DeviceScreenLoaded ? ScreenFieldAt(Prog.DeviceScreen, n) : nullptr;
}

// The text has the form CheckDeviceField reads back, so an unedited field can be passed through
// the check and keep its value.
std::string FieldValueText(int n) {
  const LabelFormat& f = F();
  switch (n) {
    case kSlotField: return std::to_string(f.PrinterNumber);
    case kSpacingField: return std::to_string(f.LinesPerInch);
    case kPitchField:
      if (DiskTypeSlot(f.PrinterNumber)) return f.CharsPerInch == 12 ? "Y" : "N";
      return std::to_string(f.CharsPerInch);
    case kAcrossField: return std::to_string(f.LabelsAcross);
    case kIndentationField: return std::to_string(f.Indentation);
    case kWidthField: return std::to_string(LabelWidth(f));
    case kGapField: return std::to_string(f.LabelGap);
    case kLinesField: return std::to_string(LabelLines(f));
    case kMarginField: return std::to_string(f.LabelMargin);
    default: return {};
  }
}

// Field positions count from 1 inside the window, so 1 is taken off the sum with the window's
// edge.
int NodeScreenColumn(const DefinitionField& node) { return Prog.DeviceScreen.Left - 1 + node.Column; }
int NodeScreenRow(const DefinitionField& node) { return Prog.DeviceScreen.Top - 1 + node.Row; }

void DrawDeviceField(int n) {
  DefinitionField* node = DeviceNode(n);
  if (node == nullptr) return;
  // The text is rebuilt from the format, not from what was typed, so a redraw after a refused
  // entry shows the value in force.
  node->Text = FieldValueText(n);
  WriteStringAt(NodeScreenColumn(*node), NodeScreenRow(*node), 15, 1, PadRight(node->Text, node->Length, ' '));
}

// The 29 columns are the length of the longest caption, the fixed-length question; padding to it
// wipes that question when a shorter caption takes its place.
void DrawCaption(int n, std::string_view text) {
  DefinitionField* caption = DeviceNode(n);
  if (caption == nullptr) return;
  caption->Text = std::string(text);
  WriteStringAt(NodeScreenColumn(*caption), NodeScreenRow(*caption), Prog.DeviceScreen.TextColor,
                Prog.DeviceScreen.TextBackground, PadRight(caption->Text, 29, ' '));
}

void DrawCaptions() {
  // The disk-type devices ask "Force Fix Length File" in the pitch field
  // (Y is pitch 12): the question stands beside its answer, and the line
  // spacing keeps its caption.
  const bool disk = DiskTypeSlot(F().PrinterNumber);
  DrawCaption(kSpacingCaption, "LPI(6 or 8)");
  DrawCaption(kPitchCaption, disk ? "Force Fix Length File(Y or N)" : "Characters Per Inch");
  if (DefinitionField* slot = DeviceNode(kSlotField); slot != nullptr) {
    const int column = NodeScreenColumn(*slot) + slot->Length + 1;
    // The name is padded to the window's right edge so that nothing of a longer device name
    // remains.
    WriteStringAt(column, NodeScreenRow(*slot), 14, 1,
                  PadRight(PrinterTable.CurrentDeviceName, std::max(1, Prog.DeviceScreen.Right - column + 1), ' '));
  }
  if (DefinitionField* across = DeviceNode(kAcrossField); across != nullptr) {
    WriteStringAt(Prog.DeviceScreen.Left + 18, NodeScreenRow(*across), 14, 1, "(1-" + std::to_string(MostAcross()) + ")");
  }
  if (DefinitionField* width = DeviceNode(kWidthField); width != nullptr) {
    // The upper bound shown is at least 21, even where the other values leave less room, so the
    // range never reads backwards.
    WriteStringAt(Prog.DeviceScreen.Left + 18, NodeScreenRow(*width), 14, 1,
                  "(21-" + PadRight(std::to_string(std::max(21, LargestWidth())), 2, ' ') + ")");
  }
}

// The drawing of two labels beside the device screen; the part of the
// current field is highlighted.
void DrawTwoLabels(int current) {
  struct Caption {
    int field;
    int column;
    int row;
    std::string_view text;
  };
  constexpr int kLeft = 40;
  constexpr int kTop = 14;
  static constexpr std::array<Caption, 6> kCaptions = {{
      {kWidthField, kLeft + 4, kTop, "Label Width"},
      {kLinesField, kLeft + 1, kTop + 3, "Height"},
      {kMarginField, kLeft + 1, kTop + 7, "Margin"},
      {kGapField, kLeft + 15, kTop + 8, "Width Margin"},
      {kIndentationField, kLeft - 12, kTop + 3, "Indentation"},
      {kAcrossField, kLeft + 9, kTop + 3, "Label"},
  }};
  // Each box is 16 columns wide with two blanks between, so the second begins 18 columns to the
  // right of the first.
  const std::string box = "\xDA" + std::string(14, '\xC4') + "\xBF  \xDA" + std::string(14, '\xC4') + "\xBF";
  const std::string side = "\xB3" + std::string(14, ' ') + "\xB3  \xB3" + std::string(14, ' ') + "\xB3";
  const std::string bottom = "\xC0" + std::string(14, '\xC4') + "\xD9  \xC0" + std::string(14, '\xC4') + "\xD9";
  WriteStringAt(kLeft, kTop + 1, 7, 0, box);
  for (int r = 2; r <= 5; ++r) WriteStringAt(kLeft, kTop + r, 7, 0, side);
  WriteStringAt(kLeft, kTop + 6, 7, 0, bottom);
  for (const Caption& c : kCaptions) {
    const bool on = c.field == current;
    WriteStringAt(c.column, c.row, on ? 0 : 15, on ? 7 : 0, c.text);
  }
  // The second label's caption is outside the table and has to follow the same highlight by hand,
  // as the number across concerns both boxes.
  WriteStringAt(kLeft + 22, kTop + 3, current == kAcrossField ? 0 : 15, current == kAcrossField ? 7 : 0, "Label");
}

}  // namespace

// Checks the text of one field and, when it is good, stores it in the format. An empty result
// means accepted; otherwise the message to show comes back and nothing is shown here. The limits
// depend on the other fields, so a value that passed once can fail after one of those has changed.
DeviceValueCheck CheckDeviceField(int n, const std::string& text) {
  LabelFormat& f = F();
  const int value = TextToInt(text);
  const int width = LabelWidth(f);
  const int across = std::max(1, static_cast<int>(f.LabelsAcross));
  switch (n) {
    case kSpacingField: {
      // From the disk file slot upwards the line spacing is not asked; it passes without being
      // stored, so the confirming run is not stopped by it.
      if (DiskTypeSlot(f.PrinterNumber) || f.PrinterNumber >= kSlotDiskFile) return {};
      constexpr std::array<int, 6> kCodes = {0, 1, 4, 5, 6, 8};
      if (std::find(kCodes.begin(), kCodes.end(), value) == kCodes.end()) return {false, kBadValueMessage};
      f.LinesPerInch = static_cast<std::uint8_t>(value);
      // Spacing code 4 brings its own label shape, 7 lines and no margin. Both fields are redrawn
      // here, since the caller redraws only the field it checked.
      if (value == 4) {
        SetLines(7);
        f.LabelMargin = 0;
        DrawDeviceField(kLinesField);
        DrawDeviceField(kMarginField);
      }
      return {};
    }
    case kPitchField: {
      if (DiskTypeSlot(f.PrinterNumber)) {
        // Only the first letter counts, in either case; an empty answer is a no.
        f.CharsPerInch = UpperAscii(text.empty() ? 'N' : text[0]) == 'Y' ? 12 : 10;
        return {};
      }
      if (f.PrinterNumber >= kSlotDiskFile) return {};
      constexpr std::array<int, 5> kPitches = {0, 10, 12, 16, 18};
      if (std::find(kPitches.begin(), kPitches.end(), value) == kPitches.end()) return {false, kBadValueMessage};
      f.CharsPerInch = static_cast<std::uint8_t>(value);
      return {};
    }
    case kAcrossField: {
      // Built-in devices print one label across, with the tape as the exception that keeps the
      // usual limit.
      const int most = PrinterTable.CurrentDevice.BuiltInDevice != 0 && !DeviceIs(kTapeDevice) ? 1 : MostAcross();
      if (value < 1 || value > most) return {false, kBadValueMessage};
      f.LabelsAcross = static_cast<std::int16_t>(value);
      return {};
    }
    case kIndentationField: {
      // What the labels leave of the line may be indented. With a gap of 4 and 4 labels of 44, 230
      // + 4 - 176 leaves 58.
      const int most = std::max(0, LongestLine() + f.LabelGap - width * across);
      if (value < 0 || value > most) {
        // A refused indentation is replaced by the largest one that fits, so the field shows a
        // usable value after the message. The cap of 255 is the limit of the byte it is kept in.
        f.Indentation = static_cast<std::uint8_t>(std::min(most, 255));
        return {false, kLongestLineMessage};
      }
      f.Indentation = static_cast<std::uint8_t>(value);
      return {};
    }
    case kWidthField: {
      const int most = LargestWidth();
      if (value < 21 || value > most) return {false, kBadValueMessage};
      SetWidth(value);
      return {};
    }
    case kGapField: {
      // The gap must make up what the labels overrun the line by, because the last label's gap is
      // not printed. Five labels of 47 need 235 columns, 5 over 230, so the gap must be 5 to 9.
      const int least = std::min(9, std::max(0, width * across - LongestLine()));
      if (value < least || value > 9) return {false, kLongestLineMessage};
      f.LabelGap = static_cast<std::uint8_t>(value);
      return {};
    }
    case kLinesField: {
      // Expanded devices take just their two shapes, 4 or 8 lines; others take 1 up to the grid's
      // height.
      if (Expanded() ? (value != 4 && value != 8) : (value < 1 || value > kMaxLabelLines)) {
        return {false, kBadValueMessage};
      }
      SetLines(value);
      return {};
    }
    case kMarginField:
      // The margin is forced into a byte instead of being refused, so this field never stops the
      // confirming run.
      f.LabelMargin = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
      return {};
    default: return {};
  }
}

namespace {

// The line length message needs the current device's limit as its parameter; the other messages
// have none.
void ShowCheckMessage(const DeviceValueCheck& check) {
  if (check.message == kLongestLineMessage) {
    ShowMessage(kLongestLineMessage, PadLeft(std::to_string(LongestLine()), 3, ' '));
  } else {
    ShowMessage(check.message);
  }
}

// The next field of the screen after `n` (stepping by two), with the fields
// an expanded-four-line device does not use passed by.
int StepField(int n, int step, bool confirming) {
  for (;;) {
    n += step;
    if (n < kFirstDeviceField) return kFirstDeviceField;
    if (n > kLastDeviceField) return kLastDeviceField;
    // The skipped fields are still visited on the confirming run, so their values are checked
    // although they cannot be edited on such a device.
    if (Expanded() && !confirming && n >= kSpacingField && n <= kIndentationField) continue;
    return n;
  }
}

// Only Y leaves. GivenUp is set in the shared state as well as returned, so code beyond this
// screen can see that the format was abandoned.
bool AskLeave() {
  if (ShowMessage(kLeaveMessage, "This Format") != 'Y') return false;
  Prog.GivenUp = true;
  return true;
}

// The MCS set-up to MCSIJ.TBL (the label library reads it).
void WriteMcsInkjetTable(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  // Every line, the last included, ends in CR LF, and the file is written whole. A failed write
  // goes to the run error handler.
  if (WriteWholeDosFile(kMcsTableFile, text) != kDosOk) RunError(kRunErrorDiskWrite);
}

// Returns true when F2 ended the MCS screen.
bool EditMcsInkjetSetup() {
  DefinitionHeader screen;
  // The fields are freed on this path too, since a screen that failed to open may have been loaded
  // in part.
  if (OpenScreenWindow(screen, kMcsSetupScreen) != LoadScreenStatus::Loaded) {
    FreeScreenFields(screen, kMcsSetupScreen);
    return false;
  }
  const std::vector<std::string> lines = ReadMcsInkjetTable().lines;
  std::vector<DefinitionField*> inputs;
  // The order of the ring is the order of the table's lines, both when filling the fields and when
  // writing them back.
  WalkFieldRing(screen.FieldRing, [&](DefinitionField* node) {
    if (node->Kind == kInputItem) inputs.push_back(node);
    return false;
  });
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    inputs[i]->Text = i < lines.size() ? lines[i] : std::string();
    DrawRecordField(*inputs[i]);
  }
  // A screen without input fields counts as left with F10, so the table is not overwritten with
  // nothing.
  const std::uint8_t key = inputs.empty() ? std::uint8_t{kKeyF10} : EditScreenFields(screen, inputs.front());
  bool accepted = false;
  // F2 alone saves. Any other closing key drops the entries and leaves the table and the label
  // size alone.
  if (key == kKeyF2) {
    std::vector<std::string> out;
    // At most five characters of each field reach the table, and the sums below use the same
    // shortened text.
    for (DefinitionField* node : inputs) out.push_back(node->Text.substr(0, 5));
    WriteMcsInkjetTable(out);
    const int width = out.empty() ? LabelWidth(F()) : TextToInt(out[0]);
    int lines_sum = 0;
    for (int head = 0; head < 4; ++head) {
      // The first entry is the width, then come four head numbers and four fonts: head 0 uses
      // entries 1 and 5, head 3 entries 4 and 8. A head numbered 0, or one the table is too short
      // for, adds no lines.
      const std::size_t number_at = 1 + static_cast<std::size_t>(head);
      const std::size_t font_at = 1 + 4 + static_cast<std::size_t>(head);
      if (font_at >= out.size() || TextToInt(out[number_at]) == 0) continue;
      lines_sum += McsFontLines(TextToInt(out[font_at]));
    }
    F().LabelGap = 4;
    // The label is as high as the fonts of the heads in use together. The clamp keeps at least one
    // line when no head is in use, and holds both sizes within the grid.
    SetLabelGeometry(F(), std::clamp(width, 1, kLabelGridColumns), std::clamp(lines_sum, 1, kMaxLabelLines));
    accepted = true;
  }
  CloseWindow(screen);
  FreeScreenFields(screen, kMcsSetupScreen);
  return accepted;
}

// Done lets EditLabelDimensions go on to its last questions; GivenUp makes it return at once.
enum class DeviceEnd { Done, GivenUp };

// F1 and F10 on any field of the device screen.
enum class KeyOutcome { Other, Handled, GiveUp };
// Handled means the key is used up and the editor stays on the same field: after help, or when the
// question about leaving was not answered Y. Other leaves the key to the caller.
KeyOutcome HelpOrLeave(std::uint8_t key) {
  if (key == kKeyF1) {
    ShowContextHelp();
    return KeyOutcome::Handled;
  }
  if (key != kKeyF10) return KeyOutcome::Other;
  return AskLeave() ? KeyOutcome::GiveUp : KeyOutcome::Handled;
}

void DrawAllDeviceFields() {
  for (int d = kFirstDeviceField; d <= kLastDeviceField; d += 2) DrawDeviceField(d);
}

// Runs the screen as a loop over the current field. F2 does not end it directly: it starts a
// confirming run in which the fields are no longer edited, only checked one after another, and the
// margin field at its end returns Done. A failed check turns the run back into editing at that
// field.
DeviceEnd EditLabelDevice(bool new_format) {
  LabelFormat& f = F();
  if (Expanded()) {
    if (ShowMessage(kExpandedLabelsMessage) == 'Y') {
      SetLabelGeometry(f, 21, 4);
    } else {
      SetLabelGeometry(f, 42, 8);
    }
  } else if (LabelWidth(f) > LargestWidth()) {
    // A width from another device may be too large for this one. It is reduced before the first
    // drawing, though never below the 21 the width field accepts.
    SetWidth(std::max(21, LargestWidth()));
  }
  bool slot_pending = new_format;  // the first pass over the slot applies the defaults
  bool confirming = false;
  int n = kFirstDeviceField;
  DrawAllDeviceFields();
  DrawCaptions();
  for (;;) {
    DrawTwoLabels(n);
    if (n == kSlotField) {
      // Return is the key assumed when nothing is edited, which moves the loop on to the next
      // field.
      std::uint8_t key = kKeyReturn;
      if (!confirming) {
        ShowOutputChoices(true);
        // The list of outputs was opened over the screen, so the device window must be made
        // current again before the field is edited.
        ActivateWindowArea(Prog.DeviceScreen);
        DefinitionField* node = DeviceNode(kSlotField);
        if (node != nullptr) {
          node->Text = FieldValueText(kSlotField);
          key = EditField(*node, false);
        }
        CloseOutputChoices();
        // Numbers above 11 become 11, and the store below raises negative ones to 0. Without a
        // field to read, slot 0 is taken.
        const int slot = std::min(11, TextToInt(node != nullptr ? node->Text : "0"));
        // Limits are applied only for a different slot, or once for a new format; otherwise merely
        // passing this field would reset sizes already entered.
        if (slot != f.PrinterNumber || slot_pending) {
          f.PrinterNumber = static_cast<std::uint8_t>(std::max(0, slot));
          ApplyDeviceLimits(slot_pending);
          slot_pending = false;
          DrawAllDeviceFields();
          DrawCaptions();
          // The model is looked up only for real printer slots; the slots after them have no such
          // table. F2 in that set-up decides the label size and ends the device screen as well;
          // leaving it otherwise goes on here with the fields redrawn.
          if (SlotPrinterOf(ListDirectory.DirHeader, f.PrinterNumber).model == kModelMcsInkjet &&
              f.PrinterNumber <= kSlotLastPrinter) {
            if (EditMcsInkjetSetup()) return DeviceEnd::Done;
            DrawAllDeviceFields();
          }
        }
        DrawDeviceField(kSlotField);
      }
      if (const KeyOutcome outcome = HelpOrLeave(key); outcome != KeyOutcome::Other) {
        if (outcome == KeyOutcome::GiveUp) return DeviceEnd::GivenUp;
        continue;
      }
      if (key == kKeyF2) {
        confirming = true;
      }
      // Nothing lies above the first field, so Up and Home stay on it.
      if (key == kKeyUp || key == kKeyHome) continue;
      n = key == kKeyEnd ? kLastDeviceField : StepField(n, 2, confirming);
      continue;
    }
    DrawCaptions();
    DefinitionField* node = DeviceNode(n);
    std::uint8_t key = kKeyReturn;
    // Spacing is not opened for editing from the disk file slot upwards, and pitch only where it
    // stands for the yes or no question. The confirming run edits nothing.
    const bool edited = !confirming && !(f.PrinterNumber >= kSlotDiskFile && n == kSpacingField) &&
                        !(f.PrinterNumber >= kSlotDiskFile && n == kPitchField && !DiskTypeSlot(f.PrinterNumber));
    if (node != nullptr) {
      node->Text = FieldValueText(n);
      if (edited) {
        ActivateWindowArea(Prog.DeviceScreen);
        key = EditField(*node, false);
      }
    }
    if (const KeyOutcome outcome = HelpOrLeave(key); outcome != KeyOutcome::Other) {
      if (outcome == KeyOutcome::GiveUp) return DeviceEnd::GivenUp;
      continue;
    }
    // Unedited fields are checked too, with the text just made from the format; the confirming run
    // depends on this.
    const DeviceValueCheck check = CheckDeviceField(n, node != nullptr ? node->Text : FieldValueText(n));
    DrawDeviceField(n);
    DrawCaptions();
    // The loop stays on the refused field and falls back to editing, so F2 must be pressed again
    // after the correction.
    if (!check.good) {
      ShowCheckMessage(check);
      DrawDeviceField(n);
      confirming = false;
      continue;
    }
    // The run starts over from the spacing field, not from the present one, because a later entry
    // can make an earlier value too large: more labels across lower the largest width.
    if (key == kKeyF2 && !confirming) {
      confirming = true;
      n = kSpacingField;
      continue;
    }
    // Return or Down on the last field goes round to the slot. Only the confirming run may pass
    // beyond this point and finish.
    if (n == kMarginField && (confirming || key == kKeyReturn || key == kKeyDown)) {
      if (!confirming) {
        n = kSlotField;
        continue;
      }
      // The columns left beside the labels must hold the 3 of a presort mark. Four labels of 58
      // with a gap of 4 leave 230 + 4 - 232 = 2, too few.
      const int left_over = LongestLine() + f.LabelGap - LabelWidth(f) * std::max(1, static_cast<int>(f.LabelsAcross));
      if (Prog.PresortJob && Prog.PresortMarks && left_over < 3) {
        // Yes gives up the marks and keeps the size; any other answer goes back to the width so
        // that room can be made.
        if (ShowMessage(kNoPresortMarksMessage) == 'Y') {
          Prog.PresortMarks = false;
          return DeviceEnd::Done;
        }
        confirming = false;
        n = kWidthField;
        continue;
      }
      return DeviceEnd::Done;
    }
    if (key == kKeyHome) {
      n = kFirstDeviceField;
    } else if (key == kKeyEnd) {
      n = kLastDeviceField;
    } else if (key == kKeyUp) {
      n = StepField(n, -2, confirming);
    } else {
      n = StepField(n, 2, confirming);
    }
  }
}

}  // namespace

// These three read the grid, which follows the format only after SetGridGeometry. The text width
// leaves out the gap at the right, which the full width includes.
int TextWidth() { return Prog.Edit.grid.text_width; }
int LabelWidthNow() { return Prog.Edit.grid.width; }
int LabelLinesNow() { return Prog.Edit.grid.lines; }

// Fits the format to its output slot. Built-in devices impose their shape on old and new formats
// alike; for the rest an old format keeps its values, and only a new one gets the starting
// defaults.
void ApplyDeviceLimits(bool new_format) {
  LabelFormat& f = F();
  // The device is loaded first because every test below reads the current device and its name.
  LoadOutputDevice(f.PrinterNumber);
  // The protected row is cleared for each device and set again only where the device needs it, so
  // it does not outlive a change of printer.
  Prog.Edit.protected_header_row = 0;
  int width = LabelWidth(f);
  int lines = LabelLines(f);
  // One label across, 8 lines, no gap and no margin are the common case; the tests after it adjust
  // the lines, width or gap of single devices.
  if (PrinterTable.CurrentDevice.BuiltInDevice != 0) {
    f.LabelsAcross = 1;
    lines = 8;
    f.LabelGap = 0;
    f.LabelMargin = 0;
    if (DeviceIs("Foxjet Inkjet")) lines = 7;
    if (DeviceIs(kVideojetDevice)) {
      lines = 7;
      width = 30;
      Prog.Edit.protected_header_row = 1;
    }
    if (DeviceIs(kDiconixDevice)) {
      lines = 6;
      width = 40;
      f.LabelGap = 1;
    }
  } else if (new_format) {
    f.LabelsAcross = 4;
    lines = 5;
    f.LabelGap = 4;
    f.LabelMargin = 1;
  }
  if (new_format) {
    const int across = std::max(1, static_cast<int>(f.LabelsAcross));
    // A narrow printer's share of the page may fall below the smallest
    // label the screen accepts; the label starts at that size then.
    // The Videojet and Diconix labels keep the width of their device.
    if (!DeviceIs(kVideojetDevice) && !DeviceIs(kDiconixDevice)) {
      // A new label takes its share of the page, at most 44 and at least 21 columns. A page of 132
      // with 4 across gives 33; a page of 80 gives 20, raised to 21.
      width = std::max(kNarrowestLabel, std::min({79, PrinterTable.CurrentDevice.PageWidth / across, 44}));
    }
    f.LinesPerInch = 6;
    f.CharsPerInch = 10;
    f.Indentation = 0;
  }
  // Width and lines were kept in locals until now, so the geometry is set once, after all
  // adjustments, and the width is at least 1.
  SetLabelGeometry(f, std::max(1, width), lines);
}

// The screen is loaded once and kept until CloseDeviceScreen; a second call only moves and redraws
// it. When loading fails the flag stays false and nothing is opened.
void OpenDeviceScreen(int left, int top) {
  if (!Prog.DeviceScreenLoaded) {
    FreeScreenFields(Prog.DeviceScreen, kDeviceScreen);
    if (LoadScreen(Prog.DeviceScreen, kDeviceScreen, "ORVND.SCR", "ORVNDFLD.SCR") != LoadScreenStatus::Loaded) return;
    Prog.DeviceScreenLoaded = true;
  }
  // The distance between the edges is taken before the left and top are overwritten, so the window
  // moves without changing size.
  const int width = Prog.DeviceScreen.Right - Prog.DeviceScreen.Left;
  const int height = Prog.DeviceScreen.Bottom - Prog.DeviceScreen.Top;
  Prog.DeviceScreen.Left = static_cast<std::uint8_t>(left);
  Prog.DeviceScreen.Right = static_cast<std::uint8_t>(left + width);
  Prog.DeviceScreen.Top = static_cast<std::uint8_t>(top);
  Prog.DeviceScreen.Bottom = static_cast<std::uint8_t>(top + height);
  OpenWindow(Prog.DeviceScreen, true);
  DrawScreenFields(Prog.DeviceScreen);
}

// Nothing is done for a screen that was not loaded. Clearing the flag makes DeviceNode return
// null, so the freed fields are not reached again.
void CloseDeviceScreen() {
  if (!Prog.DeviceScreenLoaded) return;
  CloseWindow(Prog.DeviceScreen);
  FreeScreenFields(Prog.DeviceScreen, kDeviceScreen);
  Prog.DeviceScreenLoaded = false;
}

void ShowDeviceFields() {
  LoadOutputDevice(F().PrinterNumber);
  DrawAllDeviceFields();
  DrawCaptions();
}

// The background window is opened before the device screen and closed after it, since each lies
// over what was there before. A new format gets the device defaults before its first display; an
// existing one only has its device loaded.
void EditLabelDimensions(bool new_format) {
  DefinitionHeader drawing;
  DefineWindow(drawing, "", 2, 79, 2, 23, 6, 7, 0, 7, 0, false, "LABEL SIZE");
  OpenWindow(drawing, true);
  OpenDeviceScreen(3, 3);
  if (new_format) ApplyDeviceLimits(true);
  else LoadOutputDevice(F().PrinterNumber);
  ShowFunctionKeyBar(kDeviceKeyBar);
  const DeviceEnd end = EditLabelDevice(new_format);
  CloseDeviceScreen();
  CloseWindow(drawing);
  // Giving up skips the page questions and the grid, which therefore keeps its earlier geometry.
  if (end == DeviceEnd::GivenUp) return;
  LabelFormat& f = F();
  // Page margin and length are asked for laser printers only. Both start at 0 and the closing key
  // is not looked at, so whatever text comes back is stored.
  if (PrinterTable.CurrentDeviceName.find("HP Laser") != std::string::npos) {
    std::uint8_t key = 0;
    f.PageTopMargin = static_cast<std::int16_t>(TextToInt(PromptLine("PAGE TOP", "Enter Page Top Margin in Lines", "0", 2, 4, key)));
    f.PageLines = static_cast<std::int16_t>(TextToInt(PromptLine("PAGE LINES", "Enter Number of Lines On page", "0", 3, 4, key)));
  }
  f.DummyLabels = 0;
  Prog.GenicomBarcode = DeviceIs(kGenicomAnsi) && ListDirectory.DirHeader.PostnetFirmware == 0;
  if (Prog.PresortJob) {
    f.DummyLabels = ShowMessage(kDummyLabelsMessage) == 'Y' ? 'Y' : 'N';
  }
  SetLabelGeometry(f, LabelWidth(f), LabelLines(f));
  if (new_format) f.Title.clear();
  // The grid is fitted last, when width, lines and gap are settled; TextWidth and its companions
  // are right for the new size only from here on.
  SetGridGeometry(Prog.Edit);
}

// --- the label window ----------------------------------------------------------------

int CellScreenColumn(int column) { return Prog.Edit.format.Left - 1 + column; }
int CellScreenRow(int row) { return Prog.Edit.format.Top - 1 + row; }

void ShowGridCell(int row, int column) {
  const LabelGrid& grid = Prog.Edit.grid;
  // Calls with the window closed or a position outside the grid are ignored, so the grid can be
  // changed before it is on the screen.
  if (!Prog.LabelWindowOpen || row < 1 || row > grid.lines || column < 1 || column > grid.width) return;
  const std::int16_t code = grid.At(row, column);
  char shown = ' ';
  int fg = 1, bg = 7;
  if (IsFieldCell(code)) {
    // A field fills a run of cells with the same code, so its first cell is found by going left
    // while the code repeats. Two placements of one field side by side count as one run.
    int first = column;
    while (first > 1 && grid.At(row, first - 1) == code) --first;
    // The caption is padded to end at this cell. For a field labelled "CITY" that starts in column
    // 5, column 10 needs 6 characters, "CITY__", and shows the last underscore.
    const std::string caption = PadRight(ScreenFieldLabel(Screens.RecordScreen, code), column - first + 1, '_');
    shown = caption[static_cast<std::size_t>(column - first)];
    fg = kFieldColor;
    bg = kFieldBackground;
  } else if (code == kBlockedCell) {
    shown = static_cast<char>(kBlockedCharacter);
  } else if (IsConstantCell(code)) {
    shown = static_cast<char>(CellCharacter(code));
    fg = kConstantColor;
    bg = kConstantBackground;
  } else if (IsSpecialCell(code)) {
    shown = static_cast<char>(CellCharacter(code));
    fg = kSpecialColor;
    bg = kSpecialBackground;
  } else if (column > grid.text_width) {
    fg = kGapColor;
    bg = kGapBackground;
  }
  WriteStringAt(CellScreenColumn(column), CellScreenRow(row), fg, bg, std::string(1, shown));
}

void ShowGridRow(int row) {
  for (int c = 1; c <= Prog.Edit.grid.width; ++c) ShowGridCell(row, c);
}

void ShowWholeGrid() {
  for (int r = 1; r <= Prog.Edit.grid.lines; ++r) ShowGridRow(r);
}

void OpenLabelWindow() {
  // An open window is closed first, so the call also serves to reopen the label at a new size or
  // place.
  CloseLabelWindow();
  SetGridGeometry(Prog.Edit);
  const LabelFormat& f = F();
  const int top = f.Top;
  const int bottom = f.Top + LabelLines(f) - 1;
  // The window takes in the row above the label (the preview's endorsement
  // text) and the status row below it, across the whole screen.
  DefineWindow(Prog.LabelWindow, "", 1, 80, std::max(1, top - 1), std::min(24, bottom + 1), 6, 15, 0, 1, 7, false,
               "LABEL");
  OpenWindow(Prog.LabelWindow, false);
  Prog.LabelWindowOpen = true;
  // Only blanks in the label and gap colours are painted; the contents of the grid appear when the
  // caller draws them, as MoveLabelFrame does.
  for (int r = 1; r <= LabelLinesNow(); ++r) {
    WriteStringAt(CellScreenColumn(1), CellScreenRow(r), 1, 7, std::string(static_cast<std::size_t>(TextWidth()), ' '));
    if (LabelWidthNow() > TextWidth()) {
      WriteStringAt(CellScreenColumn(TextWidth() + 1), CellScreenRow(r), kGapColor, kGapBackground,
                    std::string(static_cast<std::size_t>(LabelWidthNow() - TextWidth()), ' '));
    }
  }
  // The status row comes last, as it is skipped while the window is marked closed and takes the
  // cells under it from the finished window.
  ShowBarcodeStatus();
}

void CloseLabelWindow() {
  if (!Prog.LabelWindowOpen) return;
  CloseWarningWindow();
  // The status row is taken off while the window is still there. Its saved cells came from the
  // open window and would leave a strip of it behind if they were restored afterwards.
  RemoveBarcodeStatus();
  CloseWindow(Prog.LabelWindow);
  Prog.LabelWindowOpen = false;
}

// Row 0 means that no status is showing; resetting it keeps the saved cells from being put back
// twice.
void RemoveBarcodeStatus() {
  if (Prog.StatusRow == 0) return;
  RestoreScreenCells(1, Prog.StatusRow, kScreenColumns, Prog.StatusRowCells);
  Prog.StatusRow = 0;
}

// Besides showing the state this also corrects the format: barcodes the current device cannot
// print are switched off here. Calling it is therefore needed after a change of device or of
// labels across.
void ShowBarcodeStatus() {
  if (!Prog.LabelWindowOpen) return;
  // The old status goes first, or its text would be saved as the background of the new one.
  RemoveBarcodeStatus();
  LabelFormat& f = F();
  LabelGrid& grid = Prog.Edit.grid;
  const int row = CellScreenRow(grid.lines) + 1;
  if (row > 24) return;
  Prog.StatusRowCells.assign(kScreenColumns * 2, 0);
  SaveScreenCells(1, row, kScreenColumns, Prog.StatusRowCells);
  Prog.StatusRow = row;
  const std::uint8_t method = PrinterTable.CurrentDevice.BarcodeMethod;
  // The code in the first cell of the bottom row shows that a lower right barcode is placed there.
  // It stays only for three methods and one label across; otherwise the type is reset and the row
  // is emptied.
  if (grid.At(grid.lines, 1) == SpecialCell(kDeliveryPointCode)) {
    const bool stays = (method == 1 || method == 12 || method == 13) && f.LabelsAcross <= 1;
    if (!stays) {
      f.BarcodeType = 0;
      for (int c = 1; c <= grid.width - 3; ++c) grid.Set(grid.lines, c, 0);
      ShowGridRow(grid.lines);
    }
  }
  std::string text;
  if (method == 0) {
    f.BarcodeType = 0;
    text = "Barcodes Not Available";
  } else if (f.BarcodeType == 0) {
    text = "Barcodes Disabled";
  } else if (f.BarcodeType == 'Y') {
    text = f.BarcodeWithDeliveryPoint == 'Y' ? "DP Low Right Barcodes" : "Lower Right Barcodes";
  } else if (f.BarcodeType == 'W') {
    text = f.BarcodeWithDeliveryPoint == 'Y' ? "DP Address Block Barcodes" : "Address Block Barcodes";
  }
  const int width = grid.width;
  std::string line(static_cast<std::size_t>(width), ' ');
  // A text wider than the label is left out instead of cut. In a width of 44, the 17 characters of
  // "Barcodes Disabled" start after 13 blanks.
  if (!text.empty() && static_cast<int>(text.size()) <= width) {
    line.replace(static_cast<std::size_t>((width - static_cast<int>(text.size())) / 2), text.size(), text);
  }
  // The last three columns are flags and overwrite the text if it reaches that far; each needs a
  // label wide enough to have its column.
  if (f.Special10On == 'Y' && width >= 1) line[static_cast<std::size_t>(width - 1)] = '\x19';
  if (f.Special12On == 'Y' && width >= 2) line[static_cast<std::size_t>(width - 2)] = '\xF0';
  if (f.PauseFactor != 0 && width >= 3) line[static_cast<std::size_t>(width - 3)] = '\xE8';
  WriteStringAt(CellScreenColumn(1), row, 0, 2, line);
}

// Moves the label out of the way when the given screen row lies on it or directly above or below;
// other rows leave it alone.
void MoveLabelFrame(int screen_row) {
  if (!Prog.LabelWindowOpen) return;
  LabelFormat& f = F();
  const int lines = LabelLinesNow();
  const int top = f.Top;
  if (screen_row < top - 1 || screen_row > top + lines) return;
  // A row in the lower half sends the label to row 3, one in the upper half to the bottom. With 5
  // lines the new top is 18, so the label ends in row 22 and its status is in row 23.
  const int new_top = screen_row > 12 ? 3 : 23 - lines;
  if (new_top == top) return;
  CloseLabelWindow();
  f.Top = static_cast<std::uint8_t>(new_top);
  f.Bottom = static_cast<std::uint8_t>(new_top + lines - 1);
  OpenLabelWindow();
  // Reopening painted blanks only, so the cells have to be drawn again from the grid.
  ShowWholeGrid();
}

// --- markers and status marks ------------------------------------------------------------

void PlaceMarkerText(int column, int row, std::string_view text, int gap_needed) {
  // A text that begins with the delivery point code is a barcode picture in the label itself. For
  // it the last parameter is not a gap but the greatest length, and the picture is cut to that.
  const bool lower_right = !text.empty() && static_cast<std::uint8_t>(text[0]) == kDeliveryPointCode;
  std::string placed(text);
  if (lower_right) {
    placed.resize(static_cast<std::size_t>(std::clamp(gap_needed, 1, static_cast<int>(placed.size()))));
  } else if (F().LabelGap < gap_needed) {
    ShowMessage(kGapNeededMessage, std::to_string(gap_needed));
    return;
  }
  // A single blank erases: the cell becomes 0, an empty cell, and not a special cell showing a
  // blank.
  if (placed == " ") {
    Prog.Edit.grid.Set(row, column, 0);
    ShowGridCell(row, column);
    return;
  }
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const int c = column + static_cast<int>(k);
    Prog.Edit.grid.Set(row, c, SpecialCell(static_cast<std::uint8_t>(placed[k])));
    ShowGridCell(row, c);
  }
}

int AskPieceMark() {
  Windows.HelpTopicName = "PIECE MARK";
  // The first 22 characters are the heading, and each choice takes the same width, so the result
  // is 1 for the first piece and 2 for the last.
  const std::string items = PadRight("Mark Which Piece?", 22, ' ') + PadRight("First Piece In Pack", 22, ' ') +
                            PadRight("Last Piece In Pack", 22, ' ');
  return ChooseFromPopup(items, 22, 1);
}

void AskSeparatorMark() {
  // The character is cleared beforehand, so 0 stands for the three letter code and is also what
  // remains if the popup is left without a choice.
  F().MarkCharacter = 0;
  Windows.HelpTopicName = "SEPARATOR MARK";
  constexpr int kWidth = 28;
  const std::string items = PadRight("Select Marker Type", kWidth, ' ') + PadRight("Show As Three Letter Code", kWidth, ' ') +
                            PadRight("Show As Asterisks   (***)", kWidth, ' ') +
                            PadRight("Show As Cross Hatch (###)", kWidth, ' ') +
                            PadRight("Show As Block Char  (\xDB\xDB\xDB)", kWidth, ' ');
  switch (ChooseFromPopup(items, kWidth, 1)) {
    case 2: F().MarkCharacter = '*'; break;
    case 3: F().MarkCharacter = '#'; break;
    case 4: F().MarkCharacter = 0xDB; break;
    default: break;
  }
}

void AskMarkerCharacter() {
  // The same field serves separators and markers, so the later question replaces the earlier
  // answer; 0 here means the asterisk.
  F().MarkCharacter = 0;
  Windows.HelpTopicName = "MARKER CHARACTER";
  constexpr int kWidth = 26;
  const std::string items = PadRight("Select Marker Character", kWidth, ' ') + PadRight("Show As Asterisk    (*)", kWidth, ' ') +
                            PadRight("Show As Small Block (\xDF)", kWidth, ' ') +
                            PadRight("Show As Large Block (\xDB)", kWidth, ' ');
  switch (ChooseFromPopup(items, kWidth, 1)) {
    case 2: F().MarkCharacter = 0xDF; break;
    case 3: F().MarkCharacter = 0xDB; break;
    default: break;
  }
}

void ProtectVideojetHeaderRow() {
  if (!DeviceIs(kVideojetDevice)) return;
  Prog.Edit.protected_header_row = 1;
  LabelGrid& grid = Prog.Edit.grid;
  // Columns 2 and 4 to 14 are blocked and all others in the row are emptied, so anything placed in
  // row 1 before is lost.
  for (int c = 1; c <= grid.width; ++c) grid.Set(1, c, (c == 2 || (c >= 4 && c <= 14)) ? kBlockedCell : 0);
  ShowGridRow(1);
}

void AskBarcodeType() {
  LabelFormat& f = F();
  LabelGrid& grid = Prog.Edit.grid;
  Windows.HelpTopicName = "BARCODE TYPE";
  constexpr int kWidth = 30;
  const std::string items = PadRight("Specify Barcode Type", kWidth, ' ') + PadRight("None", kWidth, ' ') +
                            PadRight("Lower Right Delivery Point", kWidth, ' ') +
                            PadRight("Address Block Delivery Point", kWidth, ' ') +
                            PadRight("PRISM ZIP+4 + DP Code", kWidth, ' ');
  int choice = ChooseFromPopup(items, kWidth, 3);
  const int slot = f.PrinterNumber;
  // These outputs do not take the address block barcode; the choice becomes the lower right one
  // and must then pass that choice's own tests.
  if (choice == 3 && (slot == kSlotDiskFile || slot == kSlotJetstream || slot == kSlotDiconix || slot == kSlotJsiiDisk)) {
    choice = 2;
  }
  const std::uint8_t method = PrinterTable.CurrentDevice.BarcodeMethod;
  switch (choice) {
    case 1:
      ClearBarcodeCells(Prog.Edit);
      if (method == 1 || method == 12) {
        for (int c = 1; c <= grid.width - 1; ++c) grid.Set(grid.lines, c, 0);
      }
      ShowWholeGrid();
      break;
    case 2: {
      // A lower right barcode needs a device with a barcode method and exactly one label across.
      // Refusal comes before anything is cleared, so the present barcode stays.
      if (method == 0 || f.LabelsAcross != 1) {
        ShortBeep();
        break;
      }
      ClearBarcodeCells(Prog.Edit);
      f.BarcodeType = 'Y';
      f.BarcodeWithDeliveryPoint = 'Y';
      // Methods 1 to 11 print at a position the operator types. The others get a picture in the
      // bottom row of the grid, cut to the text width.
      if (method >= 1 && method <= 11) {
        std::uint8_t key = 0;
        const std::string column = PromptLine("BARCODE POSITION", "Enter Barcode character position: ",
                                              std::to_string(f.BarcodeColumn), 2, 4, key);
        if (key != kKeyF10) {
          std::uint8_t key2 = 0;
          const std::string line = PromptLine("BARCODE POSITION", "Enter Barcode line position: ",
                                              std::to_string(f.BarcodeLine), 2, 4, key2);
          // The position is stored only after both questions are answered, so F10 on either keeps
          // the old column and line together; the barcode type chosen above stays set.
          if (key2 != kKeyF10) {
            f.BarcodeColumn = static_cast<std::uint8_t>(std::clamp(TextToInt(column), 0, 255));
            f.BarcodeLine = static_cast<std::uint8_t>(std::clamp(TextToInt(line), 0, 255));
          }
        }
      } else {
        PlaceMarkerText(1, grid.lines, LowerRightBarcodePicture(), TextWidth());
      }
      ShowWholeGrid();
      break;
    }
    case 3:
      // Old barcode cells are removed and the grid redrawn before the operator places the new
      // field, so that it is placed on the label as it will be.
      ClearBarcodeCells(Prog.Edit);
      ShowWholeGrid();
      f.BarcodeType = 'W';
      f.BarcodeWithDeliveryPoint = 'Y';
      (void)PlaceLookupField(kPlaceAddressBlockBarcode, nullptr);
      break;
    case 4:
      f.BarcodeType = 'P';
      (void)PlaceLookupField(kPlacePrism, nullptr);
      break;
    default: break;
  }
  // The status is renewed after every choice, a refused one included; it also drops a barcode the
  // device cannot keep.
  ShowBarcodeStatus();
}

namespace {

// The separator and the marker: refused with a beep while a partner marker
// is on the label or the presort marks are off, with message 18 when the
// gap is narrower than their 3 columns.
bool GapMarkerFits(bool partner_present) {
  if (partner_present || !Prog.PresortMarks) {
    ShortBeep();
    return false;
  }
  if (F().LabelGap < 3) {
    ShowMessage(kGapNeededMessage, "3");
    return false;
  }
  return true;
}

// Which piece of a pack is marked, and how the mark shows.
void AskMarkedPiece(bool separator_menu) {
  F().PieceMarkPiece = static_cast<std::uint8_t>(AskPieceMark());
  if (separator_menu) {
    AskSeparatorMark();
  } else {
    AskMarkerCharacter();
  }
}

}  // namespace

// Acts on one choice of the marker menu. Separator, edge code and marker share the gap and exclude
// one another through their present flags; the piece mark pair lies in the text and may join any
// of them. Numbers not listed do nothing.
void PlaceMarkerChoice(int choice) {
  LabelFormat& f = F();
  LabelEditState& e = Prog.Edit;
  const int t = TextWidth();
  const int b = LabelWidthNow();
  switch (choice) {
    case 4:  // separator
      // The test comes before both placements, so a refusal leaves neither a half-drawn separator
      // nor its flag.
      if (!GapMarkerFits(e.marker_present || e.edge_code_present)) return;
      PlaceMarkerText(t + 1, 2, "\xFE\xFE\xFE", 3);
      PlaceMarkerText(t + 1, 3, "\xFE\xFE\xFE", 3);
      e.separator_present = true;
      AskMarkedPiece(true);
      return;
    case 5: {  // piece mark pair
      // With a protected header in row 1 the pair goes to row 2.
      const int row = e.protected_header_row == 1 ? 2 : 1;
      // The line is inserted the first time only; choosing the mark again rewrites it in place and
      // does not push the label down once more.
      if (!e.piece_mark_pair_present) {
        InsertLabelLine(e, row);
        ShowWholeGrid();
      }
      // The pair takes the last two text columns, 39 and 40 for a text width of 40. A needed gap
      // of 0 lets it pass on labels without a gap.
      PlaceMarkerText(std::max(1, t - 1), row, "##", 0);
      e.piece_mark_pair_present = true;
      AskMarkedPiece(false);
      return;
    }
    case 6: {  // edge code
      // The code stands in the second and third gap columns, so it needs a gap of 3. That is
      // tested here with a beep, before PlaceMarkerText could show its message once for each of
      // the three rows.
      if (e.marker_present || e.separator_present || f.LabelGap <= 2) {
        ShortBeep();
        return;
      }
      for (int r = 1; r <= 3; ++r) PlaceMarkerText(t + 2, r, "\xF8\xF8", 3);
      e.edge_code_present = true;
      for (;;) {
        std::uint8_t key = 0;
        const std::string answer =
            PromptLine("EDGE CODE", "Print Edge Code After Which Label? ",
                       f.EdgeCodeAfter >= '0' && f.EdgeCodeAfter <= '5' ? std::string(1, f.EdgeCodeAfter) : "0", 1, 4, key);
        const char digit = answer.empty() ? '\0' : answer[0];
        // The digit may be 0 up to the number of labels across, so with 4 across 0 to 4 are taken.
        // Other answers are asked for again, except in a batch run, which leaves the loop after
        // one try with the old value.
        if (digit >= '0' && digit <= static_cast<char>('0' + f.LabelsAcross)) {
          f.EdgeCodeAfter = digit;
          break;
        }
        if (RunFlags.BatchRunActive) break;
      }
      AskMarkedPiece(false);
      return;
    }
    case 7:  // marker
      if (!GapMarkerFits(e.separator_present || e.edge_code_present)) return;
      // The single character stands in the middle of a gap of 3, one column to the right of where
      // a separator begins.
      PlaceMarkerText(t + 2, 1, "\xDF", 3);
      e.marker_present = true;
      AskMarkedPiece(false);
      return;
    case 10:  // form feed per row
      f.Special10On = f.Special10On == 'Y' ? 0 : 'Y';
      ShowBarcodeStatus();
      return;
    case 12:  // upper case
      f.Special12On = f.Special12On == 'Y' ? 0 : 'Y';
      if (f.LabelGap < 1) ShowMessage(kGapNeededMessage, "1");
      ShowBarcodeStatus();
      return;
    case 13:  // printer pause
      // Choosing the pause again while it is on switches it off without a question.
      if (f.PauseFactor != 0) {
        f.PauseFactor = 0;
      } else {
        std::uint8_t key = 0;
        const std::string value = PromptLine("PAUSE PRINTER", "Printer Pause Delay Factor (0 requires keypress) : ",
                                             "0", 2, 4, key);
        // The factor is kept one higher than typed, because 0 already means no pause: typed 0, the
        // wait for a key, becomes 1, and 98 or more becomes 99.
        if (key != kKeyF10) f.PauseFactor = static_cast<std::uint8_t>(std::clamp(TextToInt(value), 0, 98) + 1);
      }
      ShowBarcodeStatus();
      return;
    case 14:  // stacker mark
      if (!DeviceIs(kDiconixDevice)) {
        ShortBeep();
        return;
      }
      // This mark goes in the label's last column, gap included, and needs a gap of at least 1.
      // The piece is asked for without a character, unlike the other marks.
      PlaceMarkerText(b, 1, "\xF0", 1);
      f.PieceMarkPiece = static_cast<std::uint8_t>(AskPieceMark());
      return;
    case 15: {  // stack height
      std::uint8_t key = 0;
      std::string value = PromptLine("STACKER CONTROL", "Enter Desired Stack Height ", "0", 3, 4, key);
      if (key == kKeyF10) return;
      Trim(value);
      // The height is kept as text of fixed length, right-aligned with blanks. Trimming comes
      // first so that blanks do not use up the places.
      f.StackHeight = PadLeft(value.substr(0, kStackHeightLength), static_cast<int>(kStackHeightLength), ' ');
      return;
    }
    default: return;
  }
}

}  // namespace labeldef
