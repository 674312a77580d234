/*
 * Edits one file full screen on top of an editor kit. EditTextFile saves the screen and cursor,
 * starts the kit, loads the file, then alternates between EditorRun and HandleEditorExit until an
 * exit command ends the edit. Row 25 is shared by messages, errors, questions and the status line,
 * so code that overwrites it and goes back to editing draws the status line again. While the kit
 * waits for a key it calls EditorIdle, which keeps the clock and lock display current through the
 * global TextEditor state.
 */
#include "main/texteditor.h"

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/screen/keys.h"
#include "common/screen/runstate.h"
#include "common/screen/video.h"
#include "platform/dos.h"
#include "platform/editor.h"
#include "platform/video.h"

namespace ovmain {

namespace {

// The editor window (inside its frame) and its text buffer.
constexpr int kWindowLeft = 2, kWindowTop = 2, kWindowRight = 79, kWindowBottom = 23;
// 65,504 bytes, 32 short of 64 KB.
constexpr std::size_t kTextBufferSize = 0xFFE0;
constexpr int kStatusRow = 25;
// The clock text is 7 characters wide and fills columns 65 to 71, so it ends just before the locks
// at 72, which fill 7 more up to 78.
constexpr int kClockColumn = 65;
constexpr int kLocksColumn = 72;
// Counted in idle calls, not in time, so how often the clock is redrawn depends on how fast the
// kit calls EditorIdle.
constexpr long kClockEvery = 2500;

constexpr std::uint8_t kEditorColours = MakeAttribute(15, 1);
constexpr std::uint8_t kHighlightColours = MakeAttribute(14, 1);
constexpr std::uint8_t kMessageColours = MakeAttribute(15, 4);
constexpr std::uint8_t kCapsLockBit = 0x40;
constexpr std::uint8_t kNumLockBit = 0x20;

// Top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
constexpr std::string_view kFrameSet = "\xC9\xBB\xC8\xBC\xCD\xBA";

// Texts with colour switches: FFh 02h highlight, FFh 03h normal.
std::string Highlighted(std::string_view text) { return "\xFF\x02" + std::string(text) + "\xFF\x03"; }

// Passes one attribute as both the normal and the highlight colour, so the whole text comes out in
// a single colour.
void WriteRow(int column, int row, std::string_view text, std::uint8_t attribute) {
  (void)EditorWriteText(column, row, text, attribute, attribute);
}

void ShowClock() {
  const DosDateTime now = DosNow();
  WriteRow(kClockColumn, kStatusRow, fmt::format(" {:02}:{:02} ", now.hour, now.minute), kEditorColours);
}

void ShowLocks(std::uint8_t shift_state) {
  // Blanks stand in for a lock that is off, so the text stays 7 characters long and erases what
  // was shown before.
  const std::string locks = std::string((shift_state & kCapsLockBit) != 0 ? "CAP" : "   ") +
                            ((shift_state & kNumLockBit) != 0 ? " NUM" : "    ");
  WriteRow(kLocksColumn, kStatusRow, locks, kEditorColours);
}

// The kit calls it while it waits for a key.
void EditorIdle(bool /*waiting*/, std::uint8_t shift_state) {
  // Draws only on a change. The remembered state starts at 0, so a lock already on when the edit
  // begins appears with the first idle call.
  if (shift_state != TextEditor.shift_state) {
    TextEditor.shift_state = shift_state;
    ShowLocks(shift_state);
  }
  if (++TextEditor.idle_calls % kClockEvery == 0) ShowClock();
}

// The frame lies one cell outside the window: columns 1 and 80, rows 1 and 24. Each horizontal
// edge is 78 line characters between two corners, 80 in all.
void DrawEditorFrame() {
  const int width = kWindowRight - kWindowLeft + 1;
  auto edge = [width](char first, char last) {
    return first + std::string(static_cast<std::size_t>(width), kFrameSet[4]) + last;
  };
  WriteRow(kWindowLeft - 1, kWindowTop - 1, edge(kFrameSet[0], kFrameSet[1]), kEditorColours);
  WriteRow(kWindowLeft - 1, kWindowBottom + 1, edge(kFrameSet[2], kFrameSet[3]), kEditorColours);
  for (int row = kWindowTop; row <= kWindowBottom; ++row) {
    WriteRow(kWindowLeft - 1, row, kFrameSet.substr(5, 1), kEditorColours);
    WriteRow(kWindowRight + 1, row, kFrameSet.substr(5, 1), kEditorColours);
  }
}

// A batch run goes on without a key, so an error message cannot hold up a script.
void WaitForAnyKey() {
  if (!RunFlags.BatchRunActive) (void)ReadKeyboardKey();
}

void PauseTwoSeconds() {
  if (!RunFlags.BatchRunActive) std::this_thread::sleep_for(std::chrono::seconds(2));
}

// Saves the text; a failure is shown until a key. True when saved.
bool SaveEditedFile() {
  const int result = EditorSaveFile();
  if (result == kEditorOk) return true;
  const std::string name = EditorFileName();
  switch (result) {
    case kEditorCannotCreate: ShowEditorMessage(true, "Unable to create output file " + name); break;
    case kEditorWriteFailed: ShowEditorMessage(true, "Error while writing output to " + name); break;
    case kEditorCannotClose: ShowEditorMessage(true, "Unable to close output file " + name); break;
    default: ShowEditorMessage(true, "Unknown write error"); break;
  }
  WaitForAnyKey();
  // The error text replaced the status line on row 25, and the edit may go on after this.
  ShowEditorStatusLine();
  return false;
}

// The help screen: a heading centred on its row, command lines below it.
struct HelpLine {
  int row;
  bool heading;
  std::string_view text;
};
// The rows must stay within the window, 2 to 23. Command lines start at column 4, which leaves
// them at most 76 characters before the frame at column 80.
constexpr std::array<HelpLine, 20> kHelpLines{{
    {3, true, "Cursor Movement"},
    {4, false, "Char Left  ^S  Word Left  ^A  Line Up   ^E  Scroll Up   ^W  Page Up    ^R"},
    {5, false, "Char Right ^D  Word Right ^F  Line Down ^X  Scroll Down ^Z  Page Down  ^C"},
    {6, true, "Cursor Movement (Big)"},
    {7, false, "Begin File ^QR    Begin Line ^QS      Top of Screen ^QE    Top Of Blk ^QB"},
    {8, false, "End File   ^QC    End Line   ^QD      Bot of Screen ^QX    Bot Of Blk ^QK"},
    {9, true, "Markers"},
    {10, false, "Set Marker 0..3  ^K0..^K3                      Goto Marker 0..3  ^Q0..^Q3"},
    {11, true, "Insert"},
    {12, false, "Insert ON/OFF ^V           Insert_Line ^N          Insert_Control_Char ^P"},
    {13, true, "Delete"},
    {14, false, "Del_Chr_Rgt ^G  Del_Chr_Lft BS   Del_Word ^T  Del_to_EOL ^QY  Del_Line ^Y"},
    {15, true, "Find/Find and Replace"},
    {16, false, "Find ^QF            Find and Replace ^QA           Find/Replace Again ^QL"},
    {17, true, "Block Commands"},
    {18, false, "Begin Block  ^KB      Copy  ^KC       Delete ^KY       Read From File ^KR"},
    {19, false, "End Block    ^KK      Move  ^KV       Hide   ^KH       Write To File  ^KW"},
    {20, false, "Mark Word as ^KT      Print ^KP"},
    {21, true, "Miscellaneous"},
    {22, false, "Toggle AutoIndent ^QI  Toggle Fixed Tabs ^OT  Restore Line ^QL  Cancel ^U"},
}};

}  // namespace

void ResetTextEditor() { TextEditor = TextEditorState{}; }

// Ends by deleting the name, so it must not be called for a file that exists. EditTextFile calls
// it only after the kit has reported the file as not found.
bool FileCanBeCreated(std::string_view name) {
  DosFile file;
  if (OpenDosFile(name, DosOpenMode::Create, file) != kDosOk) return false;
  (void)CloseDosFile(file);
  (void)DeleteDosFile(name);
  return true;
}

void ShowEditorMessage(bool highlight, std::string_view text) {
  if (highlight) {
    std::string line(text.substr(0, 80));
    line.resize(80, ' ');
    WriteRow(1, kStatusRow, line, kMessageColours);
    return;
  }
  // Blanked first because a shorter text would leave old characters behind; padding by size would
  // not do, as the colour switches count in the text's length.
  WriteRow(1, kStatusRow, std::string(80, ' '), kEditorColours);
  (void)EditorWriteText(1, kStatusRow, text, kEditorColours, kHighlightColours);
}

void ShowEditorError(std::string_view text) {
  // Cutting to 80 first keeps the unsigned subtraction below from wrapping. A text of 29
  // characters gets 51 / 2 = 25 blanks before it and 26 after.
  text = text.substr(0, 80);
  const std::size_t before = (80 - text.size()) / 2;
  std::string line = std::string(before, ' ') + std::string(text);
  line.resize(80, ' ');
  WriteRow(1, kStatusRow, line, kMessageColours);
}

// Leaves the question standing on row 25; a caller that goes back to editing has to redraw the
// status line.
bool AskYesNo(std::string_view question) {
  ShowEditorMessage(true, question);
  for (;;) {
    const KeyEventRecord key = ReadKeyboardKey();
    // The code of an extended key is not a character, so it must not be compared with the letters
    // below.
    if (key.Extended) continue;
    if (key.code == 'Y' || key.code == 'y') return true;
    if (key.code == 'N' || key.code == 'n') return false;
  }
}

void ShowEditorStatusLine() {
  ShowEditorMessage(false, " " + Highlighted("F1") + " Help   " + Highlighted("F2") + " Save & Exit   " +
                               Highlighted("F10") + " Quit");
  // The message above blanks all of row 25, so the clock and the locks have to be drawn after it.
  // The locks come from the state EditorIdle last saw.
  ShowClock();
  ShowLocks(TextEditor.shift_state);
}

void ShowEditorHelp() {
  ShowEditorMessage(false, "Press Any Key To Exit Help");
  const int width = kWindowRight - kWindowLeft + 1;
  for (int row = kWindowTop; row <= kWindowBottom; ++row) {
    WriteRow(kWindowLeft, row, std::string(static_cast<std::size_t>(width), ' '), kEditorColours);
  }
  for (const HelpLine& line : kHelpLines) {
    if (line.heading) {
      // "Markers" has 7 characters: (78 - 7) / 2 = 35, so it starts at column 37.
      const int column = kWindowLeft + (width - static_cast<int>(line.text.size())) / 2;
      WriteRow(column, line.row, line.text, kHighlightColours);
    } else {
      WriteRow(4, line.row, line.text, kEditorColours);
    }
  }
  SetCursorStyle(false, false);
  (void)ReadKeyboardKey();
  // One more key already waiting is taken as well, so that it does not reach the editor as input.
  if (KeyWaiting()) (void)ReadKeyboardKey();
  ShowEditorStatusLine();
}

// Only a quit with a changed text asks before saving; the save commands write without a question.
// Help, save-and-go-on and unlisted commands return false, which sends EditTextFile back into
// EditorRun.
bool HandleEditorExit(int command) {
  switch (command) {
    case kEditorQuit:
    case kEditorQuitNoKeys:
      if (EditorTextChanged() && AskYesNo("File modified. Save it? (Y/N) ")) (void)SaveEditedFile();
      return true;
    case kEditorSaveAndExit:
    case -1:
      (void)SaveEditedFile();
      return true;
    case kEditorSaveAndGoOn:
      (void)SaveEditedFile();
      return false;
    case kEditorHelp:
      ShowEditorHelp();
      return false;
    default:
      return false;
  }
}

void EditTextFile(std::string_view name) {
  // Two bytes for each cell, character and attribute: 4000 bytes for the 80 by 25 screen.
  std::vector<std::uint8_t> saved(80 * 25 * 2);
  SaveScreenRect(1, 1, 80, 25, saved);
  int saved_row = 0, saved_column = 0;
  GetBiosCursor(saved_row, saved_column);
  const std::uint16_t saved_shape = GetBiosCursorShape();
  // Has to run before each return below, also when the kit did not start. It holds the saved
  // values by reference, so it is valid only inside this function.
  auto finish = [&] {
    EditorRelease();
    RestoreScreenRect(1, 1, 80, 25, saved);
    SetBiosCursor(saved_row, saved_column);
    SetBiosCursorShape(saved_shape);
  };
  for (int row = 1; row <= 25; ++row) WriteRow(1, row, std::string(80, ' '), kEditorColours);
  // Done before the kit is given EditorIdle, so the idle count and lock state of an earlier edit
  // do not carry over.
  ResetTextEditor();

  const int started = EditorInitialise(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom, kTextBufferSize, EditorIdle);
  if (started != kEditorOk) {
    ShowEditorError(started == kEditorNoMemory ? "Insufficient Memory For Editor" : "Unknown load error");
    WaitForAnyKey();
    finish();
    return;
  }
  const int loaded = EditorLoadFile(name);
  if (loaded == kEditorFileNotFound) {
    // Tried before any typing, so a name that cannot be created is reported now and not at the
    // first save.
    if (!FileCanBeCreated(name)) {
      ShowEditorError("Illegal file name " + std::string(name));
      WaitForAnyKey();
      finish();
      return;
    }
    ShowEditorMessage(true, "New File");
    PauseTwoSeconds();
  } else if (loaded != kEditorOk) {
    ShowEditorError(loaded == kEditorBufferTooSmall ? "Insufficient text buffer size" : "Unknown read error");
    WaitForAnyKey();
    finish();
    return;
  }
  EditorPrepare();
  ShowEditorStatusLine();
  for (;;) {
    // Drawn again before each run, because the loop also comes round after help and after a save
    // that goes on.
    DrawEditorFrame();
    if (HandleEditorExit(EditorRun())) break;
  }
  finish();
}

}  // namespace ovmain
