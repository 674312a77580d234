// The function-key bar on row 25 and the screen saver.
//
// OV.MNU holds 221-byte records; bar n is record n: 16 captions of up to 12
// characters (caption k belongs to choice k; empty = no such choice) and a
// help name of up to 12. Choices 1 to 10 are the keys F1 to F10; choices 11
// to 16 are reached by Home, Down, Up, End, PgUp and PgDn. While a bar
// waits, F1 opens help topic n + 10; letters A to U end the wait with their
// code when the letter switch is on; after 10 idle minutes the screen saver
// blanks the screen. docs/formats/ov-mnu.md describes the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen/records.h"
#include "common/screen/registry.h"  // kBarN and its choices of data/keybars*.txt

inline constexpr std::string_view kKeyBarFile = "OV.MNU";
inline constexpr std::size_t kKeyBarRecordSize = 221;
inline constexpr int kKeyBarChoices = 16;
inline constexpr std::size_t kCaptionLength = 12;
inline constexpr std::size_t kKeyBarHelpLength = 12;
inline constexpr int kNoKeyBar = 255;     // no bar shown; as a request: the last bar read
inline constexpr int kKeyBarHelpTopicBase = 10;
inline constexpr int kScreenSaverMinutes = 10;

#pragma pack(push, 1)
struct KeyBarRecordPicture {
  std::uint8_t Captions[kKeyBarChoices][13];  //   0 16 x string[12]
  std::uint8_t HelpName[13];                  // 208 string[12]
};
#pragma pack(pop)
static_assert(sizeof(KeyBarRecordPicture) == kKeyBarRecordSize);
static_assert(offsetof(KeyBarRecordPicture, HelpName) == 208);

struct KeyBarRecord {
  std::array<std::string, kKeyBarChoices> Captions;  // index k - 1 for choice k
  std::string HelpName;
};

void EncodeKeyBarRecord(const KeyBarRecord& bar, Bytes out);
// Length bytes are clamped to their fields.
[[nodiscard]] KeyBarRecord DecodeKeyBarRecord(ConstBytes in);

// The unit's state between calls.
struct KeyBarsState {
  // --- key bar state ------------------------------------------------------------
  int ShownKeyBar = kNoKeyBar;   // the bar on row 25 now
  int LastKeyBarRead = kNoKeyBar;
  // The choice a wait started on: a choice above 10 handed in (a cursor key
  // choice coming back from the caller) starts on it again, so Return after
  // an arrow key still selects.
  int LastKeyBarChoice = 2;
  int HighestKeyBarChoice = 0;   // highest captioned choice of the bar shown
  KeyBarRecord CurrentKeyBar;
  // Letters A to U end a key-bar wait (on from start-up).
  bool KeyBarLetterChoice = true;
  // Set when the last choice of a bar or menu was made with Ctrl-J.
  bool ChoiceMadeWithCtrlJ = false;
};
inline KeyBarsState KeyBars;
// The state above back to its start-up values (tests).
void ResetKeyBars();


// Opens the key-bar file (stays open until CloseKeyBarFile); returns the DOS
// error of the open (0 = open).
int OpenKeyBarFile(std::string_view file_name = kKeyBarFile);
void CloseKeyBarFile();
// Reads bar n into CurrentKeyBar; a bar the file does not hold (or no file)
// reads as a bar without captions. False in that case.
bool ReadKeyBarRecord(int n);
// Shows bar n (kNoKeyBar: the last bar read) on row 25.
void ShowFunctionKeyBar(int n);
// Colours caption k black on grey (on) or light cyan on blue (off).
void HighlightKeyBarEntry(int k, bool on);
// Shows bar n unless it is shown, lets the operator choose and returns the
// choice: 1 to 16, a letter's code (A to U), 0 for Alt-F3 (batch start) or
// 11 for Alt-F9. `choice` comes in as the choice to start on.
void ReadFunctionKeyChoice(int n, int& choice);
// The fixed row-25 bar of menu screens (F1 Help, F10 Prev Menu, Return
// Select, Home, arrows, End).
void ShowMenuKeyBar();
// A blank screen with "Screen Saver Mode - Press Any Key" until a key comes
// from the keyboard; drops further keys, restores the screen, resets the
// idle minutes.
void ShowScreenSaver();
// Start column (1-based) and width of caption k on row 25 (0 when not shown).
[[nodiscard]] int KeyBarCaptionColumn(int k);
[[nodiscard]] int KeyBarCaptionWidth(int k);
