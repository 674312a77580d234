// Vertical menu screens and popups.
#include "common/screen/menus.h"

#include <algorithm>

#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"

namespace {

// Runs the two kinds of menu. ChooseFromScreenMenu opens a menu screen and lets ChooseMenuItem
// read keys directly from WaitForKey; ChooseFromPopup draws its window with DrawPopupMenu and
// passes key-bar choices to MoveMenuBar until one selects or cancels. Both entry points ask for a
// batch answer before anything is opened, and both loops colour the current row before waiting and
// set it back afterwards. Row 25 is saved first and restored last. PopupText builds the text that
// PopupItemCount and PopupItem cut up again, so all of them must be given the same width.
constexpr int kStatusRow = 25;
constexpr int kPopupKeyBar = 37;
constexpr int kSelectChoice = 2;
constexpr int kCancelChoice = 10;
// A popup stands on rows up to 21 and its frame must stay on the page.
constexpr int kMostPopupItems = 20;

void WriteMenuLetters(const DefinitionHeader& menu, int count) {
  for (int i = 0; i < count; ++i) {
    WriteOnPage(menu.Right, menu.Top + i, 0, 7, std::string(1, static_cast<char>('A' + i)));
  }
  if (count > 0) {
    WriteStringAt(65, kStatusRow, 11, 1, std::string("A-") + static_cast<char>('A' + count - 1));
  }
}

void ColorMenuRow(const DefinitionHeader& menu, const DefinitionField* item, int foreground, int background) {
  const int row = menu.Top - 1 + item->Row;
  // One column short of the window, so the letter at the right edge keeps its own colours: Left 20
  // and Right 60 colour columns 20 to 59. The second bound stops the bar at the screen edge.
  const int width = std::min(menu.Right - menu.Left, kScreenColumns - menu.Left + 1);
  if (row >= 1 && row <= kScreenRows && width > 0 && menu.Left >= 1) {
    SetScreenAttr(menu.Left, row, width, 1, foreground, background);
  }
}

void ColorPopupRow(const DefinitionHeader& popup, int row, int foreground, int background) {
  const int screen_row = popup.Top + row - 1;
  if (screen_row >= 1 && screen_row <= kScreenRows) {
    SetScreenAttr(popup.Left, screen_row, popup.Right - popup.Left + 1, 1, foreground, background);
  }
}

}  // namespace

void ChooseMenuItem(DefinitionHeader& menu, DefinitionField*& item, int& number, int initial) {
  // Must come before WriteMenuLetters, which puts the "A-" range on this row.
  const SavedScreenRow row25 = SaveScreenRow(kStatusRow);
  ShowMenuKeyBar();
  Windows.NumericHelpTopic = 0;
  // Items are chosen by the letters A to Z, so those past the 26th cannot be reached.
  const int count = std::min(ScreenFieldCount(menu), 26);
  WriteMenuLetters(menu, count);
  Windows.HelpTopicName = menu.HelpName;

  item = nullptr;
  number = 0;
  // The inner max keeps the bounds of clamp in order when the menu is empty.
  int current = std::clamp(initial, 1, std::max(count, 1));
  bool by_letter = false;
  bool chosen = false;
  while (!chosen && count > 0) {
    DefinitionField* node = ScreenFieldAt(menu, current);
    ColorMenuRow(menu, node, Screens.HighlightColor, Screens.HighlightBackground);
    WaitForKey();
    // Set back before the key is handled, so no branch can leave a second row highlighted.
    ColorMenuRow(menu, node, menu.TextColor, menu.TextBackground);
    const std::uint8_t code = Keyboard.KeyEvent.code;
    if (!Keyboard.KeyEvent.Extended) {
      const char letter = UpperAscii(code);
      // With five items "c" picks item 3 at once, without Return, while "G" is ignored.
      if (letter >= 'A' && letter < 'A' + count) {
        current = letter - 'A' + 1;
        item = ScreenFieldAt(menu, current);
        number = current;
        by_letter = chosen = true;
      }
      // Printable keys must not reach the switch, because their codes overlap the extended ones:
      // "D" is 44h like F10 and "G" is 47h like Home.
      continue;
    }
    switch (code) {
      case kKeyReturn:
        item = node;
        chosen = true;
        break;
      case kKeyCtrlJ:
        item = node;
        // Set here but not cleared here, so a later choice with Return leaves it as it was.
        KeyBars.ChoiceMadeWithCtrlJ = true;
        chosen = true;
        break;
      case kKeyF1:
        ShowContextHelp();
        break;
      case kKeyF10:
        // `item` stays null, which is how the caller tells F10 from a choice.
        chosen = true;
        break;
      case kKeyHome:
        current = 1;
        break;
      case kKeyUp:
        // The bar stops at the first and last item here; in popups it wraps around.
        current = std::max(current - 1, 1);
        break;
      case kKeyEnd:
        current = count;
        break;
      case kKeyDown:
        current = std::min(current + 1, count);
        break;
      default:
        break;
    }
  }
  if (count == 0) {
    // A menu without items (a damaged screen file) can only be left.
    do {
      WaitForKey();
    } while (!(Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyF10));
  }
  if (!by_letter) number = FieldIndexInRing(menu.FieldRing, item);
  RestoreScreenRow(kStatusRow, row25);
}

int ChooseFromScreenMenu(int n, int initial) {
  // The key code is returned as it is, with no check against the number of items, unlike the
  // popup's batch answer.
  if (RunFlags.BatchRunActive) return NextBatchKey();
  // Read afresh (a negative number) so a copy that another part of the
  // program keeps loaded is neither used here nor forgotten.
  DefinitionHeader menu;
  (void)OpenScreenWindow(menu, -n);
  DefinitionField* item = nullptr;
  int number = 0;
  ChooseMenuItem(menu, item, number, initial);
  // `item` points into the fields freed below, so only the number may leave this function.
  CloseWindow(menu);
  FreeScreenFields(menu, 0);
  return number;
}

int PopupItemCount(std::string_view items, int width) {
  if (width <= 0) return 0;
  // One is taken off for the title, and an incomplete last item is dropped: 35 characters at width
  // 10 make 3 pieces, so 2 items. An empty text gives -1, which is raised to 0.
  return std::clamp(static_cast<int>(items.size()) / width - 1, 0, kMostPopupItems);
}

std::string_view PopupItem(std::string_view items, int width, int row) {
  if (width <= 0 || row < 0) return {};
  const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
  // substr would throw for a start past the end of the text.
  if (at >= items.size()) return {};
  return items.substr(at, static_cast<std::size_t>(width));
}

void DrawPopupMenu(DefinitionHeader& popup, std::string_view items, int width) {
  const int count = PopupItemCount(items, width);
  const std::string title = TrimChar(PopupItem(items, width, 0), 'T', ' ');
  // The window grows upward from row 21: 5 items take rows 17 to 21, and the most allowed, 20,
  // start on row 2 and leave row 1 for the frame.
  DefineWindow(popup, title, 20, width + 23, 22 - count, 21, 3, 14, 5, 11, 1, true, Windows.HelpTopicName);
  OpenWindow(popup, true);
  const int inner = popup.Right - popup.Left + 1;
  for (int row = 1; row <= count; ++row) {
    WriteInTextWindow(1, row, PadRight(PopupItem(items, width, row), inner, ' '));
    // Written after the text, whose padding reaches the right edge and would cover the letter.
    WriteOnPage(popup.Right, popup.Top + row - 1, 0, 7, std::string(1, static_cast<char>('A' + row - 1)));
  }
}

int ChooseFromPopup(std::string_view items, int width, int initial_row) {
  const int count = PopupItemCount(items, width);
  // Comes before the test for an empty popup, so a batch step uses up its key even when there is
  // nothing to choose.
  if (RunFlags.BatchRunActive) return NextBatchChoice(count);
  if (count == 0) return 0;

  const int help_topic = Windows.NumericHelpTopic;
  const SavedScreenRow row25 = SaveScreenRow(kStatusRow);
  DefinitionHeader popup;
  DrawPopupMenu(popup, items, width);
  // A start row out of range falls back to the first row, not to the nearest one as in
  // ChooseMenuItem.
  int row = initial_row >= 1 && initial_row <= count ? initial_row : 1;
  int key = kSelectChoice;
  do {
    ColorPopupRow(popup, row, 14, 0);
    ReadFunctionKeyChoice(kPopupKeyBar, key);
    // The popup has to stay the current window during this loop: its colours are read here and its
    // height in MoveMenuBar.
    ColorPopupRow(popup, row, Windows.CurrentWindow.TextColor, Windows.CurrentWindow.TextBackground);
    MoveMenuBar(key, row);
  } while (key != kSelectChoice && key != kCancelChoice);

  CloseWindow(popup);
  RestoreScreenRow(kStatusRow, row25);
  // Row 25 shows its old contents again, so the record of the bar last drawn there no longer
  // holds.
  KeyBars.ShownKeyBar = kNoKeyBar;
  Windows.NumericHelpTopic = help_topic;
  return key == kSelectChoice ? row : 0;
}

void MoveMenuBar(int& key, int& row) {
  const int rows = std::max(Windows.WindowHeight, 1);
  switch (key) {
    case 11:
      row = 1;
      return;
    case 12:
      // With 5 rows, down from row 5 goes to 1, and up from row 1 goes to 5.
      row = row >= rows ? 1 : row + 1;
      return;
    case 13:
      row = row <= 1 ? rows : row - 1;
      return;
    case 14:
      row = rows;
      return;
    default:
      break;
  }
  // Letter codes start at 65, clear of the choice numbers handled above. With 5 rows "C" gives row
  // 3 and ends the caller's loop as a selection; "H" only moves the bar to row 5, since `key` is
  // left unchanged.
  if (key >= 'A' && key <= 'Z') {
    const int position = key - 'A' + 1;
    if (position <= rows) {
      row = position;
      key = kSelectChoice;
    } else {
      row = rows;
    }
  }
}

std::string PopupText(std::string_view title, int width, std::initializer_list<std::string_view> entries) {
  // Padding puts each entry at a multiple of `width`, where PopupItem looks for it: "Go", "Yes"
  // and "No" at width 4 become 12 characters, a title and 2 items.
  std::string text = PadRight(title, width, ' ');
  for (std::string_view entry : entries) text += PadRight(entry, width, ' ');
  return text;
}

std::string PopupText(std::string_view title, int width, std::span<const std::string> entries) {
  std::string text = PadRight(title, width, ' ');
  for (const std::string& entry : entries) text += PadRight(entry, width, ' ');
  return text;
}
