/*
 * Lets the user pick, build, edit, join and delete the selection sets of a list, and decides for
 * the current record whether it is selected. RunSelectionDialog clears the selection in force,
 * runs the directory and the criteria editor until they end with a choice, and puts that choice
 * into the shared Selection state; in a batch run a parameter chooses instead. InitSelection hands
 * the entry points to the sequencing code as hooks. A pass over the records has to start with
 * ResetSelectionCounters and test a record once, because RecordPassesSelection advances the
 * sampling and output counters that Selection holds.
 */
#include "common/listdata/selectionsets.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/listdata/batch.h"
#include "common/listdata/datafile.h"
#include "common/listdata/dbase.h"
#include "common/listdata/fields.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/printengine.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/selection.h"
#include "common/listdata/sequence.h"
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
#include "platform/dos.h"

namespace {

// Kind field places: OutputLimit and IncludesHidden lie in the title area
// (TitleTail holds header bytes 31 to 60), the sampling bytes in
// KindFields119 (header bytes 119 to 124).
constexpr std::size_t kLimitAt = 0;           // header byte 31
constexpr std::size_t kIncludesHiddenAt = 29; // header byte 60
// A 16-bit number, so it also takes the next byte; that is why the following place is 3 and not 2.
constexpr std::size_t kSampleEveryAt = 1;     // header byte 120
constexpr std::size_t kSampleAllButAt = 3;    // 122
constexpr std::size_t kSamplingOnAt = 4;      // 123
// Set by a limit as well as by sampling. UseSelectionSet ignores a stored limit while this byte is
// not 1.
constexpr std::size_t kLimitsOnAt = 5;        // 124

// Numbers for ShowMessage. For 17, 41, 66, 127 and 130 the callers act on the key it returns and
// take 'Y' as consent; the other three just inform.
constexpr int kMessageCancel = 17;
constexpr int kMessageNoCriteria = 41;
constexpr int kMessageSaveCriteria = 66;
constexpr int kMessageDeleteSet = 127;
constexpr int kMessageTooManySets = 128;
constexpr int kMessageClearCriteria = 130;
constexpr int kMessageNothingToSave = 133;
constexpr int kMessageSecondTable = 185;

constexpr int kDirectoryKeyBar = 21;
constexpr int kMultipleKeyBar = 39;
constexpr int kCriteriaKeyBar = 20;
constexpr int kOperatorMenu = 10;
constexpr int kConditionMenu = 11;
// The rows carry the letters A to U, and MoveDirectoryBar accepts exactly those 21 letters, so the
// two have to change together.
constexpr int kVisibleRows = 21;
constexpr int kPageStep = 20;
constexpr int kCriteriaPageRows = 22;
constexpr int kStatusRow = 25;
constexpr int kPromptRow = 24;

// --- small helpers -------------------------------------------------------------------

std::string FitName(std::string_view name) { return std::string(name.substr(0, kSelectionNameLength)); }

// Moves a definition out of `from`, which keeps its values and is left
// without a ring.
DefinitionHeader TakeSet(DefinitionHeader& from) {
  // The plain header part is copied, but the ring changes hands. EditSet relies on this: it frees
  // the editor's set right after the take, which must not release the nodes the result now holds.
  DefinitionHeader taken;
  static_cast<DefinitionHeaderFields&>(taken) = from;
  taken.FieldRing = std::move(from.FieldRing);
  return taken;
}

void FreeSet(DefinitionHeader& set) { FreeScreenFields(set, 0); }

bool HasCriteria(const DefinitionHeader& set) { return set.FieldRing != nullptr; }

// The walk stops at the first node for which the function returns true and gives that node back;
// null means that no node matched.
bool SetHasOperator(const DefinitionHeader& set, int op) {
  return WalkFieldRing(set.FieldRing, [op](DefinitionField* node) { return node->Mask == op; }) != nullptr;
}

// A record's status: active, hidden or deleted. Own-format lists keep it in
// the record header; a table list has dBASE's deletion mark and the
// hidden-record file.
enum class RecordState { Active, Hidden, Deleted };
// Brings the two ways of keeping a status to one answer, so that RecordPassesSelection need not
// know the kind of list.
RecordState CurrentRecordState() {
  if (ListDirectory.CurrentEntry.DbaseList != 0) {
    switch (DbfRecordStateOf(ListDirectory.ListBasePath, ListDatabase.CurrentRecordNumber, ListDatabase.RecordBuffer)) {
      case DbfRecordState::Live: return RecordState::Active;
      case DbfRecordState::Hidden: return RecordState::Hidden;
      case DbfRecordState::Deleted: return RecordState::Deleted;
    }
  }
  // The first three bytes of an own-format record are the status number. A value that is neither
  // active nor hidden counts as deleted.
  const std::uint32_t status = GetInt3(ListDatabase.RecordBuffer, 0);
  if (status == kRecordActive) return RecordState::Active;
  if (status == kRecordHidden) return RecordState::Hidden;
  return RecordState::Deleted;
}

// Joined sets are combined from left to right, unlike the criteria inside one set. Sets A OR B AND
// C give (A OR B) AND C: with A true, B and C false the result is false, where criteria joined the
// same way inside one set would give true. The connector of the first set is not used.
bool CriteriaPass() {
  if (Selection.Joined.empty()) return EvaluateCriteria(Selection.Set.FieldRing);
  bool result = EvaluateCriteria(Selection.Joined.front().Set.FieldRing);
  for (std::size_t i = 1; i < Selection.Joined.size(); ++i) {
    const bool holds = EvaluateCriteria(Selection.Joined[i].Set.FieldRing);
    result = Selection.Joined[i].Connector == SetConnector::Or ? (result || holds) : (result && holds);
  }
  return result;
}

// Asks a one-line question; false for F10.
bool Ask(std::string_view help_name, std::string_view prompt, std::string_view default_text, int width, int char_class,
         std::string& answer) {
  // The answer is overwritten even when F10 ends the prompt, so a caller has to look at the result
  // before using it.
  std::uint8_t end_key = 0;
  answer = PromptLine(help_name, prompt, default_text, width, char_class, end_key);
  return end_key != kKeyF10;
}

// The sign of the number tells the kind: -10 reads "1 in 10" at random, while a positive 10 counts
// records and reads as a select or an all-except line. Empty when sampling is off, which
// SelectionSummaryLines takes as no line.
std::string SamplingText(const DefinitionHeader& set) {
  const int n = SelectionSampleEvery(set);
  if (!SelectionSamplingOn(set) || n == 0) return {};
  if (n < 0) return "Random Sampling Factor( 1 in " + std::to_string(-n) + ")";
  return std::string(SelectionSampleAllBut(set) ? "Select all except every" : "Select every") + IntToStrWidth(n, 5) +
         "th item in set";
}

// The key-bar wait with the "And/Or" caption of choice 6 while more than one
// set is listed.
int ReadDirectoryChoice(int bar, bool and_or, int start) {
  (void)ReadKeyBarRecord(bar);
  // Has to come between reading the bar's record and showing the bar, because it changes the
  // captions just read. A caption that the record brings along is kept.
  if (and_or && KeyBars.CurrentKeyBar.Captions[5].empty()) KeyBars.CurrentKeyBar.Captions[5] = " And/Or";
  ShowFunctionKeyBar(bar);
  int choice = start;
  ReadFunctionKeyChoice(bar, choice);
  KeyBars.ShownKeyBar = kNoKeyBar;
  return choice;
}

// Screen 11: 1 no selection, 2 OR, 3 AND; 0 when left.
int AskCondition() { return ChooseFromScreenMenu(kConditionMenu); }

// --- the directory window ---------------------------------------------------------------

struct DirectoryView {
  // Sorted by name, as ReadSelectionDirectory returns them. The number shown beside a set is its
  // index here plus 1, not its record number in the file.
  std::vector<SelectionSetEntry> sets;
  int top = 0;     // index of the first row shown
  int cursor = 0;  // index of the bar
};

// The letter belongs to the row and the number to the set: with top at 5 the first row shows "A"
// and number 6. Rows past the end are written as blanks, which wipes what stood there before a set
// was deleted or the list scrolled. A line is 1 + 1 + 30 + 1 + 3 = 36 characters.
void PaintDirectory(const DefinitionHeader& window, const DirectoryView& view) {
  for (int row = 1; row <= kVisibleRows; ++row) {
    const int index = view.top + row - 1;
    std::string line(36, ' ');
    if (index < static_cast<int>(view.sets.size())) {
      line = std::string(1, static_cast<char>('A' + row - 1)) + " " +
             PadRight(view.sets[static_cast<std::size_t>(index)].Name, 30, ' ') + " " + IntToStrWidth(index + 1, 3);
    }
    const bool bar = index == view.cursor;
    WriteStringAt(window.Left, window.Top + row - 1, bar ? 0 : 14, bar ? 7 : 1, line);
  }
}

// Choices 11 to 16 go to the first set, down, up, to the last set, a page back and a page forward.
// A letter counts from the first row shown, so "C" with top at 5 goes to index 7. Callers pass 0
// to move nothing and merely bring the cursor back into range and into view.
void MoveDirectoryBar(DirectoryView& view, int choice) {
  const int count = static_cast<int>(view.sets.size());
  switch (choice) {
    case 11: view.cursor = 0; break;
    case 12: view.cursor = std::min(view.cursor + 1, count - 1); break;
    case 13: view.cursor = std::max(view.cursor - 1, 0); break;
    case 14: view.cursor = count - 1; break;
    case 15: view.cursor = std::max(view.cursor - kPageStep, 0); break;
    case 16: view.cursor = std::min(view.cursor + kPageStep, count - 1); break;
    default:
      if (choice >= 'A' && choice <= 'U') view.cursor = std::min(view.top + (choice - 'A'), count - 1);
      break;
  }
  // The inner max covers an empty list, where count - 1 would give clamp an upper bound below its
  // lower one.
  view.cursor = std::clamp(view.cursor, 0, std::max(count - 1, 0));
  // Scrolls just far enough to show the bar: cursor 25 with top 0 gives top 25 - 21 + 1 = 5, which
  // puts the bar on the last row.
  if (view.cursor < view.top) view.top = view.cursor;
  if (view.cursor >= view.top + kVisibleRows) view.top = view.cursor - kVisibleRows + 1;
}

void OpenDirectoryWindow(DefinitionHeader& window) {
  DefineWindow(window, "Directory of Selection Sets", 3, 38, 2, 22, 3, 15, 1, 14, 1, true, "selection");
  OpenWindow(window, true);
}

// --- the criteria editor --------------------------------------------------------------------

enum class EditorEnd { Saved, Temporary, NoSelection, Cancelled, Kept };

struct CriteriaEditor {
  DefinitionHeader set;          // the set being built: header and criteria ring
  int record = -1;               // the set being edited, -1 for a new one
  // The connector given to criteria added from now on; those already in the ring keep theirs. It
  // is stored with the new criterion and joins it to the one that follows.
  bool or_mode = true;
  bool multi = false;
  // The field on which F5 switched Multi on. It points into the ring of Screens.RecordScreen and
  // is not owned here; moving the bar to another field switches Multi off.
  DefinitionField* multi_field = nullptr;
};

// Takes the words from the operator menu's own screen, so the status line reads like the menu.
// This needs field number `op` of that screen to belong to operator `op`, the same pairing by
// which RunCriteriaEditor uses the menu's choice as the operator. Empty when the screen cannot be
// loaded.
std::string OperatorName(int op) {
  DefinitionHeader menu;
  // Each of the two file names falls back to the program's default on its own when the
  // configuration leaves it empty.
  if (LoadScreen(menu, -kOperatorMenu, Config.ScreenFiles.header.empty() ? kScreenFiles.header : Config.ScreenFiles.header,
                 Config.ScreenFiles.fields.empty() ? kScreenFiles.fields : Config.ScreenFiles.fields) != LoadScreenStatus::Loaded) {
    FreeSet(menu);
    return {};
  }
  std::string name = ScreenFieldText(menu, op);
  FreeSet(menu);
  return name;
}

// Field places count from 1 inside the window, hence the - 1: column 1 in a window whose left side
// is 2 is screen column 2.
int FieldScreenColumn(const DefinitionField& field) { return Windows.CurrentWindow.Left + field.Column - 1; }
int FieldScreenRow(const DefinitionField& field) { return Windows.CurrentWindow.Top + field.Row - 1; }
// A lookup field is entered by its code, so its bar has the width of the code rather than the
// field's length.
int DisplayWidth(const DefinitionField& field) {
  return TypeOfField(field) == FieldType::LookUpField ? static_cast<int>(kLookupCodeWidth) : field.Length;
}

// Writes blanks over the field, hiding its text until DrawScreenFields is called again. A field of
// length 0 still gets one column, so the bar stays visible.
void DrawFieldBar(const DefinitionField& field, int foreground, int background) {
  WriteStringAt(FieldScreenColumn(field), FieldScreenRow(field), foreground, background,
                std::string(static_cast<std::size_t>(std::max(DisplayWidth(field), 1)), ' '));
}

// Both captions are 15 characters long, so one covers the other completely; RunCriteriaEditor
// blanks the same 15 columns when it ends.
void ShowConnectorMode(const CriteriaEditor& editor) {
  WriteStringAt(60, 1, 15, 4, editor.or_mode ? " OR Condition  " : " AND Condition ");
}

// The following input fields of the same length that do not lie above the
// field: the fields Multi also tests.
std::vector<DefinitionField*> MultiFields(DefinitionHeader& screen, DefinitionField* field) {
  // Ring order decides what follows: nodes before the field are passed over, and so is the field
  // itself. With input fields of lengths 30, 5, 30 down the screen, the first one yields the
  // third. An empty result makes F5 beep.
  std::vector<DefinitionField*> found;
  bool after = false;
  (void)WalkFieldRing(screen.FieldRing, [&](DefinitionField* node) {
    if (node == field) {
      after = true;
    } else if (after && IsInputField(*node) && node->Length == field->Length && node->Row >= field->Row) {
      found.push_back(node);
    }
    // False keeps the walk going, since the matches are gathered on the side and the whole ring
    // has to be seen.
    return false;
  });
  return found;
}

// Types the value into a copy of the field with its mask. False for F10.
bool TypeValueInField(const DefinitionField& field, std::string_view prompt, std::string& value) {
  // The entry works on a copy, so the layout field keeps its text and settings. Required and
  // AutoAdvance are cleared because those rules belong to entering a record and not to a
  // comparison value.
  DefinitionField entry = field;
  entry.Text.clear();
  entry.Required = 0;
  entry.AutoAdvance = 0;
  if (TypeOfField(field) == FieldType::LookUpField) entry.Length = static_cast<std::uint8_t>(kLookupCodeWidth);
  WriteStringAt(1, kPromptRow, 14, 0, PadRight(prompt, kScreenColumns, ' '));
  const std::uint8_t key = EditField(entry, false);
  WriteStringAt(1, kPromptRow, 7, 0, std::string(kScreenColumns, ' '));
  // Filled in for F10 too; the false result tells the caller to drop it.
  value = entry.Text;
  return key != kKeyF10;
}

// The added and changed dates of the record header are pseudo fields with type numbers of their
// own, so they are tested beside the ordinary date type.
bool IsDateEntry(const DefinitionField& field) {
  const FieldType type = TypeOfField(field);
  return type == FieldType::DateField || field.FieldType == kAddedDateFieldType || field.FieldType == kUpdatedDateFieldType;
}

// One criterion on the field with the operator: its value asked as the
// operator needs it, then added. False when it was left with F10.
bool EnterCriterion(CriteriaEditor& editor, DefinitionField& field, int op) {
  // The operator has to lie within 1 to 19: FindSelectionOperator gives null outside that range
  // and its result is used at once. RunCriteriaEditor makes that test before the call.
  ShowStatusText("Operator : " + OperatorName(op));
  const bool date = IsDateEntry(field);
  std::string value, upper;
  switch (FindSelectionOperator(op)->Value) {
    case SelectionValueKind::InField:
      // Both values are asked before a node is made, so F10 at the second prompt leaves the ring
      // as it was instead of holding half a range.
      if (op == kSelectRange) {
        if (!TypeValueInField(field, date ? "Enter Start YR/MO/DA" : "Enter Lower Value", value)) return false;
        if (!TypeValueInField(field, date ? "Enter Ending YR/MO/DA" : "Enter Upper Value", upper)) return false;
        return NewRangeCriterion(editor.set, field, value, upper, editor.multi, editor.or_mode) != nullptr;
      }
      if (!TypeValueInField(field, date ? "Enter Date (YR/MO/DA)" : "Enter Comparison Value", value)) return false;
      break;
    case SelectionValueKind::Count:
      if (!Ask("", std::string(op == kSelectLongerThan ? "Longer than" : "Shorter than") + " how many characters? ", "",
               2, 10, value)) {
        return false;
      }
      break;
    case SelectionValueKind::TableFile:
      // The program holds one table at a time, loaded from the first criterion with operator 15 or
      // 16. A second table criterion would be tested against the first one's file, so it is
      // refused.
      if (SetHasOperator(editor.set, kSelectInTable) || SetHasOperator(editor.set, kSelectNotInTable)) {
        ShowMessage(kMessageSecondTable);
        return false;
      }
      if (!Ask("SELECTION TABLE", "Enter Table file name: ", "", 40, 1, value)) return false;
      break;
    case SelectionValueKind::None:
      // The header flag is what lets hidden records through, as UseSelectionSet copies it to
      // SelectHidden. The criterion added below makes the choice visible in lists and lets Del
      // take it back.
      if (op == kSelectIncludeHidden) SetSelectionIncludesHidden(editor.set, true);
      break;
  }
  // Also false when the ring is full and NewCriterion returns null after its own message.
  return NewCriterion(editor.set, field, op, value, editor.multi, editor.or_mode) != nullptr;
}

// "Enter Name for Selection Set " until a name is given; false for F10.
bool AskSetName(std::string_view default_name, std::string& name) {
  // A name made of blanks is empty after Trim and is asked for again; F10 is the way out.
  for (;;) {
    if (!Ask("SELECTION NAME", "Enter Name for Selection Set ", default_name, static_cast<int>(kSelectionNameLength), 1,
             name))
      return false;
    Trim(name);
    if (!name.empty()) return true;
  }
}

// Saves the editor's set under a name; `overwrite` writes it over the set
// being edited. False when nothing was saved.
bool SaveEditedSet(CriteriaEditor& editor, bool overwrite) {
  std::string name;
  // An edited set offers its present name as the default, a new one starts with an empty line.
  if (!AskSetName(editor.record >= 0 ? std::string_view(editor.set.Title) : std::string_view{}, name)) return false;
  editor.set.Title = FitName(name);
  // The directory lists sets by this number, so a set saved with another layout number would not
  // appear for this list.
  editor.set.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
  // A local copy: whatever number the save assigns does not reach editor.record. -1 stands for a
  // set that has no record yet.
  int record = overwrite ? editor.record : -1;
  if (!overwrite) editor.set.FirstField = -1;  // a new set gets a chain of its own
  return SaveSelectionSet(editor.set, record);
}

void ShowSummaryWindow(const DefinitionHeader& set, std::string_view name);
void ShowSummary(const std::vector<const DefinitionHeader*>& sets, std::string_view name, bool on_printer);

// F4: the sampling type and its number.
void AskSampling(CriteriaEditor& editor) {
  // Runs until a positive number is given or the prompt is left with F10. Limit and sampling are
  // separate settings, so a set can have both after two calls; the three sampling types replace
  // one another.
  const std::string items = PopupText(
      "Sample Type", 22, {"Nth Sampling", "All but Nth Sampling", "Random Sampling", "Maximum Output Limit"});
  const int type = ChooseFromPopup(items, 22, 1);
  if (type < 1 || type > 4) return;
  static constexpr std::array<std::string_view, 4> kPrompts = {
      "Include Every Nth Record :", "Include All But Every Nth Record :",
      "Randomly Include 1 out of Every N Records :", "Include Records up to a maximum of :"};
  for (;;) {
    std::string text;
    if (!Ask("SAMPLING", kPrompts[static_cast<std::size_t>(type - 1)], "", 5, 10, text)) return;
    const long n = StrToLong(text);
    // Zero and negative numbers cannot be used as a step or a limit, so the prompt comes back.
    if (n <= 0) continue;
    if (type == 4) {
      SetSelectionOutputLimit(editor.set, static_cast<std::int32_t>(n));
      // The setter stores the number alone. Without this flag UseSelectionSet would treat the set
      // as having no limit.
      editor.set.KindFields119[kLimitsOnAt] = 1;
    } else {
      // The step is kept in 16 bits while the prompt takes five digits, so 50000 is stored as
      // 32767.
      SetSelectionSampling(editor.set, static_cast<int>(std::min(n, 32767L)), type == 2, type == 3);
    }
    return;
  }
}

// The criterion list of F7: connectors changed with F3, criteria removed
// with Del.
void EditCriteriaList(CriteriaEditor& editor) {
  // Works directly on the editor's ring: connectors and removals take effect at once, and F2 and
  // F10 both leave them as they are.
  DefinitionHeader window;
  DefineWindow(window, "Selection Criteria Editing", 2, 79, 2, 23, 3, 15, 1, 14, 1, true, "SELECTION EDIT");
  OpenWindow(window, true);
  int cursor = 0;
  for (;;) {
    std::vector<const SelectionCriterion*> criteria;
    // Collected afresh on every round, because Del releases nodes and would leave old pointers
    // behind. NextCriterion steps over the second node of a range, so a range takes one row.
    for (const SelectionCriterion* c = editor.set.FieldRing; c != nullptr && criteria.size() < kMostCriteria;
         c = NextCriterion(editor.set, c)) {
      criteria.push_back(c);
    }
    const int count = static_cast<int>(criteria.size());
    // The key cases below may push the cursor below 0 or past the end; it is brought back here
    // before it is used as an index. An empty list gives 0.
    cursor = std::clamp(cursor, 0, std::max(count - 1, 0));
    // Pages are fixed blocks of 22: cursor 25 gives top 22 and the bar on the fourth row.
    const int top = (cursor / kCriteriaPageRows) * kCriteriaPageRows;
    ClearTextWindow();
    for (int row = 0; row < kCriteriaPageRows && top + row < count; ++row) {
      const bool bar = top + row == cursor;
      WriteStringAt(Windows.CurrentWindow.Left, Windows.CurrentWindow.Top + row, bar ? 0 : 14, bar ? 7 : 1,
                    PadRight(CriterionText(editor.set, criteria[static_cast<std::size_t>(top + row)]), 62, ' '));
    }
    const std::int32_t limit = SelectionOutputLimit(editor.set);
    if (limit > 0) WriteStringAt(65, 3, 15, 1, "Limit: " + std::to_string(limit));
    const int n = SelectionSampleEvery(editor.set);
    if (SelectionSamplingOn(editor.set) && n != 0) {
      // A negative step means random sampling, and the number is then shown without its sign.
      const std::string kind = n < 0 ? "Random " : SelectionSampleAllBut(editor.set) ? "Except " : "Select ";
      const int shown = n < 0 ? -n : n;
      WriteStringAt(65, 4, 15, 1, kind + IntToStrWidth(shown, 5) + (shown == 2 ? "nd" : "th"));
    }
    WaitForKey();
    if (!Keyboard.KeyEvent.Extended) continue;
    const std::uint8_t key = Keyboard.KeyEvent.code;
    if (key == kKeyF2 || key == kKeyF10) break;
    switch (key) {
      case kKeyHome: cursor = 0; break;
      case kKeyEnd: cursor = count - 1; break;
      case kKeyUp: cursor -= 1; break;
      case kKeyDown: cursor += 1; break;
      case kKeyPgUp: cursor -= kCriteriaPageRows; break;
      case kKeyPgDn: cursor += kCriteriaPageRows; break;
      case kKeyF3:
        // The last criterion has nothing after it to be joined to, so its connector cannot be
        // changed here.
        if (count > 0 && cursor < count - 1) {
          const int condition = AskCondition();
          if (condition == 2 || condition == 3) {
            // The cast is sound because the node belongs to editor.set, which this method may
            // change. For a range this is the first node, the one that holds the connector.
            const_cast<SelectionCriterion*>(criteria[static_cast<std::size_t>(cursor)])->AutoAdvance = condition == 2;
          }
        }
        break;
      case kKeyDel:
        if (count > 0) {
          auto* node = const_cast<SelectionCriterion*>(criteria[static_cast<std::size_t>(cursor)]);
          const bool hidden = node->Mask == kSelectIncludeHidden;
          // The upper node goes first, since it is reached through the lower one. The comparison
          // with the ring's start keeps a range node at the end of the ring from taking the first
          // criterion with it.
          if (node->Mask == kSelectRange && node->Next != editor.set.FieldRing && node->Next != node) {
            RemoveScreenField(editor.set, node->Next);
          }
          RemoveScreenField(editor.set, node);
          // The flag is held in the header apart from the ring. It is cleared when the last such
          // criterion goes, as the set may hold more than one.
          if (hidden && !SetHasOperator(editor.set, kSelectIncludeHidden)) SetSelectionIncludesHidden(editor.set, false);
        }
        break;
      default:
        ShortBeep();
        break;
    }
  }
  CloseWindow(window);
}

EditorEnd RunCriteriaEditor(CriteriaEditor& editor) {
  DefinitionHeaderFields window = Screens.RecordScreen;  // the ring stays RecordScreen's
  window.Title = "Specify Selection Criteria";
  OpenWindow(window, true);
  DrawScreenFields(window, Screens.RecordScreen.FieldRing);
  DefinitionField* field = WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* node) { return IsInputField(*node); });
  // Without an input field there is nothing to put a criterion on, and the loop below relies on
  // `field` not being null.
  if (field == nullptr) {
    CloseWindow(window);
    ShortBeep();
    return EditorEnd::Cancelled;
  }
  EditorEnd end = EditorEnd::Cancelled;
  bool done = false;
  while (!done) {
    ShowConnectorMode(editor);
    ShowFunctionKeyBar(kCriteriaKeyBar);
    DrawFieldBar(*field, 0, 7);
    if (editor.multi) {
      // The fields Multi also tests get a bar of another colour, found anew in each round because
      // the bar may have moved.
      for (DefinitionField* other : MultiFields(Screens.RecordScreen, field)) DrawFieldBar(*other, 0, 3);
    }
    WaitForKey();
    // Copied, because the menus, prompts and messages opened below read keys of their own into
    // Keyboard.KeyEvent.
    const KeyEventRecord key = Keyboard.KeyEvent;
    // Puts the fields back over the bars before the key is acted on, so no bar is left behind when
    // the cursor moves.
    DrawScreenFields(window, Screens.RecordScreen.FieldRing);
    int op = 0;
    // A plain character can only be an operator shortcut; 0 means it is none and leads to the beep
    // below.
    if (!key.Extended) op = OperatorOfShortcut(static_cast<char>(key.code));
    if (key.Extended && key.code == kKeyReturn) {
      op = ChooseFromScreenMenu(kOperatorMenu);
      if (op == 0) continue;
    }
    if (op >= 1 && op <= kSelectionOperatorCount) {
      (void)EnterCriterion(editor, *field, op);
      ShowStatusText("");
      continue;
    }
    if (!key.Extended) {
      ShortBeep();
      continue;
    }
    // A limit or sampling alone is enough for a selection, so F2 does not report missing criteria
    // for such a set.
    const bool any = HasCriteria(editor.set) || SelectionLimitsOn(editor.set);
    switch (key.code) {
      case kKeyF2:
        if (!any) {
          if (ShowMessage(kMessageNoCriteria) == 'Y') {
            end = EditorEnd::NoSelection;
            done = true;
          }
          break;
        }
        if (ShowMessage(kMessageSaveCriteria) == 'Y') {
          bool overwrite = false;
          if (editor.record >= 0) {
            std::string answer;
            // F10 at this question returns to the editor with nothing saved. An answer other than
            // "Y" saves the set as a new one beside the old.
            if (!Ask("OVERWRITE OLD", "Overwrite Old Format (Y or N)", "N", 1, 7, answer)) break;
            overwrite = UpperCase(answer) == "Y";
          }
          // A failed save keeps the editor open. That includes a set with a limit or sampling but
          // no criteria, which SaveSelectionSet refuses; it can still be used unsaved by declining
          // to save.
          if (!SaveEditedSet(editor, overwrite)) break;
          end = EditorEnd::Saved;
        } else {
          // Declining to save still uses the set, for this run and without a record.
          end = EditorEnd::Temporary;
        }
        done = true;
        break;
      case kKeyF3: {
        const int condition = AskCondition();
        if (condition == 2 || condition == 3) editor.or_mode = condition == 2;
        break;
      }
      case kKeyF4:
        AskSampling(editor);
        break;
      case kKeyF5:
        if (MultiFields(Screens.RecordScreen, field).empty()) {
          ShortBeep();
        } else {
          editor.multi = true;
          editor.multi_field = field;
        }
        break;
      case kKeyF6:
        if (!HasCriteria(editor.set)) {
          ShowMessage(kMessageNothingToSave);
          break;
        }
        // Saves under a new record even when a stored set is being edited, so the stored one stays
        // unchanged.
        if (SaveEditedSet(editor, false)) {
          end = EditorEnd::Kept;
          done = true;
        }
        break;
      case kKeyF7:
        EditCriteriaList(editor);
        break;
      case kKeyF8:
        ShowSummaryWindow(editor.set, "Defined Selection Set");
        break;
      case kKeyF9:
        if (ShowMessage(kMessageClearCriteria) == 'Y') {
          FreeSet(editor.set);
          // Clearing the ring does not reach this header flag through the criteria list's own
          // bookkeeping, so it is reset here; otherwise hidden records would still pass.
          SetSelectionIncludesHidden(editor.set, false);
        }
        break;
      case kKeyF10:
        if (ShowMessage(kMessageCancel, "Selection") == 'Y') {
          end = EditorEnd::Cancelled;
          done = true;
        }
        break;
      case kKeyF1:
        ShowContextHelp();
        break;
      default: {
        // Keys not used above move the bar. A null or unchanged result leaves it where it is, and
        // Multi with it.
        DefinitionField* next = MoveToField(Screens.RecordScreen, field, key.code, false);
        if (next != nullptr && next != field) {
          field = next;
          if (editor.multi && field != editor.multi_field) editor.multi = false;
        }
        break;
      }
    }
  }
  WriteStringAt(60, 1, 15, 1, std::string(15, ' '));
  CloseWindow(window);
  KeyBars.ShownKeyBar = kNoKeyBar;
  return end;
}

// --- the dialog -----------------------------------------------------------------------------

enum class DialogEnd { Again, NoSelection, UseRecord, UseJoined, UseTemporary, Cancelled };
// `end` tells which member counts: `record` for UseRecord, `joined` for UseJoined, `temporary` for
// UseTemporary. The rings of the last two go with the result to RunSelectionDialog, which moves
// them into Selection.
struct DialogResult {
  DialogEnd end = DialogEnd::NoSelection;
  int record = -1;
  std::vector<JoinedSet> joined;
  DefinitionHeader temporary;
};
DialogResult DialogEnded(DialogEnd end) {
  DialogResult result;
  result.end = end;
  return result;
}

// Runs the editor on a new set (screen 11 first) or on a loaded one.
DialogResult EditSet(CriteriaEditor& editor) {
  DialogResult result;
  switch (RunCriteriaEditor(editor)) {
    case EditorEnd::Saved:
    case EditorEnd::Kept:
      // Both kinds of save lead back to the directory, which RunSelectionDialog runs again and
      // which reads the file again, so the saved set is listed.
      result.end = DialogEnd::Again;
      break;
    case EditorEnd::Temporary:
      result.end = DialogEnd::UseTemporary;
      editor.set.Title = std::string(kTemporarySetName);
      // Has to happen before the FreeSet below, which would otherwise release the criteria about
      // to be used. The title is set first because the header is copied here.
      result.temporary = TakeSet(editor.set);
      break;
    case EditorEnd::NoSelection:
      result.end = DialogEnd::NoSelection;
      break;
    case EditorEnd::Cancelled:
      result.end = DialogEnd::Cancelled;
      break;
  }
  FreeSet(editor.set);
  return result;
}

DialogResult NewSetStep() {
  // Leaving the condition screen asks whether to cancel; unless that is answered with 'Y' the
  // screen comes up again.
  for (;;) {
    const int condition = AskCondition();
    if (condition == 1) return DialogEnded(DialogEnd::NoSelection);
    if (condition == 2 || condition == 3) {
      CriteriaEditor editor;
      editor.set = ZeroDefinitionHeader();
      // No chain of stored fields yet, the same value SaveEditedSet uses for a set that is to get
      // its own.
      editor.set.FirstField = -1;
      editor.set.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
      editor.or_mode = condition == 2;
      return EditSet(editor);
    }
    if (ShowMessage(kMessageCancel, "Sort") == 'Y') return DialogEnded(DialogEnd::Cancelled);
  }
}

// Three sets to a row, each 8 columns wide (5 for the connector, 3 for the number). Index 4 is the
// second entry of the second row: column 45 + 8 = 53, row 2 + 1 = 3. The numbers are those shown
// in the directory when the sets were chosen.
void WriteJoinedGrid(const std::vector<JoinedSet>& chosen, const std::vector<int>& numbers) {
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const std::string connector = k == 0 ? "     " : chosen[k].Connector == SetConnector::And ? " AND " : "  OR ";
    WriteStringAt(45 + 8 * static_cast<int>(k % 3), 2 + static_cast<int>(k / 3), 15, 1,
                  connector + IntToStrWidth(numbers[k], 3));
  }
}

// The grid of the sets chosen in multiple mode: rows 1 to 8 of columns 40
// to 79, over the screen behind the directory window, which gets back what
// it covered when the mode ends.
constexpr int kGridColumn = 40;
constexpr int kGridWidth = 40;
// The heading, a row for each full three sets, and one row for a remainder of one or two.
constexpr int kGridRows = 2 + kMostJoinedSets / 3;

constexpr std::string_view kMultipleModeNote = " Multiple Selection Set Mode ";

struct JoinedGridArea {
  // Two bytes for a screen cell, the character and its attribute.
  std::array<std::uint8_t, 2 * kGridWidth * kGridRows> under{};
  // The note on the directory window's bottom frame, and the frame below it.
  int note_column = 0;
  int note_row = 0;
  std::array<std::uint8_t, 2 * kMultipleModeNote.size()> under_note{};
  // Makes opening and closing repeatable: a second open would save the grid itself as the
  // background, and a close without an open would restore an empty buffer.
  bool shown = false;
};

// Blanks the grid's rows from `first_row` (the heading is row 1).
void BlankJoinedGrid(int first_row) {
  for (int row = first_row; row <= kGridRows; ++row) WriteStringAt(kGridColumn, row, 7, 0, std::string(kGridWidth, ' '));
}

void OpenJoinedGrid(JoinedGridArea& grid, const DefinitionHeader& window) {
  if (grid.shown) return;
  constexpr int kNoteWidth = static_cast<int>(kMultipleModeNote.size());
  // Both areas are saved before the first write, since what is drawn below would otherwise become
  // part of the saved picture.
  SaveScreenRect(kGridColumn, 1, kGridWidth, kGridRows, grid.under);
  grid.note_column = window.Left + 3;
  grid.note_row = window.Bottom + 1;
  SaveScreenRect(grid.note_column, grid.note_row, kNoteWidth, 1, grid.under_note);
  grid.shown = true;
  BlankJoinedGrid(1);
  WriteStringAt(kGridColumn, 1, 14, 1, "        Sets Selected               ");
  WriteStringAt(grid.note_column, grid.note_row, 14, 1, kMultipleModeNote);
}

void CloseJoinedGrid(JoinedGridArea& grid) {
  if (!grid.shown) return;
  constexpr int kNoteWidth = static_cast<int>(kMultipleModeNote.size());
  RestoreScreenRect(grid.note_column, grid.note_row, kNoteWidth, 1, grid.under_note);
  RestoreScreenRect(kGridColumn, 1, kGridWidth, kGridRows, grid.under);
  grid.shown = false;
}

// Returns one step of the dialog. With no stored set for the layout it goes straight to building
// one; otherwise it loops over the directory's choices, where 1 to 10 act on the set under the bar
// or on the mode and the others move the bar.
DialogResult RunSetDirectory() {
  DirectoryView view;
  view.sets = ReadSelectionDirectory(ListDirectory.CurrentEntry.LayoutNumber);
  if (view.sets.empty()) return NewSetStep();
  for (std::size_t i = 0; i < view.sets.size(); ++i) {
    // Starts the bar on the set remembered in the list's entry. If that set is no longer listed,
    // the bar stays on the first one.
    if (view.sets[i].Record == ListDirectory.CurrentEntry.SelectionSet) view.cursor = static_cast<int>(i);
  }
  MoveDirectoryBar(view, 0);

  DefinitionHeader window;
  OpenDirectoryWindow(window);
  bool multiple = false;
  std::vector<JoinedSet> chosen;
  std::vector<int> chosen_numbers;
  JoinedGridArea grid;
  // Carried from round to round, so the key bar starts on the choice made last; at first it is 2,
  // which uses the set.
  int choice = 2;
  DialogResult result;
  bool done = false;
  // Can also be called outside multiple mode: `chosen` is empty then and CloseJoinedGrid returns
  // at once.
  auto end_multiple = [&]() {
    for (JoinedSet& j : chosen) FreeSet(j.Set);
    chosen.clear();
    chosen_numbers.clear();
    multiple = false;
    CloseJoinedGrid(grid);
  };
  while (!done) {
    PaintDirectory(window, view);
    if (multiple) WriteJoinedGrid(chosen, chosen_numbers);
    choice = ReadDirectoryChoice(multiple ? kMultipleKeyBar : kDirectoryKeyBar, view.sets.size() > 1, choice);
    // Refers into view.sets, so it must not be used after the erase in choice 5.
    const SelectionSetEntry& current = view.sets[static_cast<std::size_t>(view.cursor)];
    switch (choice) {
      case 1:
        ShowContextHelp();
        break;
      case 2:
        if (!multiple) {
          result.end = DialogEnd::UseRecord;
          result.record = current.Record;
          done = true;
        } else if (chosen.size() == 1) {
          // A single chosen set is used like one picked directly. That way its own sampling and
          // limit count, which joined sets do not get.
          result.end = DialogEnd::UseRecord;
          result.record = chosen.front().Record;
          end_multiple();
          done = true;
        } else if (chosen.size() >= 2) {
          result.end = DialogEnd::UseJoined;
          result.joined = std::move(chosen);
          // The rings now belong to the result. Emptying the list keeps the end_multiple after the
          // loop from freeing them.
          chosen.clear();
          CloseJoinedGrid(grid);
          done = true;
        } else {
          // With nothing chosen, choice 2 ends multiple mode and the directory stays open.
          end_multiple();
        }
        break;
      case 3:
        if (multiple) {
          // A set can be joined once and up to the given number of sets; beyond that it is a beep.
          if (chosen.size() >= static_cast<std::size_t>(kMostJoinedSets) ||
              std::any_of(chosen.begin(), chosen.end(), [&](const JoinedSet& j) { return j.Record == current.Record; })) {
            ShortBeep();
            break;
          }
          JoinedSet joined;
          joined.Record = current.Record;
          // The first set has nothing before it, so no connector is asked. Leaving the condition
          // screen later adds no set.
          if (!chosen.empty()) {
            const int condition = AskCondition();
            if (condition != 2 && condition != 3) break;
            joined.Connector = condition == 2 ? SetConnector::Or : SetConnector::And;
          }
          // The criteria are loaded at the moment of choosing, so a set that cannot be read is
          // refused here and not when the selection starts.
          if (!LoadSelectionSet(current.Record, joined.Set)) {
            ShortBeep();
            break;
          }
          chosen.push_back(std::move(joined));
          chosen_numbers.push_back(view.cursor + 1);
          break;
        }
        // ReadSelectionDirectory stops at this many sets, so one more would be stored without
        // being listed.
        if (static_cast<int>(view.sets.size()) >= kMostSelectionSets) {
          ShowMessage(kMessageTooManySets, std::to_string(kMostSelectionSets));
          break;
        }
        CloseWindow(window);
        return NewSetStep();
      case 4: {
        CriteriaEditor editor;
        // Loaded before the window closes, so that a failure leaves the user in the directory.
        if (!LoadSelectionSet(current.Record, editor.set)) {
          ShortBeep();
          break;
        }
        editor.record = current.Record;
        // New criteria start with the connector of the set's first one, and with AND when the set
        // has no criteria.
        editor.or_mode = editor.set.FieldRing != nullptr && editor.set.FieldRing->AutoAdvance != 0;
        // Has to precede the close: the grid and the note give back the screen as it was with the
        // window still open.
        end_multiple();
        CloseWindow(window);
        return EditSet(editor);
      }
      case 5:
        if (ShowMessage(kMessageDeleteSet, current.Name) != 'Y') break;
        // A list entry that remembers the deleted set is reset to -1 and written back, so it no
        // longer points to a deleted record. `current` is still valid here, as the erase follows.
        if (DeleteSelectionSet(current.Record) && current.Record == ListDirectory.CurrentEntry.SelectionSet) {
          ListDirectory.CurrentEntry.SelectionSet = -1;
          WriteListEntry(ListDirectory.CurrentListNumber);
        }
        view.sets.erase(view.sets.begin() + view.cursor);
        if (view.sets.empty()) {
          result.end = DialogEnd::Cancelled;
          done = true;
        }
        // The bar may have stood on the last set; this brings it back into the shortened list.
        MoveDirectoryBar(view, 0);
        break;
      case 6:
        if (!multiple) {
          multiple = true;
          OpenJoinedGrid(grid, window);
        }
        break;
      case 7: {
        const int how =
            ChooseFromPopup(PopupText("View Selection Set", 22, {"View on Screen", "Send to printer"}), 22, 1);
        DefinitionHeader set;
        if (LoadSelectionSet(current.Record, set)) ShowSummary({&set}, set.Title, how == 2);
        FreeSet(set);
        break;
      }
      case 8: {
        std::string text;
        if (!Ask("SEARCH DIRECTORY", "Enter Description", "", 30, 1, text)) break;
        ShowStatusText("Searching");
        const int found = SearchSelectionSets(view.sets, UpperCase(text));
        KeyBars.ShownKeyBar = kNoKeyBar;
        if (found >= 0) {
          view.cursor = found;
          // The hit may lie outside the rows shown, so the view is scrolled to it.
          MoveDirectoryBar(view, 0);
        } else {
          ShortBeep();
        }
        break;
      }
      case 9:
        if (multiple) {
          if (ShowMessage(kMessageClearCriteria) == 'Y') {
            for (JoinedSet& j : chosen) FreeSet(j.Set);
            chosen.clear();
            chosen_numbers.clear();
            // From row 2, because the heading stays: clearing the choice does not end multiple
            // mode.
            BlankJoinedGrid(2);
          }
          break;
        }
        result.end = DialogEnd::NoSelection;
        done = true;
        break;
      case 10:
        if (ShowMessage(kMessageCancel, "Selection") == 'Y') {
          result.end = DialogEnd::Cancelled;
          done = true;
        }
        break;
      default:
        MoveDirectoryBar(view, choice);
        break;
    }
  }
  // Frees chosen sets that were not handed to the result and restores the screen under the note on
  // the window's frame, which has to happen before the window itself closes.
  end_multiple();
  CloseWindow(window);
  return result;
}

// True on each path: a parameter that names no set, or a set that cannot be loaded, lets the run
// go on with no selection. A number counts in the directory's name order, so "3" is the third set
// by name and not record 3.
bool RunBatchSelection() {
  const std::vector<SelectionSetEntry> sets = ReadSelectionDirectory(ListDirectory.CurrentEntry.LayoutNumber);
  const int index = BatchSelectionChoice(sets, Batch.SelectParam);
  if (index < 0) return true;
  DefinitionHeader set;
  const int record = sets[static_cast<std::size_t>(index)].Record;
  if (!LoadSelectionSet(record, set)) {
    FreeSet(set);
    return true;
  }
  // Copied first, because the set is handed over in the call that also needs its name.
  const std::string name = set.Title;
  UseSelectionSet(std::move(set), record, name);
  ListDirectory.CurrentEntry.SelectionSet = static_cast<std::int16_t>(record);
  WriteListEntry(ListDirectory.CurrentListNumber);
  return true;
}

void SeedFromTimeOfDay() {
  // The hook, when set, replaces the clock, so a fixed time gives the same random sample again.
  // The seed is the time in hundredths of a second: 12:30:15.50 gives 45015 * 100 + 50 = 4501550.
  const DosDateTime now = Keyboard.ClockTimeHook ? Keyboard.ClockTimeHook() : DosNow();
  SeedSelectionRandom(static_cast<std::uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths));
}

// --- the summary on screen --------------------------------------------------------------------

void ShowSummaryWindow(const DefinitionHeader& set, std::string_view name) {
  // A set with neither criteria nor limits shows nothing and waits for no key.
  if (!HasCriteria(set) && !SelectionLimitsOn(set)) return;
  DefinitionHeader window;
  DefineWindow(window, "Selection Criteria Specification", 2, 79, 3, 22, 3, 15, 1, 14, 1, true, "SELECTION VIEW");
  OpenWindow(window, true);
  std::vector<std::string> lines = {std::string(name), ""};
  for (std::string& line : SelectionSummaryLines(set)) lines.push_back(std::move(line));
  int row = 1;
  // The number of window rows down to screen row 21: with the window's top at 3 this is 19. After
  // that many lines a key is awaited and the next page starts at row 1.
  const int last_row = 21 - Windows.CurrentWindow.Top + 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (row > last_row) {
      ShowStatusText("Press Any Key To Display More");
      WaitForKey();
      ClearTextWindow();
      row = 1;
    }
    WriteInTextWindow(1, row++, lines[i]);
  }
  ShowStatusText("Press Any Key To Continue");
  WaitForKey();
  CloseWindow(window);
  KeyBars.ShownKeyBar = kNoKeyBar;
}

void ShowSummary(const std::vector<const DefinitionHeader*>& sets, std::string_view name, bool on_printer) {
  const bool any = std::any_of(sets.begin(), sets.end(),
                               [](const DefinitionHeader* s) { return HasCriteria(*s) || SelectionLimitsOn(*s); });
  // Tested before a print job is opened, so an empty selection prints no page with a bare heading.
  if (!any) return;
  if (!on_printer) {
    // One window after another, each waiting for its own key; sets without content are passed over
    // there.
    for (const DefinitionHeader* set : sets) ShowSummaryWindow(*set, name);
    return;
  }
  OpenPrintJob(ListDirectory.DirHeader.OutputDevice, true);
  // The titles and their count are set before PrintPageHeader, which starts the first page.
  PrintEngine.TitleLines[0] = "Selection Criteria Summary For " + std::string(name);
  PrintEngine.TitleLines[1] = "Field           Oper Comparison Value";
  PrintEngine.TitleLines[2] = std::string(static_cast<std::size_t>(std::clamp(PrintEngine.PageWidth, 1, 255)), PrintEngine.RuleDouble);
  PrintEngine.TitleLineCount = 3;
  PrintPageHeader();
  for (const DefinitionHeader* set : sets) {
    for (const std::string& line : SelectionSummaryLines(*set)) {
      // Leaves the lines of one set; the following sets stop at their first line in the same way,
      // and FinishPrintout still ends the job.
      if (PrintEngine.PrintCancelled) break;
      PrintLine(line);
    }
  }
  FinishPrintout();
}

}  // namespace

// --- kind fields ------------------------------------------------------------------------

std::int32_t SelectionOutputLimit(const DefinitionHeader& set) { return GetI32(set.TitleTail, kLimitAt); }
// Stores the number without touching the limits flag, which the caller has to set for the limit to
// count.
void SetSelectionOutputLimit(DefinitionHeader& set, std::int32_t limit) { PutI32(set.TitleTail, kLimitAt, limit); }
bool SelectionIncludesHidden(const DefinitionHeader& set) { return set.TitleTail[kIncludesHiddenAt] == 'Y'; }
void SetSelectionIncludesHidden(DefinitionHeader& set, bool on) { set.TitleTail[kIncludesHiddenAt] = on ? 'Y' : 0; }
// Positive: count records and take the one at that step. Negative: random, one in that many. Zero:
// no sampling.
std::int16_t SelectionSampleEvery(const DefinitionHeader& set) { return GetI16(set.KindFields119, kSampleEveryAt); }
bool SelectionSampleAllBut(const DefinitionHeader& set) { return set.KindFields119[kSampleAllButAt] == 1; }
bool SelectionSamplingOn(const DefinitionHeader& set) { return set.KindFields119[kSamplingOnAt] == 1; }
bool SelectionLimitsOn(const DefinitionHeader& set) { return set.KindFields119[kLimitsOnAt] == 1; }

// Random sampling is stored as a negative step, so 10 becomes -10, and it overrides all_but. The
// upper bound lets both signs fit into 16 bits.
void SetSelectionSampling(DefinitionHeader& set, int n, bool all_but, bool random) {
  const int every = std::clamp(n, 0, 32767);
  PutI16(set.KindFields119, kSampleEveryAt, static_cast<std::int16_t>(random ? -every : every));
  set.KindFields119[kSampleAllButAt] = all_but && !random ? 1 : 0;
  set.KindFields119[kSamplingOnAt] = every > 0 ? 1 : 0;
  // Set but not cleared: a step of 0 switches sampling off, while the flag may still be needed for
  // an output limit.
  if (every > 0) set.KindFields119[kLimitsOnAt] = 1;
}

// --- the selection in force ------------------------------------------------------------

void SeedSelectionRandom(std::uint32_t seed) { SelectionOptions.SamplingRandom.seed(seed == 0 ? 1 : seed); }

void InitSelection() {
  ClearSelection();
  SelectionOptions.ShowHiddenRecords = false;
  // The sequencing code reaches selection through these hooks, so they have to be set before it
  // runs a dialog or a pass.
  Sequence.SequenceHooks.RunSelectionDialog = RunSelectionDialog;
  Sequence.SequenceHooks.RecordPassesSelection = RecordPassesSelection;
  Sequence.SequenceHooks.BeginSelectionCounts = ResetSelectionCounters;
  Sequence.SequenceHooks.ShowSelectionName = ShowSelectionName;
  // In the selection name's own field, so that the name shown later covers
  // them whole.
  WriteStringAt(kSelectionNameColumn, kSequenceNameRow, 7, 0,
                PadRight(std::string(kSelectionFiles.header) + " " + std::string(kSelectionFiles.fields),
                         kSequenceNameWidth, ' '));
}

// Rings are freed before the state is overwritten, as the assignment drops the pointers to them.
// The table has to go too: it is loaded once and kept, so the next selection would be tested
// against the old file's items.
void ClearSelection() {
  FreeSet(Selection.Set);
  for (JoinedSet& joined : Selection.Joined) FreeSet(joined.Set);
  Selection = SelectionState{};
  EmptyTableSet();
  ForgetHiddenRecordCache();
}

// Needed at the start of each pass: with the counts of an earlier one the output limit would be
// reached too soon and sampling would start in mid-step.
void ResetSelectionCounters() {
  Selection.SampleCounter = 0;
  Selection.OutputCounter = 0;
  // A run reads the hidden marks of a table list afresh, once.
  ForgetHiddenRecordCache();
}

// The old selection is cleared first, so neither `set` nor `name` may refer to something held in
// Selection.
void UseSelectionSet(DefinitionHeader&& set, int record, std::string_view name) {
  ClearSelection();
  Selection.Set = TakeSet(set);
  Selection.SetRecord = record;
  Selection.Name = std::string(name);
  Selection.SelectHidden = SelectionIncludesHidden(Selection.Set);
  const std::int32_t limit = SelectionOutputLimit(Selection.Set);
  // A stored limit counts when it is positive and the flag is on; otherwise the largest count
  // stands in, so the test in RecordPassesSelection needs no special case.
  Selection.Limit = SelectionLimitsOn(Selection.Set) && limit > 0 ? limit : kNoOutputLimit;
  Selection.Active = HasCriteria(Selection.Set) || SelectionLimitsOn(Selection.Set);
}

// The header is zeroed, so SampleRecord lets each record through and the joined sets' own sampling
// and limits are not applied. One set that includes hidden records admits them for the whole
// selection, though they still have to pass the criteria.
void UseJoinedSets(std::vector<JoinedSet>&& sets) {
  ClearSelection();
  Selection.Joined = std::move(sets);
  Selection.Set = ZeroDefinitionHeader();
  Selection.Name = std::string(kMultipleSetName);
  for (const JoinedSet& joined : Selection.Joined) {
    if (SelectionIncludesHidden(joined.Set)) Selection.SelectHidden = true;
  }
  Selection.Active = !Selection.Joined.empty();
}

// Called for records that already passed the criteria, so the step counts matching records and not
// records of the file. With a step of 3 the counter runs 1, 2, 3 and starts over: the plain form
// takes matches 3, 6, 9, the all-but form 1, 2, 4, 5.
bool SampleRecord() {
  const DefinitionHeader& set = Selection.Set;
  const int n = SelectionSampleEvery(set);
  if (!SelectionSamplingOn(set) || n == 0) return true;
  // Holds for one remainder out of n: a step of -10 takes about one match in ten, not exactly one
  // in each ten.
  if (n < 0) return SelectionOptions.SamplingRandom() % static_cast<std::uint32_t>(-n) == 0;
  bool hit = false;
  if (++Selection.SampleCounter >= n) {
    Selection.SampleCounter = 0;
    hit = true;
  }
  return SelectionSampleAllBut(set) ? !hit : hit;
}

// The tests run in a fixed order: status, criteria, sampling, limit. Sampling must see matches
// only, and the limit counts what sampling lets through. Calling it twice for one record would
// count that record twice.
bool RecordPassesSelection() {
  switch (CurrentRecordState()) {
    case RecordState::Active:
      break;
    case RecordState::Hidden:
      // Either switch admits hidden records: the selection's own flag or the general option. This
      // is checked even when no selection is active.
      if (!Selection.SelectHidden && !SelectionOptions.ShowHiddenRecords) return false;
      break;
    case RecordState::Deleted:
      return false;
  }
  if (!Selection.Active) return true;
  if (!CriteriaPass()) return false;
  if (!SampleRecord()) return false;
  ++Selection.OutputCounter;
  // Counted first, then compared: with a limit of 100 the 100th record still passes and the 101st
  // fails.
  return Selection.OutputCounter <= Selection.Limit;
}

void ShowSelectionName() {
  const std::string name = Selection.Active ? Selection.Name : std::string(kNoSelectivityText);
  WriteStringAt(kSelectionNameColumn, kSequenceNameRow, 14, 1, CenterString(name.substr(0, kSequenceNameWidth), kSequenceNameWidth, ' '));
}

// --- the set files ---------------------------------------------------------------------

std::vector<SelectionSetEntry> ReadSelectionDirectory(int layout_number) {
  // Returns the layout's sets that are not marked deleted, up to the most the directory can hold.
  // Skipped records do not count toward that number.
  std::vector<SelectionSetEntry> sets;
  FixedRecordFile file;
  if (OpenFixedRecordFile(kSelectionFiles.header, kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file) !=
      kDosOk) {
    RunError(kRunErrorDiskRead);
  }
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  for (int n = 0; n < file.count && static_cast<int>(sets.size()) < kMostSelectionSets; ++n) {
    if (!ReadFixedRecord(file, n, bytes)) RunError(kRunErrorDiskRead);
    const DefinitionHeader header = DecodeDefinitionHeader(bytes);
    if (header.Deleted != 0 || header.LayoutNumber != layout_number) continue;
    // Keeps the record number with the name, because the sort below separates a set's position
    // from its place in the file.
    sets.push_back({FitName(header.Title), n});
  }
  CloseFixedRecordFile(file);
  // Compares the characters as stored, so capitals come before small letters: "Zip" stands before
  // "area". Sets with the same name keep their file order.
  std::stable_sort(sets.begin(), sets.end(),
                   [](const SelectionSetEntry& a, const SelectionSetEntry& b) { return a.Name < b.Name; });
  return sets;
}

bool LoadSelectionSet(int record, DefinitionHeader& set) {
  FreeSet(set);
  // -1 stands for no set. Without this test the sign change below would turn it into 1 and load a
  // different set.
  if (record < 0) return false;
  // A negative number reads the definition afresh, whatever is loaded.
  const LoadScreenStatus status = LoadScreen(set, -record, kSelectionFiles.header, kSelectionFiles.fields);
  // A set marked deleted can still be read but is refused like one that failed. In both cases the
  // caller gets a definition without a ring.
  if (status == LoadScreenStatus::Loaded && set.Deleted == 0) return true;
  FreeSet(set);
  return false;
}

// Criteria are required: a limit or sampling alone is not enough for a stored set.
bool SaveSelectionSet(DefinitionHeader& set, int& record) {
  if (!HasCriteria(set)) {
    ShowMessage(kMessageNothingToSave);
    return false;
  }
  set.Title = FitName(set.Title);
  if (SaveScreen(set, record, kSelectionFiles.header, kSelectionFiles.fields) != kDosOk) RunError(kRunErrorDiskWrite);
  return true;
}

// The record is marked and stays in place, so other sets keep the record numbers that list entries
// refer to.
bool DeleteSelectionSet(int record) {
  bool done = false;
  if (MarkDefinitionDeleted(kSelectionFiles.header, record, done) != kDosOk) RunError(kRunErrorDiskWrite);
  return done;
}

// Case does not matter. Without a star the whole name has to match; with one, the characters
// before it are compared and the rest is ignored. "CAL*" finds the first name starting with CAL,
// and "*" alone finds the first set.
int SearchSelectionSets(const std::vector<SelectionSetEntry>& sets, std::string_view text) {
  const std::string wanted = UpperCase(text);
  const std::size_t star = wanted.find('*');
  const std::string key = star == std::string::npos ? wanted : wanted.substr(0, star);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    std::string name = UpperCase(sets[i].Name);
    if (star != std::string::npos) name = name.substr(0, key.size());
    if (name == key) return static_cast<int>(i);
  }
  return -1;
}

// Gives an index into the sorted directory, or -1 for no selection. With five sets "3" gives 2 and
// "9" gives -1. Text made of digits is taken as a number, so a set whose name is all digits is
// reached by its position.
int BatchSelectionChoice(const std::vector<SelectionSetEntry>& sets, std::string_view value) {
  std::string text(value);
  Trim(text);
  if (text.empty() || text == "0") return -1;
  if (AllDigits(text)) {
    // More than six digits count as 0, hence out of range, which keeps stol from failing on a
    // number too large for it.
    const long n = text.size() > 6 ? 0 : std::stol(text);
    return n >= 1 && n <= static_cast<long>(sets.size()) ? static_cast<int>(n - 1) : -1;
  }
  return SearchSelectionSets(sets, text);
}

// --- the dialog ------------------------------------------------------------------------

bool RunSelectionDialog() {
  // Starts from no selection, so a dialog that ends without a choice, or a set that fails to load,
  // leaves all records that are active to pass. False is returned when the dialog is cancelled.
  ClearSelection();
  if (RunFlags.BatchRunActive) {
    const bool ok = RunBatchSelection();
    SeedFromTimeOfDay();
    return ok;
  }
  // Puts the record header's pseudo fields on the record screen so that criteria can be placed on
  // them. They must stay for the whole dialog and be removed once, after the loop.
  AddRecordHeaderFields();
  DialogResult result;
  do {
    result = RunSetDirectory();
  } while (result.end == DialogEnd::Again);
  RemoveRecordHeaderFields();

  bool ok = true;
  switch (result.end) {
    case DialogEnd::UseRecord: {
      DefinitionHeader set;
      if (LoadSelectionSet(result.record, set)) {
        const std::string name = set.Title;
        UseSelectionSet(std::move(set), result.record, name);
        // A single stored set is remembered in the list's entry for the next directory. Joined and
        // temporary sets are not, as no one record stands for them.
        ListDirectory.CurrentEntry.SelectionSet = static_cast<std::int16_t>(result.record);
        WriteListEntry(ListDirectory.CurrentListNumber);
      }
      break;
    }
    case DialogEnd::UseJoined:
      UseJoinedSets(std::move(result.joined));
      break;
    case DialogEnd::UseTemporary:
      UseSelectionSet(std::move(result.temporary), -1, kTemporarySetName);
      break;
    case DialogEnd::Cancelled:
      // Tells the rest of the run that it was cancelled, beside the false result.
      RunFlags.RunCancelled = true;
      ok = false;
      break;
    case DialogEnd::NoSelection:
    case DialogEnd::Again:
      break;
  }
  // Reseeded after each dialog, so random samples differ from run to run.
  SeedFromTimeOfDay();
  return ok;
}

// Limit first, then sampling, then the criteria in ring order; a range gives one line. Empty when
// the set has none of these.
std::vector<std::string> SelectionSummaryLines(const DefinitionHeader& set) {
  std::vector<std::string> lines;
  const std::string indent(8, ' ');
  const std::int32_t limit = SelectionOutputLimit(set);
  if (SelectionLimitsOn(set) && limit > 0) lines.push_back(indent + "Output limited to " + std::to_string(limit) + " records");
  if (const std::string sampling = SamplingText(set); !sampling.empty()) lines.push_back(indent + sampling);
  for (const SelectionCriterion* c = set.FieldRing; c != nullptr && lines.size() < kMostCriteria;
       c = NextCriterion(set, c)) {
    lines.push_back(indent + CriterionText(set, c));
  }
  return lines;
}

// The pointers refer to the sets inside Selection, which must stay unchanged until the summary is
// done. Joined sets appear one after another under the common name.
void ShowSelectionSummary(bool on_printer) {
  std::vector<const DefinitionHeader*> sets;
  if (Selection.Joined.empty()) {
    sets.push_back(&Selection.Set);
  } else {
    for (const JoinedSet& joined : Selection.Joined) sets.push_back(&joined.Set);
  }
  ShowSummary(sets, Selection.Name, on_printer);
}
