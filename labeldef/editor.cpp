// The label editor: the list's record screen beside the label, fields
// placed from it, the special menu, clear, save and leave.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/output/devicenames.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labeldef/lbdef.h"

namespace labeldef {

namespace {

// Anything but kEditing ends the key loop: kGivenUp also ends the layout loop, while kF9Again
// brings the dimension screens back.
enum EditorEnd { kEditing, kSaved, kGivenUp, kF9Again };

// A reference into Prog.Edit, so changes made through it are part of what SaveFormat stores.
LabelFormat& F() { return Prog.Edit.format; }

// Depends on the device loaded last, so SelectLabelFields loads the format's printer before it
// asks.
[[nodiscard]] bool VideojetDevice() { return DeviceNameIs(PrinterTable.CurrentDeviceName, kVideojetDevice); }

// Starts at the last field, the one before the ring's head, so that the step forward arrives at
// the first. The result may be null, and EditLabelFormat checks for that.
DefinitionField* FirstListField() {
  return NextScreenField(Screens.RecordScreen,
                         Screens.RecordScreen.FieldRing ? Screens.RecordScreen.FieldRing->Prev : nullptr, true, true);
}

// The position in the ring is the key under which a field's place on the label is remembered.
int FieldNumber(const DefinitionField* field) { return FieldIndexInRing(Screens.RecordScreen.FieldRing, field); }

// Field positions count from 1 inside the window: with Left 10, column 1 is screen column 10.
int FieldScreenColumn(const DefinitionField& field) { return Screens.RecordScreen.Left - 1 + field.Column; }
int FieldScreenRow(const DefinitionField& field) { return Screens.RecordScreen.Top - 1 + field.Row; }

// A field of the list as the field list shows it: a bar of its width,
// in the list field colours once it is on the label.
void DrawListField(const DefinitionField& field, bool current) {
  // A field without length still gets one character, so it can be seen and highlighted; a long one
  // is cut at 80.
  const int width = std::max(1, static_cast<int>(field.Length));
  const bool placed = RememberedPosition(Prog.Edit, FieldNumber(&field)).column > 0;
  int fg = placed ? kFieldColor : Screens.RecordScreen.TextColor;
  int bg = placed ? kFieldBackground : Screens.RecordScreen.TextBackground;
  // The highlight replaces the colours but not the bar character, so a placed field can still be
  // told from an unplaced one under the cursor.
  if (current) {
    fg = Screens.HighlightColor;
    bg = Screens.HighlightBackground;
  }
  const std::string bar(static_cast<std::size_t>(std::min(width, 80)), placed ? '\xB1' : '\xFA');
  WriteOnPage(FieldScreenColumn(field), FieldScreenRow(field), fg, bg, bar);
}

void DrawFieldList() {
  WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* node) {
    if (node->Kind == kInputItem) DrawListField(*node, false);
    return false;
  });
}

// The special menu's presort items in a format that is not for a presort
// job: message 54 once per editor run.
void WarnPresortItem(int choice) {
  const bool presort_item = (choice >= 4 && choice <= 8) || choice == 11 || (choice >= 13 && choice <= 17) || choice == 20;
  // This only warns; the chosen item is carried out all the same. EditLabelFormat clears the flag
  // at its start.
  if (!presort_item || Prog.PresortJob || Prog.PresortWarned) return;
  ShowMessage(kPresortOnlyMessage);
  Prog.PresortWarned = true;
}

// Builds the popup text as one string of equal slices, the title first and then the choices, each
// padded to the longest plus 2. For "Sack/Pack Justification" with its two choices the width is 25
// and the string has 75 characters. Callers take 0 as nothing chosen and other results as the
// choice's number from 1.
int ChooseFromList(std::string_view help, std::string_view title, std::initializer_list<std::string_view> choices) {
  Windows.HelpTopicName = std::string(help);
  int width = static_cast<int>(title.size());
  for (std::string_view c : choices) width = std::max(width, static_cast<int>(c.size()));
  width += 2;
  std::string items = PadRight(title, width, ' ');
  for (std::string_view c : choices) items += PadRight(c, width, ' ');
  return ChooseFromPopup(items, width, 1);
}

// Yes is the default: F10 and N give false, and any other answer, even an empty one, counts as
// yes.
bool AskYes(std::string_view help, std::string_view prompt) {
  std::uint8_t key = 0;
  const std::string answer = PromptLine(help, prompt, "Y", 1, 7, key);
  return key != kKeyF10 && UpperCase(answer) != "N";
}

void RunSpecialChoice(int choice) {
  WarnPresortItem(choice);
  LabelFormat& f = F();
  switch (choice) {
    case 1: (void)PlaceLookupField(kPlaceConstant, nullptr); break;
    case 2: (void)PlaceLookupField(kPlaceRecordNumber, nullptr); break;
    case 3: (void)PlaceLookupField(kPlaceFileName, nullptr); break;
    case 4: case 5: case 6: case 7: case 10: case 12: case 13: case 14: case 15: PlaceMarkerChoice(choice); break;
    case 8: {
      // The former endorsement leaves the grid before a new one is placed.
      ClearEndorsementCells(Prog.Edit);
      ShowWholeGrid();
      if (!PlaceLookupField(kPlaceEndorsement, nullptr)) break;
      const int piece = ChooseFromList("ENDORSEMENT LINE", "Endorse Which Piece",
                                       {"First Piece In Pack", "Last Piece In Pack", "Every Piece In Pack",
                                        "Carrier Routes Only", "First & Last Piece"});
      // An endorsement needs a piece to go on, so without a choice the cells just placed are taken
      // off again. The present flag is set only when both steps are done.
      if (piece == 0) {
        ClearEndorsementCells(Prog.Edit);
        ShowWholeGrid();
      } else {
        f.EndorsePiece = static_cast<std::uint8_t>(piece);
        Prog.Edit.endorsement_present = true;
      }
      break;
    }
    case 9: AskBarcodeType(); break;
    case 11: {
      const int piece = ChooseFromList("SACK/PACK #", "Sack/Pack #'s on Which Piece",
                                       {"First Piece In Pack", "Last Piece In Pack", "Every Piece In Pack"});
      if (piece == 0) break;
      f.SackPackNumberPiece = static_cast<std::uint8_t>(piece);
      // The justification decides which kind of number field is placed, so it has to be asked
      // before the placement.
      const int justify = ChooseFromList("SACK/PACK #", "Sack/Pack Justification",
                                         {"Left Justify Numbers", "Right Justify Numbers"});
      if (justify == 0) break;
      (void)PlaceLookupField(kPlaceSackPackNumber, nullptr, {}, false,
                             justify == 1 ? kSackPackNumberLeft : kSackPackNumberRight);
      break;
    }
    case 16:
      // The piece and the separator are asked only once the mark stands on the label; a placement
      // that fails leaves the old values alone.
      if (PlaceLookupField(kPlacePiecesMark, nullptr)) {
        f.PackCountPiece = static_cast<std::uint8_t>(AskPieceMark());
        AskSeparatorMark();
      }
      break;
    case 17:
      if (PlaceLookupField(kPlaceSackMark, nullptr)) {
        f.SackCountPiece = static_cast<std::uint8_t>(AskPieceMark());
        AskSeparatorMark();
      }
      break;
    case 18: {
      const int kind = ChooseFromList("SEQUENCE NUMBER", "Label Sequence Number",
                                      {"Right Justify & Pad with 0's", "Right Justify with no 0's"});
      // The first kind passes true and pads with zeros, the second passes false.
      if (kind == 0) break;
      (void)PlaceLookupField(kPlaceSequence, nullptr, {}, kind == 1);
      break;
    }
    case 19: {
      ZipPlus4Options zip;
      // F10 at either question means no for that option and does not stop the placement.
      zip.hyphen = AskYes("ZIP+4", "Include hyphen in output (Y or N)?");
      zip.check_digit = AskYes("ZIP+4", "Include Check Digit in output (Y or N)?");
      (void)PlaceLookupField(kPlaceZipPlus4, nullptr, zip);
      break;
    }
    case 20:
      if (PlaceLookupField(kPlacePiecesCount, nullptr)) f.PackCountPiece = static_cast<std::uint8_t>(AskPieceMark());
      break;
    case 21: (void)PlaceLookupField(kPlaceZone, nullptr); break;
    default: break;
  }
  // Runs after every choice, including those broken off, so the barcode status on the screen
  // follows the format.
  ShowBarcodeStatus();
}

// F2: overwrite or a new format, the name, and the save.
EditorEnd SaveFormat() {
  LabelFormat& f = F();
  // A negative record number marks a format that has not been stored yet, for which there is
  // nothing to overwrite.
  bool new_format = Prog.EditedRecord < 0;
  if (!new_format) {
    std::uint8_t key = 0;
    const std::string answer = PromptLine("OVERWRITE OLD", "Overwrite Old Format (Y or N)", "N", 1, 7, key);
    if (UpperCase(answer) != "Y") {
      new_format = true;
      // The title is offered as the default name below, so clearing it makes the user type a name
      // for the copy.
      f.Title.clear();
    }
  }
  for (;;) {
    std::uint8_t key = 0;
    std::string name = PromptLine("LABEL NAME", "Enter Name for Format (Or Press F10 To Edit)", f.Title,
                                  static_cast<int>(kLabelTitleLength), 1, key);
    // Leaves before anything is stored, and the key loop goes on.
    if (key == kKeyF10) return kEditing;
    Trim(name);
    // A name of blanks alone is empty after the trim and is asked for again.
    if (!name.empty()) {
      f.Title = name.substr(0, kLabelTitleLength);
      break;
    }
  }
  // The directory shows only formats with the list's layout number, so the format must carry it to
  // be found again.
  f.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
  int record = new_format ? -1 : Prog.EditedRecord;
  // A copy starts from an empty header and record -1, so that it does not stay tied to the record
  // it was made from.
  if (new_format) {
    FreeScreenFields(Prog.Header, 0);
    Prog.Header = ZeroDefinitionHeader();
    Prog.Header.FirstField = -1;
  }
  if (StoreLabelFormat(Prog.Edit, Prog.Header, Screens.RecordScreen, record, new_format) != kDosOk)
    RunError(kRunErrorDiskWrite);
  // The record number is taken back after the store, so that EditedRecord names the record the
  // format now has.
  if (Prog.Edit.saved) {
    Prog.EditedRecord = record;
    return kSaved;
  }
  // Nothing was saved: Y gives the format up, any other answer returns to the label.
  return ShowMessage(kEmptyLabelMessage, "Label") == 'Y' ? kGivenUp : kEditing;
}

// F9: the label cleared; with Y the dimension screens come again.
EditorEnd ClearLabel() {
  OpenDeviceScreen(45, 3);
  ShowDeviceFields();
  // The answer decides only whether the dimension screens return; the label is cleared either way.
  const bool again = ShowMessage(kClearLabelMessage, "Label") == 'Y';
  CloseDeviceScreen();
  LabelEditState& e = Prog.Edit;
  // Flags, grid and remembered positions describe the same placements and have to be cleared
  // together. DrawFieldList below then shows the fields as not placed.
  e.piece_mark_pair_present = e.endorsement_present = e.marker_present = false;
  e.edge_code_present = e.separator_present = false;
  e.grid.Clear();
  e.remembered.clear();
  // The header bytes 0 to 60: title, start count and the fields up to the
  // dummy labels switch.
  LabelFormat& f = F();
  // Labels across, printer and layout number are not touched, so the cleared label keeps its
  // dimensions.
  f.Title.clear();
  f.SequenceNext.clear();
  f.PackCountPiece = f.SackCountPiece = f.SackPackNumberPiece = 0;
  f.StackHeight.clear();
  f.BarcodeWithDeliveryPoint = 0;
  f.MarkCharacter = 0;
  f.Special12On = 0;
  f.PieceMarkPiece = 0;
  f.EdgeCodeAfter = 0;
  f.Special10On = 0;
  f.BarcodeColumn = f.BarcodeLine = 0;
  f.BarcodeType = 0;
  f.EndorsePiece = 0;
  f.PauseFactor = 0;
  f.DummyLabels = 0;
  e.start_count.clear();
  e.current_row = 1;
  ShowWholeGrid();
  // Has to follow the clearing of the grid, as in SelectLabelFields.
  if (VideojetDevice()) ProtectVideojetHeaderRow();
  ShowBarcodeStatus();
  DrawFieldList();
  if (again) return kF9Again;
  return kEditing;
}

}  // namespace

// Runs the dimension screens and the field selection in turn until the format is saved or given
// up; only F9 answered with Y starts another round. For an existing format Prog.Header must
// already hold its record, which the directory's preview has loaded.
void EditLabelLayoutLoop() {
  Prog.GivenUp = false;
  const bool new_format = Prog.EditedRecord < 0;
  if (new_format) {
    FreeScreenFields(Prog.Header, 0);
    Prog.Header = ZeroDefinitionHeader();
    Prog.Edit = LabelEditState{};
    Prog.Edit.format = ReadLabelFormat(Prog.Header);
    // A new format starts with one label across and the geometry 35 by 5, ready to be changed in
    // the dimension screens.
    Prog.Edit.format.LabelsAcross = 1;
    Prog.Edit.format.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
    SetLabelGeometry(Prog.Edit.format, 35, 5);
  } else {
    Prog.Edit = LabelEditState{};
    Prog.Edit.format = ReadLabelFormat(Prog.Header);
  }
  Prog.Edit.start_count = Prog.Edit.format.SequenceNext;
  bool first = true;
  do {
    // Only the first round of a new format passes true; after F9 the values already entered are
    // edited.
    EditLabelDimensions(new_format && first);
    first = false;
    // Cleared in each round, since the loop would otherwise repeat after a save. EditLabelFormat
    // sets it again for F9.
    Prog.F9Return = false;
    if (!Prog.GivenUp) SelectLabelFields();
  } while (Prog.F9Return && !Prog.GivenUp);
}

// Sets up the grid for the current dimensions, opens the record screen and the label window, loads
// stored items, and hands over to EditLabelFormat. The state is emptied first because a round
// after F9 comes through here again.
void SelectLabelFields() {
  LabelEditState& e = Prog.Edit;
  e.piece_mark_pair_present = e.endorsement_present = e.marker_present = false;
  e.edge_code_present = e.separator_present = false;
  e.grid.Clear();
  e.remembered.clear();
  SetGridGeometry(e);
  // Must come before the device test on the next line, which looks at the device loaded here.
  LoadOutputDevice(F().PrinterNumber);
  e.protected_header_row = VideojetDevice() ? 1 : 0;

  // The record screen is shared, so its title is changed only for the drawing and then put back.
  const std::string saved_title = Screens.RecordScreen.Title;
  Screens.RecordScreen.Title = "Select Fields To Appear On Labels";
  OpenWindow(Screens.RecordScreen, true);
  DrawScreenFields(Screens.RecordScreen);
  Screens.RecordScreen.Title = saved_title;
  DrawFieldList();
  OpenLabelWindow();
  if (Prog.EditedRecord >= 0) {
    // The dimension screens' values stand; only the items come from the file.
    DefinitionHeader stored;
    if (LoadLabelFormat(stored, Prog.EditedRecord)) {
      FreeScreenFields(Prog.Header, 0);
      // Only the ring moves into Prog.Header, for LoadFormatItems to work on; the format in
      // Prog.Edit keeps the dimensions just entered. Both headers are freed afterwards.
      Prog.Header.FieldRing = std::move(stored.FieldRing);
      LoadFormatItems(true);
      FreeScreenFields(Prog.Header, 0);
    }
    FreeScreenFields(stored, 0);
    if (VideojetDevice()) ProtectVideojetHeaderRow();
    ShowBarcodeStatus();
    // Drawn again because the loaded items have changed which fields count as placed.
    DrawFieldList();
  } else if (VideojetDevice()) {
    ProtectVideojetHeaderRow();
  }
  EditLabelFormat();
  // The windows close in the reverse order of opening.
  CloseLabelWindow();
  CloseWindow(Screens.RecordScreen);
}

// The key loop of the editor: it highlights the current list field, waits for a key, takes the
// highlight off and acts on the key. It works without a list field too; then only the placing and
// moving keys do nothing.
void EditLabelFormat() {
  DefinitionField* current = FirstListField();
  Prog.Edit.current_row = 1;
  Prog.PresortWarned = false;
  EditorEnd end = kEditing;
  while (end == kEditing) {
    ShowFunctionKeyBar(kEditorKeyBar);
    if (current != nullptr) {
      // The label frame is moved for the row of the current field before the field is drawn over
      // it.
      MoveLabelFrame(FieldScreenRow(*current));
      DrawListField(*current, true);
      GotoXY(FieldScreenColumn(*current), FieldScreenRow(*current));
    }
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    // The highlight goes before the key is handled, because the key may change the current field.
    if (current != nullptr) DrawListField(*current, false);
    // Only keys reported as extended have a use here; others just lead to another pass.
    if (!key.Extended) {
      continue;
    }
    switch (key.code) {
      case kKeyReturn: case kKeyCtrlJ: case kKeyF3:
        if (current == nullptr) break;
        // Ctrl-J drops the remembered position first, so the placement does not start from the
        // field's former place.
        if (key.code == kKeyCtrlJ) RememberPosition(Prog.Edit, FieldNumber(current), {});
        (void)PlaceLookupField(kPlaceListField, current);
        // Placing may have changed the field's state, so it is drawn again before the cursor moves
        // on.
        DrawListField(*current, false);
        current = NextScreenField(Screens.RecordScreen, current, true, true);
        break;
      case kKeyF1: ShowContextHelp(); break;
      case kKeyF2: end = SaveFormat(); break;
      case kKeyF4: {
        const int choice = ChooseFromScreenMenu(kSpecialMenuScreen);
        if (choice > 0) RunSpecialChoice(choice);
        break;
      }
      case kKeyF9:
        end = ClearLabel();
        if (end == kF9Again) Prog.F9Return = true;
        break;
      case kKeyF10:
        if (ShowMessage(kLeaveMessage, "This Format") == 'Y') end = kGivenUp;
        break;
      default:
        if (current != nullptr) current = MoveToField(Screens.RecordScreen, current, key.code, false);
        break;
    }
  }
  // A save and F9 leave GivenUp false, which lets EditLabelLayoutLoop tell them from leaving.
  if (end == kGivenUp) Prog.GivenUp = true;
}

}  // namespace labeldef
