// The function-key bar on row 25 and the screen saver.
#include "common/screen/keybar.h"

#include <algorithm>
#include <array>

#include "common/screen/definitions.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace {

constexpr int kStatusRow = 25;
constexpr char kBarChar = '\xB3';

FixedRecordFile keybar_file;

struct CaptionPlace {
  int column = 0;  // 1-based start on row 25, 0 = not shown
  int width = 0;
};
// Slot 0 stays unused. ShowFunctionKeyBar fills the table while it lays out the row; ColorCaption
// and the two KeyBarCaption functions only read it.
std::array<CaptionPlace, kKeyBarChoices + 1> caption_places{};  // index = choice

bool HasCaption(int k) { return k >= 1 && k <= kKeyBarChoices && !KeyBars.CurrentKeyBar.Captions[k - 1].empty(); }

// A bar without captions gives 0, and then no choice passes the range test in
// ReadFunctionKeyChoice; only keys that set `done` can end its wait.
int HighestCaptioned() {
  for (int k = kKeyBarChoices; k >= 1; --k) {
    if (HasCaption(k)) return k;
  }
  return 0;
}

std::string KeyName(int k) {
  if (k <= 10) return "F" + std::to_string(k);
  return std::string(1, kBarChar);
}

// Colours the part of a caption that lies on the row.
void ColorCaption(int k, int foreground, int background) {
  if (k < 1 || k > kKeyBarChoices) return;
  const CaptionPlace place = caption_places[static_cast<std::size_t>(k)];
  if (place.column < 1 || place.column > kScreenColumns || place.width <= 0) return;
  const int width = std::min(place.width, kScreenColumns - place.column + 1);
  SetScreenAttr(place.column, kStatusRow, width, 1, foreground, background);
}

// The nearest captioned choice at or below `choice`, wrapping to 16.
int CaptionedAtOrBelow(int choice) {
  for (int i = 0; i < kKeyBarChoices; ++i) {
    // C++ keeps the sign of a negative remainder, so 16 is added before the second %. From choice
    // 2, i = 2 gives -1, then 15, then choice 16.
    const int k = ((choice - 1 - i) % kKeyBarChoices + kKeyBarChoices) % kKeyBarChoices + 1;
    if (HasCaption(k)) return k;
  }
  return choice;
}

// Skips choices without a caption and does not wrap: with captions 2, 5 and 9, a step of 1 leads
// from 2 to 5 and leaves 9 where it is.
int StepCaptioned(int choice, int step, int highest) {
  for (int k = choice + step; k >= 1 && k <= highest; k += step) {
    if (HasCaption(k)) return k;
  }
  return choice;
}

// Waits for a key; ten idle minutes bring up the screen saver.
void WaitForBarKey() {
  for (;;) {
    // PollKey also runs the clock, which counts the idle minutes, so it comes before the test.
    // ShowScreenSaver sets the count back to 0; otherwise the saver would come up again on the
    // next round.
    PollKey();
    if (Keyboard.KeyEvent.code != 0) return;
    if (Keyboard.IdleMinutes >= kScreenSaverMinutes) ShowScreenSaver();
    WaitForInput();
  }
}

// The choice the key makes (0 for none yet), or sets `done` and the choice
// for keys that end the wait on their own.
int ChoiceOfKey(int current, int highest, bool& done) {
  const std::uint8_t code = Keyboard.KeyEvent.code;
  if (!Keyboard.KeyEvent.Extended) {
    const std::uint8_t upper = code >= 'a' && code <= 'z' ? code - 32 : code;
    if (KeyBars.KeyBarLetterChoice && upper >= 'A' && upper <= 'U') {
      // `done` takes the letter past the caller's range test: A returns as 65, far above the
      // highest choice.
      done = true;
      return upper;
    }
    return 0;
  }
  if (code >= kKeyF2 && code <= kKeyF10) {
    const int k = code - kKeyF1 + 1;
    if (HasCaption(k)) return k;
    ShortBeep();
    return 0;
  }
  // Return and the other control characters reach this switch because PollKey marks them as
  // extended.
  switch (code) {
    case kKeyF1:
      ShowContextHelp();
      return 0;
    case kKeyReturn:
      return current;
    case kKeyCtrlJ:
      KeyBars.ChoiceMadeWithCtrlJ = true;
      return current;
    case kKeyHome:
    case kKeyDown:
    case kKeyUp:
    case kKeyEnd:
      // One caption from 11 up is enough here; ReadFunctionKeyChoice drops a result above the
      // highest captioned choice. With highest 12, End gives 14 and the wait goes on.
      if (highest >= 11) return code == kKeyHome ? 11 : code == kKeyDown ? 12 : code == kKeyUp ? 13 : 14;
      break;
    case kKeyPgUp:
      if (highest >= 15) return 15;
      break;
    case kKeyPgDn:
      if (highest >= 16) return 16;
      break;
    case kKeyAltF3:
      // A plain 0 means no choice yet, so Alt-F3 needs `done` to end the wait with 0.
      done = true;
      return 0;
    case kKeyAltF9:
      done = true;
      return 11;
    default:
      break;
  }
  ShortBeep();
  return 0;
}

}  // namespace

// --- records -------------------------------------------------------------------

void EncodeKeyBarRecord(const KeyBarRecord& bar, Bytes out) {
  std::fill_n(out.begin(), kKeyBarRecordSize, std::uint8_t{0});
  for (int k = 0; k < kKeyBarChoices; ++k) {
    // Each field is a length byte and 12 characters, so caption 3 (k = 2) starts at byte 26.
    PutPString(out, offsetof(KeyBarRecordPicture, Captions) + static_cast<std::size_t>(k) * 13, kCaptionLength,
               bar.Captions[static_cast<std::size_t>(k)]);
  }
  PutPString(out, offsetof(KeyBarRecordPicture, HelpName), kKeyBarHelpLength, bar.HelpName);
}

KeyBarRecord DecodeKeyBarRecord(ConstBytes in) {
  KeyBarRecord bar;
  for (int k = 0; k < kKeyBarChoices; ++k) {
    bar.Captions[static_cast<std::size_t>(k)] =
        GetPString(in, offsetof(KeyBarRecordPicture, Captions) + static_cast<std::size_t>(k) * 13, kCaptionLength);
  }
  bar.HelpName = GetPString(in, offsetof(KeyBarRecordPicture, HelpName), kKeyBarHelpLength);
  return bar;
}

// --- the file ---------------------------------------------------------------------

int OpenKeyBarFile(std::string_view file_name) {
  CloseKeyBarFile();
  return OpenFixedRecordFile(file_name, kKeyBarRecordSize, FixedRecordAccess::ReadShipped, keybar_file);
}

void ResetKeyBars() { KeyBars = KeyBarsState{}; }

// The last bar read must be forgotten too: ShowFunctionKeyBar would otherwise show the old file's
// record when a new file is asked for the same number.
void CloseKeyBarFile() {
  CloseFixedRecordFile(keybar_file);
  KeyBars.ShownKeyBar = kNoKeyBar;
  KeyBars.LastKeyBarRead = kNoKeyBar;
}

bool ReadKeyBarRecord(int n) {
  // Cleared and numbered before the read, so a failed read leaves an empty bar under number n and
  // ShowFunctionKeyBar does not read it again.
  KeyBars.CurrentKeyBar = KeyBarRecord{};
  KeyBars.LastKeyBarRead = n;
  std::array<std::uint8_t, kKeyBarRecordSize> bytes{};
  if (!ReadFixedRecord(keybar_file, n, bytes)) return false;
  KeyBars.CurrentKeyBar = DecodeKeyBarRecord(bytes);
  return true;
}

// --- showing and choosing --------------------------------------------------------------

void ShowFunctionKeyBar(int n) {
  if (n == kNoKeyBar) n = KeyBars.LastKeyBarRead;
  // Fills in a topic only when none is set: bar 5 gives topic 15.
  if (Windows.NumericHelpTopic == 0) Windows.NumericHelpTopic = n + kKeyBarHelpTopicBase;
  if (n != KeyBars.LastKeyBarRead || n == kNoKeyBar) (void)ReadKeyBarRecord(n);
  if (!KeyBars.CurrentKeyBar.HelpName.empty()) Windows.HelpTopicName = KeyBars.CurrentKeyBar.HelpName;

  KeyBars.HighestKeyBarChoice = HighestCaptioned();
  SetCursorStyle(false, false);
  WriteStringAt(1, kStatusRow, 14, 5, std::string(kScreenColumns, ' '));
  caption_places.fill({});
  std::string text;
  for (int k = 1; k <= KeyBars.HighestKeyBarChoice; ++k) {
    if (!HasCaption(k)) continue;
    text += KeyName(k);
    const std::string& caption = KeyBars.CurrentKeyBar.Captions[static_cast<std::size_t>(k - 1)];
    // `text` ends with the key name here, so its size + 1 is the caption's 1-based column: after
    // "F1" the caption starts at 3. The place may lie beyond the row's end; ColorCaption clips it.
    caption_places[static_cast<std::size_t>(k)] = {static_cast<int>(text.size()) + 1, static_cast<int>(caption.size())};
    ColorCaption(k, 11, 1);
    text += caption;
  }
  // The bar is one row: what does not fit is left off, never written into
  // the cells behind the page.
  if (text.size() > static_cast<std::size_t>(kScreenColumns)) text.resize(kScreenColumns);
  WriteCharsAt(1, kStatusRow, text);
  KeyBars.ShownKeyBar = n;
}

void HighlightKeyBarEntry(int k, bool on) {
  if (on) {
    ColorCaption(k, 0, 7);
  } else {
    ColorCaption(k, 11, 1);
  }
}

void ReadFunctionKeyChoice(int n, int& choice) {
  if (n == kNoKeyBar) n = KeyBars.LastKeyBarRead;
  if (KeyBars.ShownKeyBar != n) ShowFunctionKeyBar(n);
  KeyBars.ChoiceMadeWithCtrlJ = false;
  // A start outside 1 to 16 becomes 2; one from 11 to 16 is replaced by the start of the previous
  // wait; a start without a caption then moves down to a captioned one, because this bar may
  // differ from the last.
  if (choice > kKeyBarChoices || choice <= 0) choice = 2;
  if (choice > 10) choice = KeyBars.LastKeyBarChoice;
  if (!HasCaption(choice)) choice = CaptionedAtOrBelow(choice);
  KeyBars.LastKeyBarChoice = choice;

  const int highest = KeyBars.HighestKeyBarChoice;
  int current = choice;
  for (;;) {
    HighlightKeyBarEntry(current, true);
    Windows.NumericHelpTopic = n + kKeyBarHelpTopicBase;
    // Reset on each round, so only time without a key counts towards the screen saver.
    Keyboard.IdleMinutes = 0;
    WaitForBarKey();
    HighlightKeyBarEntry(current, false);
    if (Keyboard.KeyEvent.Extended && (Keyboard.KeyEvent.code == kKeyLeft || Keyboard.KeyEvent.code == kKeyRight)) {
      current = StepCaptioned(current, Keyboard.KeyEvent.code == kKeyLeft ? -1 : 1, highest);
      continue;
    }
    bool done = false;
    const int made = ChoiceOfKey(current, highest, done);
    if (done) {
      choice = made;
      break;
    }
    if (made >= 1 && made <= highest) {
      choice = made;
      break;
    }
  }
  // ShowFunctionKeyBar sets a bar's topic only when it finds 0 here.
  Windows.NumericHelpTopic = 0;
  CloseMessageBox();
}

void ShowMenuKeyBar() {
  struct Part {
    const char* key;
    const char* caption;
  };
  static constexpr Part kParts[] = {
      {"F1", " Help "},       {"F10", " Prev Menu "}, {"\x11\xC4\xD9", " Select "}, {"\xB3", " Home "},
      {"\xB3", " \x18 "},     {"\xB3", " \x19 "},       {"\xB3", " End "},
  };
  WriteStringAt(1, kStatusRow, 14, 5, std::string(kScreenColumns, ' '));
  int column = 1;
  for (const Part& part : kParts) {
    const std::string key = part.key;
    const std::string caption = part.caption;
    WriteStringAt(column, kStatusRow, 14, 5, key);
    column += static_cast<int>(key.size());
    WriteStringAt(column, kStatusRow, 11, 1, caption);
    column += static_cast<int>(caption.size());
  }
  // Makes the next ReadFunctionKeyChoice draw its bar again; LastKeyBarRead stays, so the same
  // record need not be read a second time.
  KeyBars.ShownKeyBar = kNoKeyBar;
}

// Reads the key around PollKey, so mouse movement does not end it and the clock is not drawn over
// the blank screen.
void ShowScreenSaver() {
  DefinitionHeader saver;
  DefineWindow(saver, "", 1, kScreenColumns, 1, kScreenRows, 5, 7, 0, 7, 0, false, "");
  OpenWindow(saver, true);
  WriteInTextWindow(1, 1, "Screen Saver Mode - Press Any Key");
  (void)ReadKeyboardKey();
  DropWaitingKeys();
  CloseWindow(saver);
  Keyboard.IdleMinutes = 0;
}

int KeyBarCaptionColumn(int k) {
  return k >= 1 && k <= kKeyBarChoices ? caption_places[static_cast<std::size_t>(k)].column : 0;
}

int KeyBarCaptionWidth(int k) {
  return k >= 1 && k <= kKeyBarChoices ? caption_places[static_cast<std::size_t>(k)].width : 0;
}
