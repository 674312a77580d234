// The editor kit: the text as lines of CP437 bytes, drawn into the video
// segment's text window and edited with WordStar command keys.
#include "platform/editor.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "platform/dos.h"
#include "platform/keydecode.h"
#include "platform/printer.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

// Window coordinates in this kit count from 1, so valid columns run from 1 to 80 and valid rows
// from 1 to 25; PutCell and EditorInitialise both rely on this.
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kTabWidth = 8;
constexpr int kIdleWaitMs = 10;
constexpr int kPrinterPort = 0;  // LPT1
constexpr std::uint16_t kInsertCursor = 0x0607;
constexpr std::uint16_t kOvertypeCursor = 0x0007;
// The DOS end-of-text byte, Ctrl-Z; TextOfFile cuts a file at the first one.
constexpr char kEndOfText = '\x1A';

// Extended keys the kit knows beside the platform's named ones.
constexpr std::uint8_t kScanCtrlLeft = 0x73, kScanCtrlRight = 0x74, kScanCtrlEnd = 0x75, kScanCtrlPgDn = 0x76,
                       kScanCtrlHome = 0x77, kScanCtrlPgUp = 0x84;

// Short access to the one global state. The public functions at the end use EditorKit directly,
// which is the same object, so a change made through either name is seen by both.
EditorKitState& K() { return EditorKit; }

int WindowHeight() { return K().bottom - K().top + 1; }
int WindowWidth() { return K().right - K().left + 1; }
int LineCount() { return static_cast<int>(K().lines.size()); }
// Needs at least one line and a cursor line in range. The reference dies when ReplaceText rebuilds
// the line list, so take offsets and lengths from it before an edit.
std::string& CurrentLine() { return K().lines[static_cast<std::size_t>(K().line)]; }

void PutCell(int column, int row, std::uint8_t ch, std::uint8_t attribute) {
  // Clips cell by cell, so callers may write text that runs past the screen without checking
  // first.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  // Two bytes for each cell, character then attribute: column 1 of row 2 lies at (80 + 0) * 2 =
  // 160.
  std::uint8_t* cell = VideoSegment() + static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1) * 2;
  cell[0] = ch;
  cell[1] = attribute;
}

// --- places in the text ----------------------------------------------------------
// A place as an offset into the text with line ends counted as one byte.
std::size_t OffsetOf(EditorKitState::Place p) {
  // With the lines "ab" and "cd" the place {1, 1} gives 3 + 1 = 4. The column is added as it is,
  // and a negative line adds no lines at all, so callers test for an unset place first.
  std::size_t offset = 0;
  for (int n = 0; n < p.line && n < LineCount(); ++n) offset += K().lines[static_cast<std::size_t>(n)].size() + 1;
  return offset + p.column;
}

// The inverse of OffsetOf. With "ab" and "cd", offset 4 is more than 2, so 3 is taken off and the
// result is {1, 1}; offset 2 stays at the end of the first line, {0, 2}. An offset past the text
// ends up at the end of the last line.
EditorKitState::Place PlaceAt(std::size_t offset) {
  int n = 0;
  while (n + 1 < LineCount() && offset > K().lines[static_cast<std::size_t>(n)].size()) {
    offset -= K().lines[static_cast<std::size_t>(n)].size() + 1;
    ++n;
  }
  return {n, std::min(offset, K().lines[static_cast<std::size_t>(n)].size())};
}

EditorKitState::Place Cursor() { return {K().line, K().column}; }
void MoveTo(EditorKitState::Place p) {
  // The line is clamped before the column, because CurrentLine reads the line just set. The clamp
  // needs at least one line in the text.
  K().line = std::clamp(p.line, 0, LineCount() - 1);
  K().column = std::min(p.column, CurrentLine().size());
}

// A negative line means the end is not set. Ends that meet or stand in the wrong order count as no
// block, which keeps the length subtraction in BlockText from wrapping.
bool BlockMarked() {
  const EditorKitState& k = K();
  return k.block_begin.line >= 0 && k.block_end.line >= 0 && OffsetOf(k.block_begin) < OffsetOf(k.block_end);
}
// A hidden block is also out of reach for the block commands, since NeedBlock asks this function
// and not BlockMarked.
bool BlockShown() { return BlockMarked() && !K().block_hidden; }

// Line ends stand between lines and none follows the last, so a text ending in '\n' has an empty
// last line. ReplaceText splits by the same rule, and offsets into this string agree with
// OffsetOf.
std::string Flat() {
  std::string text;
  for (std::size_t n = 0; n < K().lines.size(); ++n) {
    if (n > 0) text += '\n';
    text += K().lines[n];
  }
  return text;
}

// Bytes the text takes when saved (each line end CR LF).
std::size_t SavedSize(std::string_view flat) {
  // Each '\n' is counted once more for its CR: "ab\ncd" is 5 bytes here and 6 in the file.
  return flat.size() + static_cast<std::size_t>(std::count(flat.begin(), flat.end(), '\n'));
}

// Replaces `count` bytes at `offset` (line ends one byte) by `text` ('\n'
// ends a line); markers and block ends behind the change move with it.
// False, with a beep and nothing changed, when the buffer would overflow.
bool ReplaceText(std::size_t offset, std::size_t count, std::string_view text) {
  std::string flat = Flat();
  // Both values are cut to the text, so a range that reaches past the end shrinks instead of
  // failing.
  offset = std::min(offset, flat.size());
  count = std::min(count, flat.size() - offset);
  // Works out the new saved size before anything is touched, so a refusal leaves text, marks and
  // cursor as they were. Removing "\n" and adding "xyz" changes the size by -2 + 3 = 1.
  const std::size_t grown = SavedSize(flat) - SavedSize(std::string_view(flat).substr(offset, count)) + SavedSize(text);
  if (grown > K().capacity) {
    ConsoleBeep();
    return false;
  }
  const EditorKitState::Place start = PlaceAt(offset);
  // Keeps the line as it was before the first of a run of changes to it, for RestoreLine. Further
  // changes to the same line leave the copy alone; a change starting on another line replaces it.
  // It must happen before the lines are rebuilt.
  if (K().restore_line != start.line) {
    K().restore_line = start.line;
    K().restore_text = K().lines[static_cast<std::size_t>(start.line)];
  }
  // Runs while the old lines still stand, as OffsetOf needs them. Replacing 3 bytes at 10 by 5
  // moves a place at 15 to 17, pulls one at 11 back to 10 and leaves one at 10 alone. A pure
  // insertion at 10 does push a place at 10 along, because count is then 0.
  auto shift = [&](EditorKitState::Place& p) {
    if (p.line < 0) return;
    std::size_t at = OffsetOf(p);
    if (at >= offset + count) {
      at = at - count + text.size();
    } else if (at > offset) {
      at = offset;
    }
    p.column = at;  // an offset until the text is split again below
    // Tags the place as a parked offset, so that the second loop converts just these and passes
    // over places that were never set.
    p.line = -2;
  };
  for (EditorKitState::Place* p : {&K().markers[0], &K().markers[1], &K().markers[2], &K().markers[3],
                                   &K().block_begin, &K().block_end}) {
    shift(*p);
  }
  flat.replace(offset, count, text);
  // From here to the end of the split, references to old lines are invalid and places cannot be
  // converted.
  K().lines.clear();
  std::size_t from = 0;
  // Pushes a line before testing for the end, so even an empty text yields one empty line. The
  // rest of the kit depends on the list never being empty.
  for (;;) {
    const std::size_t end = flat.find('\n', from);
    K().lines.push_back(flat.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  for (EditorKitState::Place* p : {&K().markers[0], &K().markers[1], &K().markers[2], &K().markers[3],
                                   &K().block_begin, &K().block_end}) {
    if (p->line == -2) *p = PlaceAt(p->column);
  }
  // Set for any replacement that goes through, even by equal text; EditorLoadFile has to clear it
  // again after filling the buffer.
  K().changed = true;
  return true;
}

bool InsertAtCursor(std::string_view text) {
  // The offset is taken before the edit and turned back into a place after it, since the inserted
  // text may contain line ends. When the buffer is full the cursor stays put.
  const std::size_t at = OffsetOf(Cursor());
  if (!ReplaceText(at, 0, text)) return false;
  MoveTo(PlaceAt(at + text.size()));
  return true;
}

// --- display columns -------------------------------------------------------------
std::size_t IndexAtDisplay(std::string_view line, int display) {
  // Finds the last index whose display column does not pass the wanted one. In "\tx" column 5 lies
  // inside the tab, so the result is 0, the tab itself; a column beyond the line gives the line's
  // end.
  std::size_t i = 0;
  while (i < line.size() && EditorDisplayColumn(line, i + 1) <= display) ++i;
  return i;
}

int CursorDisplay() { return EditorDisplayColumn(CurrentLine(), K().column); }

// --- drawing ------------------------------------------------------------------------
void SaveTopEdge() {
  // The edge is the screen row just above the window, row top - 1, saved as 160 bytes of
  // characters and attributes. With top = 2 that is bytes 0 to 159, which is why EditorInitialise
  // refuses a smaller top.
  K().saved_edge.assign(VideoSegment() + static_cast<std::size_t>(K().top - 2) * kScreenColumns * 2,
                   VideoSegment() + static_cast<std::size_t>(K().top - 1) * kScreenColumns * 2);
}

void RestoreTopEdge() {
  // Nothing is written back until SaveTopEdge has stored a full row.
  if (K().saved_edge.size() != static_cast<std::size_t>(kScreenColumns) * 2) return;
  std::copy(K().saved_edge.begin(), K().saved_edge.end(), VideoSegment() + static_cast<std::size_t>(K().top - 2) * kScreenColumns * 2);
}

void WritePlain(int column, int row, std::string_view text, std::uint8_t attribute) {
  for (char c : text) PutCell(column++, row, static_cast<std::uint8_t>(c), attribute);
}

void ShowPosition() {
  // Puts the saved edge back first, so that a shorter status or a closed prompt leaves no remains
  // of longer text.
  RestoreTopEdge();
  std::string text = " Line " + std::to_string(K().line + 1) + "  Col " + std::to_string(CursorDisplay() + 1) + "  " +
                     (K().insert ? "Insert" : "Overwrite") + (K().auto_indent ? "  Indent" : "") + " ";
  std::string name = " " + K().file_name + " ";
  const int room = WindowWidth() - 4;
  // The file name gives way when both do not fit: a window 78 columns wide has room for 74
  // characters. The position text ends one column inside the right edge.
  if (static_cast<int>(text.size() + name.size()) > room) name.clear();
  WritePlain(K().left + 1, K().top - 1, name, K().text_colour);
  WritePlain(K().right - static_cast<int>(text.size()), K().top - 1, text, K().text_colour);
}

void KeepCursorShown() {
  EditorKitState& k = K();
  if (k.line < k.top_line) k.top_line = k.line;
  if (k.line >= k.top_line + WindowHeight()) k.top_line = k.line - WindowHeight() + 1;
  const int display = CursorDisplay();
  if (display < k.first_column) k.first_column = display;
  if (display >= k.first_column + WindowWidth()) k.first_column = display - WindowWidth() + 1;
}

void DrawText() {
  EditorKitState& k = K();
  // Scrolling is settled before any cell is worked out, because the rows and columns below are
  // taken from top_line and first_column.
  KeepCursorShown();
  const bool block = BlockShown();
  const std::size_t block_from = block ? OffsetOf(k.block_begin) : 0;
  const std::size_t block_to = block ? OffsetOf(k.block_end) : 0;
  for (int r = 0; r < WindowHeight(); ++r) {
    const int n = k.top_line + r;
    // Starts as a row of plain blanks, so what lies behind a line's end or below the last line is
    // wiped on each draw.
    std::vector<std::pair<std::uint8_t, bool>> cells(static_cast<std::size_t>(WindowWidth()), {' ', false});
    if (n < LineCount()) {
      const std::string& line = k.lines[static_cast<std::size_t>(n)];
      const std::size_t line_offset = OffsetOf({n, 0});
      for (std::size_t i = 0; i < line.size(); ++i) {
        const int from = EditorDisplayColumn(line, i);
        const int to = EditorDisplayColumn(line, i + 1);
        // The block runs from its begin up to but not including its end, compared as text offsets
        // so that it may span lines.
        const bool marked = block && line_offset + i >= block_from && line_offset + i < block_to;
        const std::uint8_t shown = line[i] == '\t' ? ' ' : static_cast<std::uint8_t>(line[i]);
        // A tab fills several cells, all with the same marking; at column 3 it covers 3 to 7.
        // Cells left or right of the scrolled window are dropped one by one, so a tab can show in
        // part.
        for (int c = from; c < to; ++c) {
          const int x = c - k.first_column;
          if (x >= 0 && x < WindowWidth()) cells[static_cast<std::size_t>(x)] = {shown, marked};
        }
      }
    }
    for (int x = 0; x < WindowWidth(); ++x) {
      const auto& [ch, marked] = cells[static_cast<std::size_t>(x)];
      PutCell(k.left + x, k.top + r, ch, marked ? k.block_colour : k.text_colour);
    }
  }
  ShowPosition();
  // The BIOS cursor counts row and column from 0 while the window counts from 1, hence the -1 on
  // both.
  SetBiosCursor(k.top + (k.line - k.top_line) - 1, k.left + (CursorDisplay() - k.first_column) - 1);
  SetBiosCursorShape(k.insert ? kInsertCursor : kOvertypeCursor);
}

// --- keys ----------------------------------------------------------------------------
// The next key; false when no key can come any more.
bool NextKey(KeyStroke& key) {
  for (;;) {
    // Tries for a ready key before running the idle hook, so the hook does not hold up keys
    // already waiting. It is called once before each wait.
    if (ReadKeyStroke(key)) return true;
    if (K().idle != nullptr) K().idle(true, 0);
    if (!WaitForConsoleInput(kIdleWaitMs)) return false;
  }
}

// The control letter of a key (Ctrl-A = 'A'), or 0.
char ControlLetter(const KeyStroke& key) {
  // Accepts the control code and the plain letter alike, so the second key of a command may be
  // typed with or without Ctrl: code 2, 'b' and 'B' all give 'B'.
  if (key.ascii >= 1 && key.ascii <= 26) return static_cast<char>('A' + key.ascii - 1);
  if (key.ascii != 0 && std::isalpha(key.ascii)) return static_cast<char>(std::toupper(key.ascii));
  return 0;
}

// A line typed on the window's top edge after `prompt`. False when cancelled
// (Esc or ^U) or when no key can come.
bool AskLine(std::string_view prompt, std::string& answer) {
  // Typing starts behind the old answer, which serves as the default. The caller's string changes
  // on Enter alone, so a cancelled prompt loses nothing.
  std::string typed = answer;
  for (;;) {
    RestoreTopEdge();
    const std::string shown = " " + std::string(prompt) + typed + " ";
    WritePlain(K().left + 1, K().top - 1, shown.substr(0, static_cast<std::size_t>(WindowWidth() - 2)), K().highlight_colour);
    // The cursor stops inside the right edge when the typed text grows longer than the window
    // shows.
    SetBiosCursor(K().top - 2, std::min(K().left + static_cast<int>(prompt.size() + typed.size()) + 1, K().right - 1));
    KeyStroke key;
    if (!NextKey(key)) return false;
    if (key.ascii == '\r') {
      answer = typed;
      return true;
    }
    if (key.ascii == 27 || key.ascii == 21) return false;
    if (key.ascii == 8 && !typed.empty()) {
      typed.pop_back();
    } else if (key.ascii >= ' ' && typed.size() < 60) {
      // Takes at most 60 bytes; further characters are ignored, as are control codes without a
      // meaning here.
      typed += static_cast<char>(key.ascii);
    }
  }
}

// One of `choices` (upper case) typed after `prompt`; 0 when cancelled.
// Without choices any key closes the prompt.
char AskChoice(std::string_view prompt, std::string_view choices) {
  for (;;) {
    // Keys that match no choice come round to here again. The prompt stays on the edge after the
    // return until the next ShowPosition restores the row.
    RestoreTopEdge();
    WritePlain(K().left + 1, K().top - 1, " " + std::string(prompt) + " ", K().highlight_colour);
    KeyStroke key;
    if (!NextKey(key)) return 0;
    if (key.ascii == 27 || key.ascii == 21 || choices.empty()) return 0;
    const char c = static_cast<char>(std::toupper(key.ascii));
    if (c != 0 && choices.find(c) != std::string_view::npos) return c;
  }
}

// --- moving ---------------------------------------------------------------------------
bool IsWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 128; }

// Skips the rest of the word, then the gap: from index 1 in "foo  bar" it goes to 5. It stops at
// the end of the line, and a further call from there goes to the start of the next one. Word bytes
// include the codes from 128 up.
void WordRight() {
  std::string& line = CurrentLine();
  if (K().column >= line.size()) {
    if (K().line + 1 < LineCount()) MoveTo({K().line + 1, 0});
    return;
  }
  std::size_t i = K().column;
  while (i < line.size() && IsWordByte(line[i])) ++i;
  while (i < line.size() && !IsWordByte(line[i])) ++i;
  K().column = i;
}

// Mirrors WordRight: from index 5 in "foo  bar" it passes the blanks to 3 and the word to 0. From
// column 0 it goes to the end of the line above.
void WordLeft() {
  if (K().column == 0) {
    if (K().line > 0) MoveTo({K().line - 1, K().lines[static_cast<std::size_t>(K().line - 1)].size()});
    return;
  }
  const std::string& line = CurrentLine();
  std::size_t i = K().column;
  while (i > 0 && !IsWordByte(line[i - 1])) --i;
  while (i > 0 && IsWordByte(line[i - 1])) --i;
  K().column = i;
}

// Keeps the display column, not the byte index, so the cursor moves straight up or down past tabs.
// A shorter line pulls it left, and the next step starts from there.
void LineStep(int lines) {
  const int display = CursorDisplay();
  K().line = std::clamp(K().line + lines, 0, LineCount() - 1);
  K().column = IndexAtDisplay(CurrentLine(), display);
}

void Scroll(int lines) {
  K().top_line = std::clamp(K().top_line + lines, 0, std::max(0, LineCount() - 1));
  // The cursor follows only if the scroll would leave it outside the window; otherwise
  // KeepCursorShown would undo the scroll at the next draw.
  if (K().line < K().top_line) LineStep(K().top_line - K().line);
  if (K().line >= K().top_line + WindowHeight()) LineStep(K().top_line + WindowHeight() - 1 - K().line);
}

// Moves one line less than the window holds, so one line stays in sight: 20 rows give a step of
// 19. Window and cursor move by the same amount, which keeps the cursor's row except where the
// ends of the text stop one of them.
void Page(int direction) {
  const int step = WindowHeight() - 1;
  K().top_line = std::clamp(K().top_line + direction * step, 0, std::max(0, LineCount() - 1));
  LineStep(direction * step);
}

void GoTo(EditorKitState::Place p) {
  // A marker or block end that was never set has a negative line, which MoveTo would otherwise
  // clamp to the first line.
  if (p.line < 0) {
    ConsoleBeep();
    return;
  }
  MoveTo(p);
}

// --- typing and deleting ---------------------------------------------------------------
void TypeCharacter(char c) {
  std::string& line = CurrentLine();
  // Overtype replaces a byte inside the line; at its end the character is inserted instead, so the
  // line end is not overwritten and the next line is not pulled up.
  if (!K().insert && K().column < line.size()) {
    const std::size_t at = OffsetOf(Cursor());
    if (ReplaceText(at, 1, std::string(1, c))) MoveTo(PlaceAt(at + 1));
    return;
  }
  (void)InsertAtCursor(std::string(1, c));
}

// A line of blanks alone is returned whole, since then there is no first other byte.
std::string LeadingBlanks(const std::string& line) {
  return line.substr(0, line.find_first_not_of(" \t") == std::string::npos ? line.size() : line.find_first_not_of(" \t"));
}

void NewLine() {
  // In overtype Enter merely moves to the next line; on the last line there is none, so a new one
  // is added.
  if (!K().insert && K().line + 1 < LineCount()) {
    MoveTo({K().line + 1, 0});
    return;
  }
  // The indent is cut to the cursor column, because blanks to the right of the cursor move down
  // with the rest. In "    x" with the cursor at 2, two blanks are added before "  x", which keeps
  // x in column 4.
  const std::string indent = K().auto_indent ? LeadingBlanks(CurrentLine()).substr(0, K().column) : std::string();
  (void)InsertAtCursor("\n" + indent);
}

// Puts the break behind the cursor: nothing before the cursor changes, so the old place still
// holds after the edit.
void InsertLineBreak() {
  const EditorKitState::Place here = Cursor();
  if (InsertAtCursor("\n")) MoveTo(here);
}

// Fixed tabs go to the next multiple of 8: column 3 to 8, column 8 to 16. Otherwise, below "int
// count" column 1 goes to 5, the start of "count"; with no further word above, the fixed stop
// applies. The target is always right of the cursor, so the number of blanks is positive.
void Tab() {
  const int display = CursorDisplay();
  int target = (display / kTabWidth + 1) * kTabWidth;
  if (!K().fixed_tabs && K().line > 0) {
    // Variable tabs: the start of the next word of the line above.
    const std::string& above = K().lines[static_cast<std::size_t>(K().line - 1)];
    std::size_t i = IndexAtDisplay(above, display);
    while (i < above.size() && above[i] != ' ') ++i;
    while (i < above.size() && above[i] == ' ') ++i;
    if (i < above.size()) target = EditorDisplayColumn(above, i);
  }
  if (K().insert || K().column >= CurrentLine().size()) {
    (void)InsertAtCursor(std::string(static_cast<std::size_t>(target - display), ' '));
  } else {
    // In overtype, inside a line, the cursor moves over the text and nothing is inserted.
    K().column = IndexAtDisplay(CurrentLine(), target);
  }
}

// At the end of a line the byte removed is the line end, which joins the next line on. At the end
// of the text there is nothing to remove, and the test avoids marking the text changed.
void DeleteRight() {
  const std::size_t at = OffsetOf(Cursor());
  if (at < Flat().size()) (void)ReplaceText(at, 1, "");
  MoveTo(PlaceAt(at));
}

// In column 0 the byte before the cursor is the line end above, so the two lines are joined and
// the cursor lands at the seam.
void DeleteLeft() {
  const std::size_t at = OffsetOf(Cursor());
  if (at == 0) return;
  if (ReplaceText(at - 1, 1, "")) MoveTo(PlaceAt(at - 1));
}

// Removes a word with the blanks after it, or one other byte with its blanks, or just blanks: at
// the start of "foo  bar" 5 bytes go. At the line's end it joins the next line like DeleteRight.
void DeleteWord() {
  const std::string& line = CurrentLine();
  if (K().column >= line.size()) {
    DeleteRight();
    return;
  }
  std::size_t end = K().column;
  if (IsWordByte(line[end])) {
    while (end < line.size() && IsWordByte(line[end])) ++end;
  } else if (line[end] != ' ') {
    ++end;
  }
  while (end < line.size() && line[end] == ' ') ++end;
  const std::size_t at = OffsetOf(Cursor());
  (void)ReplaceText(at, end - K().column, "");
  MoveTo(PlaceAt(at));
}

// Leaves the line end in place, so the lines below do not move up.
void DeleteToLineEnd() {
  const std::size_t at = OffsetOf(Cursor());
  (void)ReplaceText(at, CurrentLine().size() - K().column, "");
  MoveTo(PlaceAt(at));
}

void DeleteLine() {
  const std::size_t from = OffsetOf({K().line, 0});
  // The last line has no line end behind it, so it is emptied and not removed; other lines go
  // together with their line end, hence the extra byte.
  const bool last = K().line + 1 >= LineCount();
  const int line = K().line;
  if (last) {
    (void)ReplaceText(from, CurrentLine().size(), "");
  } else {
    (void)ReplaceText(from, CurrentLine().size() + 1, "");
  }
  MoveTo({line, 0});
}

// Works while the cursor is on the line that was changed last; elsewhere it beeps. The saved copy
// stays, because this edit starts on the same line, so later changes there can be taken back to
// the same text.
void RestoreLine() {
  if (K().restore_line != K().line) {
    ConsoleBeep();
    return;
  }
  const std::string old = K().restore_text;
  const std::size_t from = OffsetOf({K().line, 0});
  const int line = K().line;
  (void)ReplaceText(from, CurrentLine().size(), old);
  MoveTo({line, K().column});
}

// --- finding ---------------------------------------------------------------------------
std::string Folded(std::string text, bool ignore_case) {
  // Changes bytes one for one and keeps the length, so an offset found in the folded text is valid
  // in the real one.
  if (ignore_case) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// The next match of the find text from the cursor, as an offset; npos when
// none. The options: B backwards, U ignore case, W whole words.
std::size_t FindNext(const std::string& flat, std::size_t from, bool backwards) {
  const std::string& options = K().find_options;
  const bool ignore_case = options.find('U') != std::string::npos;
  const bool whole = options.find('W') != std::string::npos;
  const std::string text = Folded(flat, ignore_case);
  const std::string wanted = Folded(K().find_text, ignore_case);
  if (wanted.empty()) return std::string::npos;
  std::size_t at = from;
  for (;;) {
    if (backwards) {
      // A backward match must start before the given offset. At 0 the search has to end here, as 0
      // - 1 would wrap and search the whole text again.
      if (at == 0) return std::string::npos;
      at = text.rfind(wanted, at - 1);
    } else {
      at = text.find(wanted, at);
    }
    if (at == std::string::npos) return at;
    // The start and end of the text count as word borders. With W, "cat" is found in "a cat." but
    // not in "cats".
    const bool starts = at == 0 || !IsWordByte(text[at - 1]);
    const bool ends = at + wanted.size() >= text.size() || !IsWordByte(text[at + wanted.size()]);
    if (!whole || (starts && ends)) return at;
    // Goes on one byte further after a match refused by W; the backward search moves on by itself,
    // since rfind begins at at - 1.
    if (!backwards) ++at;
  }
}

void Search(bool again) {
  const std::string& options = K().find_options;
  const bool backwards = options.find('B') != std::string::npos;
  // A repeat with ^L ignores G and goes on from the cursor; otherwise it would find the first
  // match of the text again and again.
  const bool global = options.find('G') != std::string::npos && !again;
  const bool no_asking = options.find('N') != std::string::npos;
  std::size_t from = global ? (backwards ? Flat().size() : 0) : OffsetOf(Cursor());
  bool found_any = false;
  for (;;) {
    // Built anew in each round, because a replacement changes both the text and the offsets behind
    // it.
    const std::string flat = Flat();
    const std::size_t at = FindNext(flat, from, backwards);
    if (at == std::string::npos) break;
    found_any = true;
    // Forwards the cursor goes behind the match, so that a repeat finds the next one; backwards it
    // stays on the first byte, since that search looks strictly before it.
    MoveTo(PlaceAt(at + (backwards ? 0 : K().find_text.size())));
    if (!K().last_was_replace) return;
    char answer = 'Y';
    if (!no_asking) {
      // Draws first so that the match is in view when the question appears over the status.
      DrawText();
      answer = AskChoice("Replace (Y/N)?", "YN");
      if (answer == 0) return;
    }
    std::size_t next = at + (backwards ? 0 : K().find_text.size());
    if (answer == 'Y' && ReplaceText(at, K().find_text.size(), K().replace_text)) {
      // Continues behind the new text, so replacing "a" by "aa" does not find its own output. When
      // the buffer is full, next still points behind the match and the search moves on.
      next = at + (backwards ? 0 : K().replace_text.size());
      MoveTo(PlaceAt(next));
    }
    if (!global && !no_asking && !again) {
      // Without G only the next match is offered, as WordStar does.
      return;
    }
    from = next;
  }
  if (!found_any) {
    (void)AskChoice("Not found: " + K().find_text + "   Press A Key", "");
  }
}

void Find(bool replace) {
  std::string text = K().find_text;
  // An empty find text ends the command, while an empty replacement is accepted and deletes the
  // matches.
  if (!AskLine("Find: ", text) || text.empty()) return;
  std::string with = K().replace_text;
  if (replace && !AskLine("Replace with: ", with)) return;
  std::string options = K().find_options;
  if (!AskLine("Options (B G N U W): ", options)) return;
  // Search and FindNext look for capital letters, so the options are stored in upper case.
  for (char& c : options) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Stored after all prompts are answered: Esc at any of them leaves the former search ready for
  // ^L. last_was_replace makes that repeat a replacement too.
  K().find_text = text;
  K().replace_text = with;
  K().find_options = options;
  K().last_was_replace = replace;
  Search(false);
}

// --- blocks -----------------------------------------------------------------------------
std::string BlockText() {
  // Needs a marked block, with begin before end; callers test this through NeedBlock or
  // BlockShown.
  const std::size_t from = OffsetOf(K().block_begin);
  return Flat().substr(from, OffsetOf(K().block_end) - from);
}

bool NeedBlock() {
  if (BlockShown()) return true;
  ConsoleBeep();
  return false;
}

// Grows from the cursor in both directions, so it also works with the cursor right behind a word.
// Where no word touches the cursor the old block stays.
void MarkWord() {
  const std::string& line = CurrentLine();
  std::size_t from = K().column, to = K().column;
  while (from > 0 && IsWordByte(line[from - 1])) --from;
  while (to < line.size() && IsWordByte(line[to])) ++to;
  if (from == to) return;
  K().block_begin = {K().line, from};
  K().block_end = {K().line, to};
  K().block_hidden = false;
}

void CopyBlock(bool move) {
  if (!NeedBlock()) return;
  // Copied out before a move deletes it from the text.
  const std::string text = BlockText();
  std::size_t at = OffsetOf(Cursor());
  const std::size_t from = OffsetOf(K().block_begin);
  const std::size_t to = OffsetOf(K().block_end);
  // A block cannot be moved into itself; the cursor at either edge is allowed and leaves the text
  // the same.
  if (move && at > from && at < to) {
    ConsoleBeep();
    return;
  }
  // Taking the block out first means a move never needs room for two copies. A cursor behind it
  // slides back by its length: with the block at 10 to 14, offset 20 becomes 16.
  if (move) {
    if (!ReplaceText(from, to - from, "")) return;
    if (at >= to) at -= to - from;
  }
  if (!ReplaceText(at, 0, text)) return;
  // The marks are set afresh around the new copy, as ReplaceText has moved or collapsed them
  // during the edits.
  K().block_begin = PlaceAt(at);
  K().block_end = PlaceAt(at + text.size());
  MoveTo(K().block_begin);
}

void DeleteBlock() {
  if (!NeedBlock()) return;
  const std::size_t from = OffsetOf(K().block_begin);
  if (ReplaceText(from, OffsetOf(K().block_end) - from, "")) MoveTo(PlaceAt(from));
  K().block_begin = K().block_end = {};
}

// Without an end-of-text byte the whole file is kept. A CR is dropped only before LF; a lone CR
// stays as a byte of its line, and a lone LF ends a line and so is saved as CR LF later.
std::string TextOfFile(std::string bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfText));
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// The way back from TextOfFile: CR goes before each LF, and neither a final line end nor an
// end-of-text byte is added. The result has exactly SavedSize bytes.
std::string FileBytesOf(std::string_view text) {
  std::string bytes;
  bytes.reserve(SavedSize(text));
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

void ReadBlockFromFile() {
  std::string name;
  if (!AskLine("Read file: ", name) || name.empty()) return;
  std::string bytes;
  if (ReadWholeDosFile(name, bytes) != kDosOk) {
    (void)AskChoice("Cannot read " + name + "   Press A Key", "");
    return;
  }
  const std::string text = TextOfFile(bytes);
  const std::size_t at = OffsetOf(Cursor());
  if (!ReplaceText(at, 0, text)) return;
  // What was read becomes the shown block, ready to be moved or deleted at once.
  K().block_begin = PlaceAt(at);
  K().block_end = PlaceAt(at + text.size());
  K().block_hidden = false;
  MoveTo(K().block_begin);
}

void WriteBlockToFile() {
  if (!NeedBlock()) return;
  std::string name;
  if (!AskLine("Write block to: ", name) || name.empty()) return;
  // Esc at the question gives 0, which counts as a no.
  if (DosFileExists(name) && AskChoice("File exists. Overwrite? (Y/N)", "YN") != 'Y') return;
  if (WriteWholeDosFile(name, FileBytesOf(BlockText())) != kDosOk) {
    (void)AskChoice("Cannot write " + name + "   Press A Key", "");
  }
}

void PrintBlock() {
  // Prints the shown block, or the whole text without one, and ends with a form feed to push out
  // the page.
  const std::string bytes = FileBytesOf(BlockShown() ? BlockText() : Flat()) + "\r\n\f";
  for (char c : bytes) {
    if (PrintPortByte(kPrinterPort, static_cast<std::uint8_t>(c)) != kPrinterReady) {
      // Drops the job at the first byte that fails, so that a half-sent page is not left waiting
      // in it.
      DiscardPrinterJob(kPrinterPort);
      (void)AskChoice("Printer not ready   Press A Key", "");
      return;
    }
  }
  if (FinishPrinterJob(kPrinterPort) != kPrinterReady) (void)AskChoice("Printer not ready   Press A Key", "");
}

// --- command prefixes ------------------------------------------------------------------
// The key after ^K; an exit command or -1.
int BlockCommand(const KeyStroke& key) {
  EditorKitState& k = K();
  const char c = ControlLetter(key);
  if (key.ascii >= '0' && key.ascii <= '3') {
    // The digit test above keeps the index within the four markers.
    k.markers[key.ascii - '0'] = Cursor();
    return -1;
  }
  switch (c) {
    case 'B': k.block_begin = Cursor(); k.block_hidden = false; break;
    case 'K': k.block_end = Cursor(); k.block_hidden = false; break;
    case 'T': MarkWord(); break;
    case 'C': CopyBlock(false); break;
    case 'V': CopyBlock(true); break;
    case 'Y': DeleteBlock(); break;
    case 'H': k.block_hidden = !k.block_hidden; break;
    case 'R': ReadBlockFromFile(); break;
    case 'W': WriteBlockToFile(); break;
    case 'P': PrintBlock(); break;
    // Saving is left to the caller: EditorRun returns the code with text and cursor untouched, so
    // the caller can call EditorSaveFile and run the editor again where it was.
    case 'S': return kEditorSaveAndGoOn;
    case 'D':
    case 'X': return kEditorSaveAndExit;
    case 'Q': return kEditorQuit;
    default: break;
  }
  return -1;
}

void QuickCommand(const KeyStroke& key) {
  EditorKitState& k = K();
  if (key.ascii >= '0' && key.ascii <= '3') {
    GoTo(k.markers[key.ascii - '0']);
    return;
  }
  switch (ControlLetter(key)) {
    case 'R': MoveTo({0, 0}); break;
    case 'C': MoveTo({LineCount() - 1, k.lines.back().size()}); break;
    case 'S': k.column = 0; break;
    case 'D': k.column = CurrentLine().size(); break;
    case 'E': LineStep(k.top_line - k.line); break;
    case 'X': LineStep(std::min(k.top_line + WindowHeight(), LineCount()) - 1 - k.line); break;
    case 'B': GoTo(k.block_begin); break;
    case 'K': GoTo(k.block_end); break;
    case 'Y': DeleteToLineEnd(); break;
    case 'F': Find(false); break;
    case 'A': Find(true); break;
    case 'L': RestoreLine(); break;
    case 'I': k.auto_indent = !k.auto_indent; break;
    default: break;
  }
}

// One key of the edit loop; an exit command or -1.
int HandleKey(const KeyStroke& key) {
  EditorKitState& k = K();
  // Extended keys arrive with character 0 or 0xE0 and are told apart by scan code, so they must be
  // handled before the character switch below.
  if (key.ascii == 0 || key.ascii == 0xE0) {
    switch (key.scan) {
      case kScanF1: return kEditorHelp;
      case kScanF2: return kEditorSaveAndExit;
      case kScanF10: return kEditorQuit;
      case kScanLeft: if (k.column > 0) --k.column; break;
      case kScanRight: if (k.column < CurrentLine().size()) ++k.column; break;
      case kScanUp: LineStep(-1); break;
      case kScanDown: LineStep(1); break;
      case kScanHome: k.column = 0; break;
      case kScanEnd: k.column = CurrentLine().size(); break;
      case kScanPgUp: Page(-1); break;
      case kScanPgDn: Page(1); break;
      case kScanIns: k.insert = !k.insert; break;
      case kScanDel: DeleteRight(); break;
      case kScanCtrlLeft: WordLeft(); break;
      case kScanCtrlRight: WordRight(); break;
      case kScanCtrlHome: LineStep(k.top_line - k.line); break;
      case kScanCtrlEnd: LineStep(std::min(k.top_line + WindowHeight(), LineCount()) - 1 - k.line); break;
      case kScanCtrlPgUp: MoveTo({0, 0}); break;
      case kScanCtrlPgDn: MoveTo({LineCount() - 1, k.lines.back().size()}); break;
      default: break;
    }
    return -1;
  }
  KeyStroke next;
  switch (key.ascii) {
    case 'S' - 64: if (k.column > 0) --k.column; break;
    case 'D' - 64: if (k.column < CurrentLine().size()) ++k.column; break;
    case 'A' - 64: WordLeft(); break;
    case 'F' - 64: WordRight(); break;
    case 'E' - 64: LineStep(-1); break;
    case 'X' - 64: LineStep(1); break;
    case 'W' - 64: Scroll(-1); break;
    case 'Z' - 64: Scroll(1); break;
    case 'R' - 64: Page(-1); break;
    case 'C' - 64: Page(1); break;
    case 'V' - 64: k.insert = !k.insert; break;
    case 'N' - 64: InsertLineBreak(); break;
    case 'G' - 64: DeleteRight(); break;
    case 'T' - 64: DeleteWord(); break;
    case 'Y' - 64: DeleteLine(); break;
    case 'L' - 64: if (!k.find_text.empty()) Search(true); break;
    case 8: DeleteLeft(); break;
    case '\t': Tab(); break;
    case '\r': NewLine(); break;
    case 'P' - 64:
      // The prefixes ^P, ^K, ^Q and ^O wait here for a second key; if none can come, the edit loop
      // ends.
      if (!NextKey(next)) return kEditorQuitNoKeys;
      // ^P enters the next byte as it is, which lets control codes into the text that would
      // otherwise be commands.
      if (next.ascii != 0) TypeCharacter(static_cast<char>(next.ascii));
      break;
    case 'K' - 64:
      if (!NextKey(next)) return kEditorQuitNoKeys;
      return BlockCommand(next);
    case 'Q' - 64:
      if (!NextKey(next)) return kEditorQuitNoKeys;
      QuickCommand(next);
      break;
    case 'O' - 64:
      if (!NextKey(next)) return kEditorQuitNoKeys;
      if (ControlLetter(next) == 'T') k.fixed_tabs = !k.fixed_tabs;
      break;
    case 27: case 21: break;  // Esc, ^U: nothing to cancel here
    default:
      if (key.ascii >= ' ') TypeCharacter(static_cast<char>(key.ascii));
      break;
  }
  return -1;
}

}  // namespace

void ResetEditorKit() {
  EditorKit = EditorKitState{};
}

int EditorInitialise(int left, int top, int right, int bottom, std::size_t buffer_size, EditorIdleHook idle) {
  ResetEditorKit();
  // The window must leave one row and column free on each side of the screen; the row above is
  // used for the status and prompts. A window that does not fit gives the same result as too
  // little memory, with the state already reset.
  if (left < 2 || top < 2 || right > kScreenColumns - 1 || bottom > kScreenRows - 1 || left > right || top > bottom) {
    return kEditorNoMemory;
  }
  try {
    // Asks for the line list early, at a guess of 16 bytes a line, so that a shortage shows up
    // here: 64000 bytes give 4001 entries.
    EditorKit.lines.reserve(buffer_size / 16 + 1);
  } catch (const std::bad_alloc&) {
    return kEditorNoMemory;
  }
  EditorKit.left = left;
  EditorKit.top = top;
  EditorKit.right = right;
  EditorKit.bottom = bottom;
  EditorKit.capacity = buffer_size;
  EditorKit.idle = idle;
  EditorKit.ready = true;
  return kEditorOk;
}

int EditorLoadFile(std::string_view dos_path) {
  // Name and one empty line are set before the file is looked for, so after "not found" the caller
  // can go on with an empty text that will be saved under this name.
  EditorKit.file_name = std::string(dos_path);
  EditorKit.lines.assign(1, std::string());
  if (!DosFileExists(dos_path)) return kEditorFileNotFound;
  std::string bytes;
  if (ReadWholeDosFile(dos_path, bytes) != kDosOk) return kEditorReadFailed;
  const std::string text = TextOfFile(bytes);
  if (SavedSize(text) > EditorKit.capacity) return kEditorBufferTooSmall;
  const std::size_t capacity = EditorKit.capacity;
  // The size was checked above, so the limit is lifted for this one insertion and put back right
  // after.
  EditorKit.capacity = SIZE_MAX;
  (void)ReplaceText(0, 0, text);
  EditorKit.capacity = capacity;
  // ReplaceText has marked the text changed and kept the empty first line for ^QL; both are
  // undone, or ^QL would wipe the loaded first line.
  EditorKit.changed = false;
  EditorKit.restore_line = -1;
  return kEditorOk;
}

// Belongs after loading and before the first EditorRun: a cursor or mark from an earlier text
// could lie outside the new one.
void EditorPrepare() {
  EditorKit.line = 0;
  EditorKit.column = 0;
  EditorKit.top_line = 0;
  EditorKit.first_column = 0;
  for (auto& m : EditorKit.markers) m = {};
  EditorKit.block_begin = EditorKit.block_end = {};
  EditorKit.restore_line = -1;
  EditorKit.changed = false;
}

int EditorRun() {
  SaveTopEdge();
  for (;;) {
    DrawText();
    KeyStroke key;
    if (!NextKey(key)) return kEditorQuitNoKeys;
    const int command = HandleKey(key);
    // HandleKey gives -1 to go on; other results end the loop and reach the caller, with the row
    // above the window put back.
    if (command >= 0) {
      RestoreTopEdge();
      return command;
    }
  }
}

bool EditorTextChanged() { return EditorKit.changed; }

std::string EditorFileName() { return EditorKit.file_name; }

int EditorSaveFile() {
  const std::string& name = EditorKit.file_name;
  // A dot counts as the start of an extension only if no separator follows it: TEXT.TXT gives
  // TEXT.BAK, while C:\A.B\FILE gives C:\A.B\FILE.BAK.
  const std::size_t dot = name.find_last_of(".\\:/");
  const std::string base = dot != std::string::npos && name[dot] == '.' ? name.substr(0, dot) : name;
  const std::string backup = base + ".BAK";
  // Full paths are compared so that editing a .BAK file does not make the file its own backup,
  // which would delete it first.
  if (DosFileExists(name) && FullDosPath(backup) != FullDosPath(name)) {
    if (DosFileExists(backup)) (void)DeleteDosFile(backup);
    (void)CopyDosFile(name, backup);
  }
  const int status = WriteWholeDosFile(name, FileBytesOf(Flat()));
  if (status == kDosDiskFull) return kEditorWriteFailed;
  if (status != kDosOk) return kEditorCannotCreate;
  // Reached only after a complete write; after a failure the text still counts as changed.
  EditorKit.changed = false;
  return kEditorOk;
}

void EditorRelease() {
  // Keeps one empty line, so code that reads the current line still finds one.
  EditorKit.lines.assign(1, std::string());
  EditorKit.lines.shrink_to_fit();
  EditorKit.ready = false;
}

int EditorWriteText(int column, int row, std::string_view text, std::uint8_t normal, std::uint8_t highlight) {
  std::uint8_t colour = normal;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The switch byte and the byte after it take up no column. An unknown byte after the switch is
    // swallowed without a colour change, and a switch byte at the very end is drawn as a
    // character.
    if (text[i] == kEditorColourSwitch && i + 1 < text.size()) {
      if (text[i + 1] == kEditorHighlight) colour = highlight;
      if (text[i + 1] == kEditorNormal) colour = normal;
      ++i;
      continue;
    }
    PutCell(column++, row, static_cast<std::uint8_t>(text[i]), colour);
  }
  // The column behind the last character, for text to follow on; it counts clipped characters too.
  return column;
}

std::string EditorText() { return FileBytesOf(Flat()); }

// Counts from 0 and moves to the next multiple of 8 at a tab: in "a\tb" the indexes 1, 2 and 3
// give columns 1, 8 and 9. An index past the line gives the column of its end.
int EditorDisplayColumn(std::string_view line, std::size_t index) {
  int display = 0;
  for (std::size_t i = 0; i < index && i < line.size(); ++i) {
    display = line[i] == '\t' ? (display / kTabWidth + 1) * kTabWidth : display + 1;
  }
  return display;
}
