// The editor kit: a small full-screen text editor on the video segment,
// driven by WordStar command keys, that the text editor front end sets up
// for a window of the screen. It loads a file into a text buffer of a given
// size, edits it until an exit command, tells whether the text changed and
// saves it with a .BAK copy of the old file. The front end draws the frame
// and the status line; the kit draws the text inside the window and its own
// position line on the window's top edge.
//
// Command keys: Ctrl-S/D/A/F/E/X/W/Z/R/C and the arrow, Home, End, PgUp and
// PgDn keys move; ^Q R/C/S/D/E/X/B/K and ^Q 0-3 jump, ^K 0-3 set markers;
// ^V (Ins) insert or overtype, ^N insert a line break, ^P a control
// character; ^G (Del), Backspace, ^T, ^QY and ^Y delete; ^QF find, ^QA find
// and replace, ^L again; ^K B/K/T mark a block, ^K C/V/Y copy, move and
// delete it, ^KH hides it, ^KR reads a file in, ^KW writes the block to a
// file, ^KP prints it (or the whole text) on LPT1; ^QI auto-indent, ^OT
// fixed tabs, ^QL restores the line, ^U cancels a prompt.
// Exit commands (what EditorRun returns): F10 or ^KQ quit (0), ^KS save and
// go on (2), F2, ^KD or ^KX save and exit (3), F1 help (4); the end of the
// keyboard input (a headless run whose keys ran out) quits (1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Called while the kit waits for a key: `waiting` is true then; the shift
// state's bits 6 (Caps Lock) and 5 (Num Lock) are the keyboard locks, 0 when
// the terminal cannot tell them.
using EditorIdleHook = void (*)(bool waiting, std::uint8_t shift_state);

// Results of the kit's routines.
inline constexpr int kEditorOk = 0;
inline constexpr int kEditorNoMemory = 1;      // EditorInitialise
inline constexpr int kEditorFileNotFound = 1;  // EditorLoadFile
inline constexpr int kEditorBufferTooSmall = 2;
inline constexpr int kEditorReadFailed = 3;
inline constexpr int kEditorCannotCreate = 1;  // EditorSaveFile
inline constexpr int kEditorWriteFailed = 2;
inline constexpr int kEditorCannotClose = 3;

// Exit commands of EditorRun.
inline constexpr int kEditorQuit = 0;
inline constexpr int kEditorQuitNoKeys = 1;
inline constexpr int kEditorSaveAndGoOn = 2;
inline constexpr int kEditorSaveAndExit = 3;
inline constexpr int kEditorHelp = 4;

// Colour switches of EditorWriteText: FFh 02h the highlight colour, FFh 03h
// the normal one.
inline constexpr char kEditorColourSwitch = '\xFF';
inline constexpr char kEditorHighlight = '\x02';
inline constexpr char kEditorNormal = '\x03';

// The unit's state between calls.
struct EditorKitState {
  bool ready = false;
  // The text area in screen columns and rows (from 1), inclusive.
  int left = 2, top = 2, right = 79, bottom = 23;
  std::size_t capacity = 0;  // bytes the text may take, line ends counted as 2
  EditorIdleHook idle = nullptr;
  std::uint8_t text_colour = 0x1E;
  std::uint8_t block_colour = 0x70;
  std::uint8_t highlight_colour = 0x4F;

  std::string file_name;
  std::vector<std::string> lines{std::string()};
  int line = 0;            // cursor line
  std::size_t column = 0;  // cursor byte in its line
  int top_line = 0;        // first line shown
  int first_column = 0;    // first screen column shown (horizontal scroll)
  bool insert = true;
  bool auto_indent = true;
  bool fixed_tabs = true;
  bool changed = false;

  struct Place {
    int line = -1;
    std::size_t column = 0;
  };
  Place markers[4];
  Place block_begin, block_end;
  bool block_hidden = false;

  std::string find_text, replace_text, find_options;
  bool last_was_replace = false;
  int restore_line = -1;  // line whose text restore_text holds
  std::string restore_text;
  std::vector<std::uint8_t> saved_edge;  // the window's top edge as the front end drew it
};
inline EditorKitState EditorKit;
// Puts the kit back as at program start.
void ResetEditorKit();

// Sets the kit up for the text area (columns left..right, rows top..bottom)
// and a text buffer of `buffer_size` bytes. kEditorOk, or kEditorNoMemory
// for a buffer that cannot be had or an area that does not fit the screen.
[[nodiscard]] int EditorInitialise(int left, int top, int right, int bottom, std::size_t buffer_size,
                                   EditorIdleHook idle);
// Loads the file (a DOS path); the text ends at the first Ctrl-Z. A missing
// file gives kEditorFileNotFound and an empty text under that name; a file
// longer than the buffer kEditorBufferTooSmall; other failures
// kEditorReadFailed.
[[nodiscard]] int EditorLoadFile(std::string_view dos_path);
// Cursor at the start of the text, nothing marked, the text unchanged.
void EditorPrepare();
// Edits until an exit command and returns it.
[[nodiscard]] int EditorRun();
[[nodiscard]] bool EditorTextChanged();
[[nodiscard]] std::string EditorFileName();
// Saves the text under its name, lines ending in CR LF; the old file is
// kept as NAME.BAK first. kEditorOk, kEditorCannotCreate, kEditorWriteFailed.
[[nodiscard]] int EditorSaveFile();
// Lets the text go.
void EditorRelease();
// Writes the text at the screen position (column, row from 1) in `normal`,
// switching to `highlight` after FFh 02h and back after FFh 03h; returns
// the column after the text.
int EditorWriteText(int column, int row, std::string_view text, std::uint8_t normal, std::uint8_t highlight);

// --- the text model, for the front end's tests ---------------------------------
// The text as it is saved (lines joined by CR LF).
[[nodiscard]] std::string EditorText();
// The screen column (from 0) at which byte `index` of the line stands, tabs
// reaching the next multiple of 8.
[[nodiscard]] int EditorDisplayColumn(std::string_view line, std::size_t index);
