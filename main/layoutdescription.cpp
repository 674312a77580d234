/*
 * Turns a list's layout into a printed description and lets the operator change the types and
 * masks of its input fields. The description is built as plain lines from a walk over the field
 * ring, and the printing code sends them through the shared PrintEngine. Editing is a loop that
 * draws the record screen, marks the current field, shows its details and acts on one choice per
 * pass. Changes go straight into the caller's layout and reach the files through the save choice.
 * Depths and index field numbers both count the input fields in ring order from 1.
 */
#include "main/layoutdescription.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "common/listdata/layout.h"
#include "common/listdata/printengine.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace ovmain {

namespace {

constexpr int kTypeScreen = 1;
constexpr int kFieldValuesKeyBar = 17;
constexpr int kFieldTypesKeyBar = 64;
constexpr int kMessageCancel = 20;
constexpr int kMessageEntryError = 67;
constexpr int kMessageFileError = 144;
constexpr int kGeneratedEntry = 17;
constexpr int kZipPlus4Entry = 18;
constexpr std::size_t kTypeNameWidth = 20;
constexpr int kLastPickedMask = 14;

// The texts are all 21 characters wide, so the blank lead of a level's further segments lines up
// with them. The level number indexes this array, so it needs a text for each level in
// IndexDefinitions.
constexpr std::array<std::string_view, 3> kIndexLevels = {"  Primary            ", "  Secondary          ",
                                                        "  Tertiary           "};

bool IsCalculated(const DefinitionField& f) { return TypeOfField(f) == FieldType::CalculatedField; }
bool IsLookUp(const DefinitionField& f) { return TypeOfField(f) == FieldType::LookUpField; }

// The input fields of the layout in ring order.
std::vector<const DefinitionField*> InputFields(const DefinitionHeader& layout) {
  std::vector<const DefinitionField*> fields;
  // Returning false keeps the walk going round the whole ring. The collected pointers still belong
  // to the layout and are good only as long as its fields are.
  WalkFieldRing(layout.FieldRing, [&fields](DefinitionField* node) {
    if (IsInputField(*node)) fields.push_back(node);
    return false;
  });
  return fields;
}

// The prompt label of an input field: the text item before it.
std::string PromptLabelOf(const DefinitionField& field) {
  // A ring of one field has itself as its neighbour, so that case counts as having no label, like
  // a missing neighbour or one that is not a text item.
  if (field.Prev == nullptr || field.Prev == &field || field.Prev->Kind != kTextItem) return {};
  std::string label = field.Prev->Text;
  Trim(label);
  return label;
}

// Fills up with blanks but does not cut, so a text longer than the width pushes the following
// columns to the right.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// A mask as the operator reads it: its input positions as underscores.
std::string ShownMask(int mask) {
  std::string text(MaskText(mask));
  std::replace(text.begin(), text.end(), ' ', '_');
  return text;
}

// The letters calculated fields name numeric and calculated fields by.
char VariableLetter(int n) { return n < 26 ? static_cast<char>('A' + n) : static_cast<char>('a' + n - 26); }

std::string FieldLine(const DefinitionField& field, int depth) {
  std::string label = PromptLabelOf(field);
  label = label.empty() ? "< No Prompt Label Specified >" : UpperCase(label);
  // A lookup field shows its length in two parts, the first four characters and the rest: a length
  // of 34 reads "4:30". Lengths below 4 show a rest of 0.
  const std::string length =
      IsLookUp(field) ? "4:" + std::to_string(std::max(0, field.Length - 4)) : std::to_string(field.Length);
  std::string line = fmt::format("{:>3} {}{:>5}{:>7}", depth, Padded(label, 35), field.RecordOffset, length);
  if (IsLookUp(field)) return line + "   Lookup #" + std::to_string(FieldLookupTable(field));
  std::string type = FieldTypeName(field.FieldType);
  Trim(type);
  return line + "   " + type;
}

void AddIndexLines(const DefinitionHeader& layout, const ListEntry& list, std::vector<std::string>& lines) {
  const std::vector<const DefinitionField*> fields = InputFields(layout);
  lines.push_back("Fields used in the index:");
  lines.push_back("{s    Index Level        Label                        Length  {s");
  bool any = false;
  for (std::size_t k = 0; k < list.IndexDefinitions.size(); ++k) {
    bool first = true;
    for (const IndexSegment& segment : list.IndexDefinitions[k]) {
      // Field number 0 marks an unused segment and gives no line. A number beyond the input fields
      // still gets its line, with an empty label.
      if (segment.FieldNumber == 0) continue;
      const int n = segment.FieldNumber;
      const std::string label =
          n >= 1 && n <= static_cast<int>(fields.size()) ? UpperCase(PromptLabelOf(*fields[static_cast<std::size_t>(n - 1)])) : "";
      // The level name stands on the level's first used segment; further segments get blanks of
      // the same width.
      const std::string lead = first ? std::string(kIndexLevels[k]) : std::string(kIndexLevels[k].size(), ' ');
      lines.push_back(fmt::format("{}{}{:>5}", lead, Padded(label, 30), segment.SegmentLength));
      first = false;
      any = true;
    }
  }
  if (!any) lines.push_back("< No Index Values Specified >");
}

// --- changing field types ----------------------------------------------------------
int DisplayWidth(const DefinitionField& field) { return field.Length + MaskLiteralCount(field.Mask, field.Length); }

// The current field: a bar of its display width in reverse colours.
void MarkField(const DefinitionHeader& layout, const DefinitionField& field) {
  // Window and field places both count from 1, hence the subtraction: a window at column 10 with a
  // field at column 1 puts the bar at screen column 10.
  WriteOnPage(layout.Left - 1 + field.Column, layout.Top - 1 + field.Row, 0, 7,
              std::string(static_cast<std::size_t>(DisplayWidth(field)), ' '));
}

// The popup takes one string cut into items of equal width, the title first. Longer names are
// therefore shortened to the width, or every item after them would shift.
std::string TypePopup(std::string_view title, const std::vector<std::string>& names) {
  std::string text = Padded(std::string(title), kTypeNameWidth);
  for (const std::string& name : names) text += Padded(name.substr(0, kTypeNameWidth), kTypeNameWidth);
  return text;
}

// The type the operator picks from screen 1 and its lists; 0 for none.
int ChooseFieldType() {
  ShowFunctionKeyBar(kFieldValuesKeyBar);
  const int entry = ChooseFromScreenMenu(kTypeScreen);
  if (entry == kGeneratedEntry) {
    const std::array<int, 3> types = {FieldTypeCode(FieldType::CalculatedField), FieldTypeCode(FieldType::MatchCodeField),
                                      FieldTypeCode(FieldType::CounterField)};
    const int row = ChooseFromPopup(TypePopup("Generated Fields", {"Calculated Field", "Match Code Field", "Counter Field"}),
                                    kTypeNameWidth, 1);
    // Rows count from 1 below the title, so row 2 picks the match code type. Leaving the popup
    // without a row falls outside the range and gives 0.
    return row >= 1 && row <= 3 ? types[static_cast<std::size_t>(row - 1)] : 0;
  }
  if (entry == kZipPlus4Entry) {
    std::vector<std::string> names;
    const int first = FieldTypeCode(FieldType::DeliveryAddressField);
    const int last = FieldTypeCode(FieldType::UrbanNameField);
    // Relies on the type codes from the delivery address to the urban name being consecutive: the
    // rows are listed in code order, so row 1 maps back to the first code and row 3 to the first
    // plus 2.
    for (int t = first; t <= last; ++t) names.push_back(FieldTypeName(static_cast<std::uint8_t>(t)));
    const int row = ChooseFromPopup(TypePopup("ZIP+4 Types", names), kTypeNameWidth, 1);
    return row >= 1 && row <= last - first + 1 ? first + row - 1 : 0;
  }
  return TypeOfScreenOneEntry(entry);
}

// Choice 3 on the field: true when its type changed.
bool ChangeTypeOf(DefinitionHeader& layout, DefinitionField& field) {
  if (IsLookUp(field) || IsCalculated(field)) {
    (void)ShowMessage(kMessageEntryError, "You may not change LookUp or Calculated Data types");
    return false;
  }
  const int type = ChooseFieldType();
  // No choice and the type the field already has both count as unchanged, so the operator is not
  // asked about losing changes later.
  if (type == 0 || type == field.FieldType) return false;
  return ChangeFieldType(layout, field, static_cast<std::uint8_t>(type));
}

// Choice 4: true when the mask changed. F10 keeps the mask as it was.
bool ChangeMaskOf(DefinitionField& field) {
  const int mask = PickMask();
  // A mask of 0 passes this test and clears the field's mask; a negative result means that the
  // pick was given up.
  if (mask < 0 || mask == field.Mask) return false;
  field.Mask = static_cast<std::uint8_t>(mask);
  return true;
}

DefinitionField* FirstInput(DefinitionHeader& layout) {
  return WalkFieldRing(layout.FieldRing, [](DefinitionField* node) { return IsInputField(*node); });
}

DefinitionField* LastInput(DefinitionHeader& layout) {
  DefinitionField* last = nullptr;
  // The ring is walked forwards to its end and each input field replaces the one before, so the
  // last one remains. The result is null for a layout without input fields.
  WalkFieldRing(layout.FieldRing, [&last](DefinitionField* node) {
    if (IsInputField(*node)) last = node;
    return false;
  });
  return last;
}

}  // namespace

int TypeOfScreenOneEntry(int entry) {
  if (entry >= 1 && entry <= 11) return entry;
  // Type 12 has no entry of its own, so entry 12 gives 13 and entry 16 gives 17. Entries 17 and 18
  // open lists and are handled by ChooseFieldType before it calls this.
  if (entry >= 12 && entry <= 16) return entry + 1;
  return 0;
}

std::vector<std::string> LayoutDescriptionTitles(const DefinitionHeader& layout, const ListEntry& list) {
  // The print markers come in pairs, one to switch a style on and one to switch it off, so a style
  // does not run into the next line.
  return {"{bLayout Description for: {s" + list.Description.Text() + "{s{b", "{bLayout Name: " + layout.Title + "{b"};
}

std::vector<std::string> LayoutDescriptionLines(const DefinitionHeader& layout, const ListEntry& list,
                                                const std::vector<ListEntry>& users, int width) {
  // A nonzero FunctionKeyExit is what marks a layout with calculated fields here; it turns on the
  // variable column and the formula lines.
  const bool calculated = layout.FunctionKeyExit != 0;
  std::vector<std::string> lines;
  lines.push_back(std::string("Depth       Field Name              Start Length    Type") +
                  (calculated ? "       Variable" : ""));
  // The width is held at 1 or more because a negative number cast to an unsigned size would ask
  // for an enormous string.
  lines.push_back(std::string(static_cast<std::size_t>(std::max(width, 1)), '-'));
  int depth = 0;
  int variables = 0;
  for (const DefinitionField* field : InputFields(layout)) {
    std::string line = FieldLine(*field, ++depth);
    const FieldType type = TypeOfField(*field);
    const bool variable = calculated && (type == FieldType::NumericField || type == FieldType::CalculatedField);
    // Letters go to numeric and calculated fields alike in ring order: the first 26 get A to Z,
    // the 27th gets a. After 52 the letters are used up and further fields are listed without one.
    if (variable && variables < 52) {
      // FieldLine fills 54 characters before the type name, which gets 20 more, so with four
      // blanks the letter stands in column 79.
      line = Padded(line, 54 + kTypeNameWidth) + "    " + VariableLetter(variables++);
    }
    lines.push_back(line);
    if (calculated && type == FieldType::CalculatedField) lines.push_back("     Formula = " + field->Text);
  }
  lines.push_back("");
  lines.push_back(fmt::format("                    Total Record Length     {:>5}", LayoutRecordLength(layout)));
  lines.push_back("");
  AddIndexLines(layout, list, lines);
  lines.push_back("");
  lines.push_back("Lists that currently use " + layout.Title);
  lines.push_back("List Name                    Filename");
  for (const ListEntry& user : users) {
    lines.push_back(Padded(user.Description.Text(), 30) + user.DataDrive + ":" + user.GroupChar + user.ListName.Text());
  }
  return lines;
}

void PrintLayoutDescription(const DefinitionHeader& layout, const ListEntry& list, const std::vector<ListEntry>& users) {
  // The job is opened first because the page width is read from PrintEngine afterwards, and the
  // titles must be in place before the page header is printed.
  OpenPrintJob(ListDirectory.DirHeader.OutputDevice, true);
  PrintEngine.TitleLineCount = 0;
  for (const std::string& title : LayoutDescriptionTitles(layout, list)) {
    PrintEngine.TitleLines[static_cast<std::size_t>(PrintEngine.TitleLineCount++)] = title;
  }
  PrintPageHeader();
  for (const std::string& line : LayoutDescriptionLines(layout, list, users, PrintEngine.PageWidth)) {
    // A cancelled job skips the remaining lines but still goes through FinishPrintout.
    if (PrintEngine.PrintCancelled) break;
    PrintLine(line);
  }
  FinishPrintout();
}

int PickMask() {
  constexpr int kWidth = static_cast<int>(kMaskLength) + 4;
  std::string items = Padded("Mask Types", kWidth);
  for (int n = 1; n <= kLastPickedMask; ++n) {
    // An empty mask keeps a blank row instead of being left out, so the row number picked is also
    // the mask number.
    items += Padded(MaskText(n).empty() ? std::string() : fmt::format("{:>2} {}", n, ShownMask(n)), kWidth);
  }
  const std::string saved_topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "PICK MASK";
  const int row = ChooseFromPopup(items, kWidth, 1);
  Windows.HelpTopicName = saved_topic;
  // The two results differ for the caller: -1 leaves the field's mask alone, while 0 from a blank
  // row removes it.
  if (row == 0) return -1;
  return MaskText(row).empty() ? 0 : row;
}

void ShowFieldInfo(const DefinitionHeader& layout, const DefinitionField& field, DefinitionHeader& info) {
  // The window takes rows 5 to 8 or 15 to 18, whichever half of the screen the field is not in, so
  // it does not cover the marked field.
  const int top = layout.Top - 1 + field.Row > 12 ? 5 : 15;
  DefineWindow(info, "", 5, 5 + 40 - 1, top, top + 3, 3, 15, 4, 15, 4, false, "");
  OpenWindow(info, true);
  std::string type;
  switch (TypeOfField(field)) {
    case FieldType::WalkingSequenceField: type = "Walking Sequence   "; break;
    case FieldType::MatchCodeField: type = "Match Code         "; break;
    case FieldType::CounterField: type = "Counter Field      "; break;
    default: type = FieldTypeName(field.FieldType); break;
  }
  const std::string mask = field.Mask == 0 || MaskText(field.Mask).empty() ? "        NONE        " : ShownMask(field.Mask);
  // The field is found by its address, so it must be the layout's own node and not a copy; a field
  // that is not found shows depth 0.
  const int depth = [&] {
    const std::vector<const DefinitionField*> fields = InputFields(layout);
    const auto at = std::find(fields.begin(), fields.end(), &field);
    return at == fields.end() ? 0 : static_cast<int>(at - fields.begin()) + 1;
  }();
  // Each line is padded to 38 characters, which fills columns 6 to 43 inside the border at 5 and
  // 44.
  WriteOnPage(6, top, 15, 4, Padded("Field Type   : " + type, 38));
  WriteOnPage(6, top + 1, 15, 4, Padded("Field Length : " + std::to_string(field.Length), 38));
  WriteOnPage(6, top + 2, 15, 4, Padded("Field Mask   : " + mask, 38));
  WriteOnPage(6, top + 3, 15, 4, Padded("Field Depth  : " + std::to_string(depth), 38));
}

void ChangeFieldTypes(DefinitionHeader& layout, int record) {
  DefinitionField* field = FirstInput(layout);
  if (field == nullptr) {
    ShortBeep();
    return;
  }
  const std::string saved_topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "LAYOUT TYPES";
  // The window shows the layout's own ring under another title; only the
  // layout owns the ring.
  DefinitionHeaderFields window = layout;
  window.Title = "Field Values";
  OpenWindow(window, true);
  bool changed = false;
  bool done = false;
  while (!done) {
    // Each pass draws all fields again, since a new type or mask can change the widths and the
    // details window may have covered some of them. The bar comes after the fields so that they do
    // not paint over it.
    DrawScreenFields(window, layout.FieldRing);
    MarkField(layout, *field);
    DefinitionHeader info;
    ShowFieldInfo(layout, *field, info);
    int choice = 0;
    ReadFunctionKeyChoice(kFieldTypesKeyBar, choice);
    CloseWindow(info);
    switch (choice) {
      case 1: ShowContextHelp(); break;
      case 2: {
        int written = record;
        // A failed save shows the file error and stays in the loop with the edits intact; a
        // successful one ends the editing.
        if (SaveScreen(layout, written, kLayoutFiles.header, kLayoutFiles.fields) != kDosOk) {
          (void)ShowMessage(kMessageFileError, kLayoutFiles.header);
        } else {
          done = true;
        }
        break;
      }
      // The call stands to the left of the "or" so that it runs even when an earlier change has
      // been noted; the other way round, second changes would be skipped.
      case 3: changed = ChangeTypeOf(layout, *field) || changed; break;
      case 4: changed = ChangeMaskOf(*field) || changed; break;
      case 10:
        // The question comes up only after a change, and an answer other than Y goes on editing.
        // The edits exist in the loaded layout alone, so they are gone once the caller frees it.
        done = !changed || ShowMessage(kMessageCancel, "and lose changes") == 'Y';
        break;
      case 11: field = FirstInput(layout); break;
      case 12: field = NextScreenField(layout, field, true, true); break;
      case 13: field = NextScreenField(layout, field, false, true); break;
      case 14: field = LastInput(layout); break;
      case 15: field = MoveToField(layout, field, kKeyPgUp, false); break;
      case 16: field = MoveToField(layout, field, kKeyPgDn, false); break;
      default: break;
    }
    // A choice such as the type menu puts up its own key bar, so the record of the shown bar is
    // cleared and the next pass draws this one again.
    KeyBars.ShownKeyBar = kNoKeyBar;
  }
  CloseWindow(window);
  Windows.HelpTopicName = saved_topic;
}

}  // namespace ovmain
