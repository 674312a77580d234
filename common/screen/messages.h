// Numbered messages, the status line, the pause check of long runs and the
// screen unit's start-up.
//
// QV-ERROR.MSG holds 174-byte records; message n is record n - 1: a help
// name, three lines of up to 50 characters and the CharSetTable entry of the
// keys that answer it (0 none: the box stays while the program works; 1
// Return or F10; 2 yes/no). A message shows in a red box titled "Message No
// n"; one parameter text replaces the first "^" of each line. The box stands
// on rows 19 to 21 while the cursor is on rows 1 to 18, else on rows 10 to
// 12. F1 in the box opens help topic n + 300.
//
// Only what the operator meant answers: a letter typed as a character, or
// F10 (D extended) where the set holds "D", or Return where the set holds it.
// Extended keys whose scan code happens to match a letter (Shift-F6 is 59h,
// "Y") never answer. A message that cannot be shown (no message file, a
// number the file does not hold) answers "N" and says so on row 25, so no
// question is ever taken as answered "Y" by an earlier answer.
// docs/formats/qv-error-msg.md describes the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen/definitions.h"
#include "common/screen/records.h"
#include "common/screen/registry.h"  // kMessageN of data/messages*.txt
#include "platform/dos.h"

inline constexpr std::string_view kMessageFile = "QV-ERROR.MSG";
inline constexpr std::size_t kMessageRecordSize = 174;
inline constexpr std::size_t kMessageLineLength = 50;
inline constexpr std::size_t kMessageParameterLength = 40;
inline constexpr int kMessageHelpTopicBase = 300;

// Answer sets of messages (CharSetTable entries).
enum MessageAnswerSet : std::uint8_t {
  kNoAnswer = 0,     // shown while the program works; CloseMessageBox removes it
  kReturnAnswer = 1, // Return or F10
  kYesNoAnswer = 2,  // "Y", "N" or F10; anything but "Y" is "N"
};

#pragma pack(push, 1)
struct MessageRecordPicture {
  std::uint8_t HelpName[20];   //   0 string[19]
  std::uint8_t Line1[51];      //  20 string[50]
  std::uint8_t Line2[51];      //  71 string[50]
  std::uint8_t Line3[51];      // 122 string[50]
  std::uint8_t AnswerSet;      // 173 CharSetTable entry
};
#pragma pack(pop)
static_assert(sizeof(MessageRecordPicture) == kMessageRecordSize);
static_assert(offsetof(MessageRecordPicture, Line1) == 20);
static_assert(offsetof(MessageRecordPicture, Line2) == 71);
static_assert(offsetof(MessageRecordPicture, Line3) == 122);
static_assert(offsetof(MessageRecordPicture, AnswerSet) == 173);

struct MessageRecord {
  std::string HelpName;                 // at most 19 characters
  std::array<std::string, 3> Lines;     // at most 50 characters each
  std::uint8_t AnswerSet = kNoAnswer;
};

void EncodeMessageRecord(const MessageRecord& message, Bytes out);
// Length bytes are clamped to their fields.
[[nodiscard]] MessageRecord DecodeMessageRecord(ConstBytes in);


// Opens the message file (in the current directory); while it is not open,
// messages answer "N" and only a status line names them. Returns the DOS
// error of the open (0 = open).
int OpenMessageFile(std::string_view file_name = kMessageFile);
void CloseMessageFile();
[[nodiscard]] bool MessageFileIsOpen();
// Reads message n (record n - 1); false when the file is not open or does
// not hold it.
[[nodiscard]] bool ReadMessage(int n, MessageRecord& message);

// Shows message n with the parameter (cut to 40 characters) in place of the
// first "^" of each line and, unless its answer set is empty, waits for an
// answer. Returns the answer (also kept in Messages.MessageAnswer; a
// message that does not wait returns the one before).
char ShowMessage(int n, std::string_view parameter = {});
// Message n shown as ShowMessage shows it, whatever its answer set, but
// without a wait: for a run nobody answers (OperatorCanAnswer false), as
// the screens that end a program do. The box stays on the screen until the
// next message or CloseMessageBox. Returns the answer before.
char ShowMessageUnanswered(int n, std::string_view parameter = {});
// Removes a message box that is still open (one shown with an empty answer
// set) and restores the help topic name.
void CloseMessageBox();
// One message line as shown: the first "^" replaced by the parameter (cut to
// 40 characters), the result cut to 50.
[[nodiscard]] std::string FillMessageLine(std::string_view line, std::string_view parameter);
// First row of the message box for a cursor on the 0-based BIOS row: 19
// while the cursor is on screen rows 1 to 18, else 10.
[[nodiscard]] int MessageBoxTopRow(int cursor_row0);
// Whether a key answers a message of this answer set (see above).
[[nodiscard]] bool KeyAnswersMessage(int answer_set, std::uint8_t code, bool extended);

// --- status line and pause check -------------------------------------------------
// The text (cut to 80) centred in 80 columns on row 25, yellow on blue; the
// shown key bar is forgotten, so the next bar request redraws it.
void ShowStatusLine(std::string_view text);
// ShowStatusLine("System Processing Information - Please Wait").
void ShowPleaseWait();
// The pause check between units of work: F5 pauses (F5 again goes on, F10
// asks message 20), F9 switches the progress display, F10 asks message 20
// with the text; "Y" sets RunCancelled. Returns RunCancelled.
bool CheckPauseKey(std::string_view text);

// --- shipped data files -------------------------------------------------------
// Opens a data file the suite ships (QV-ERROR.MSG, OV.MNU, ORVND.SCR,
// ORVNDFLD.SCR, QV-MASK.TBL, qv.hlp) for reading: from the current directory, where
// an installation keeps them, else from the share directory beside the
// programs (../share/orvenda), so a program started on its own finds them
// too. Any other name is opened from the current directory only. Returns
// the DOS error of the open in the current directory when neither works.
[[nodiscard]] int OpenShippedDataFile(std::string_view name, DosFile& file);


// The unit's state between calls.
struct MessagesState {
  // --- message state ---------------------------------------------------------------
  // The last answer: the upper-cased character, or the code of an extended key
  // (F10 gives "D" with MessageAnsweredF10 set).
  char MessageAnswer = 'N';
  bool MessageAnsweredF10 = false;
  bool MessageBoxOpen = false;

  // The progress window's display-off flag that F9 switches.
  bool ProgressDisplayOff = false;

  // --- screen unit -------------------------------------------------------------------
  // Edit modes kept by the screen unit for the line editors: insert mode (the
  // message box cursor is an underline while it is on) and the automatic
  // shift beside it. The start-up clears both.
  bool EditInsertMode = false;
  bool EditAutoShift = false;

  // --- kept between calls by the message routines ---------------------------------
  FixedRecordFile MessageFile;  // QV-ERROR.MSG while open
  DefinitionHeader MessageBox;  // the message box's window record
  int MessageBoxDepth = 0;      // the open windows with the box on top
  std::string HelpNameBeforeBox;
};
inline MessagesState Messages;
// The state above back to its start-up values, the message file closed (tests).
void ResetMessages();

// Start-up of the screen unit: edit flags off, letter choice in key bars on,
// loaded-screen flags clear, window stack empty with the full-screen default
// window, the masks from QV-MASK.TBL, CloseScreenFiles registered to run at
// exit, QV-ERROR.MSG opened, numeric help topic 0, OV.MNU opened (a failure
// is ignored). Every file is looked for in the current directory.
void InitScreenUnit();
// Exit procedure: closes the message and key-bar files.
void CloseScreenFiles();
