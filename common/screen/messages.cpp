// Numbered messages, the status line, the pause check and the screen unit.
#include "common/screen/messages.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/screen/config.h"
#include "common/screen/definitions.h"
#include "common/screen/errorhandler.h"
#include "common/screen/help.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"

namespace {

// Puts numbered messages from a fixed-record file in a window and turns the operator's key into an
// answer. Both public show calls meet in ShowMessageBox, which closes an earlier box, reads the
// record and either waits in WaitForAnswer or leaves the box standing. The global Messages holds
// the open file, the last answer and what CloseMessageBox needs to undo the box. OpenMessageFile
// has to succeed first, or requests end in ReportMissingMessage. CheckPauseKey builds on the same
// path to ask about cancelling, and its result lives in RunFlags.RunCancelled.
constexpr int kPauseKeyBar = 9;
constexpr int kCancelQuestion = 20;

// Only these names get the second place to look in OpenShippedDataFile; the comparison ignores
// case.
constexpr std::string_view kShippedDataFiles[] = {
    kMessageFile, kKeyBarFile, kScreenFiles.header, kScreenFiles.fields, kMaskTableFile, "qv.hlp",
};

bool IsShippedDataFile(std::string_view name) {
  return std::any_of(std::begin(kShippedDataFiles), std::end(kShippedDataFiles),
                     [&](std::string_view shipped) { return CompareTextNoCase(shipped, name) == kCompareEqual; });
}

// Waits for an extended F5 or F10 and returns which.
std::uint8_t WaitForF5OrF10() {
  for (;;) {
    WaitForKey();
    // F10 has the same code as a typed "D", so the Extended test is what keeps a letter from
    // ending the pause. Other keys are read and dropped.
    if (Keyboard.KeyEvent.Extended && (Keyboard.KeyEvent.code == kKeyF5 || Keyboard.KeyEvent.code == kKeyF10)) return Keyboard.KeyEvent.code;
  }
}

bool ConfirmCancel(std::string_view text) {
  // The flag is set here but not cleared: after an "N" an earlier cancel still stands and is
  // returned.
  if (ShowMessage(kCancelQuestion, text) == 'Y') RunFlags.RunCancelled = true;
  return RunFlags.RunCancelled;
}

// A message that cannot be shown still answers, and never "Y": the caller
// goes the safe way, and row 25 says which message is missing.
void ReportMissingMessage(int n) {
  Messages.MessageAnswer = 'N';
  Messages.MessageAnsweredF10 = false;
  if (MessageFileIsOpen()) {
    ShowStatusLine(fmt::format("Message {} Is Not In {}", n, kMessageFile));
  } else {
    ShowStatusLine(fmt::format("Message {} Cannot Be Shown: {} Not Found", n, kMessageFile));
  }
}

void WaitForAnswer(int n, int answer_set) {
  // Row 25 is saved before it is blanked, so the line under the box comes back once the question
  // is answered.
  const SavedScreenRow row25 = SaveScreenRow(25);
  ShowStatusLine("");
  SetCursorStyle(true, !Messages.EditInsertMode);
  for (;;) {
    WaitForKey();
    if (Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyF1) {
      // Help for message 20 is topic 320. The caller's topic is put back afterwards, and the loop
      // goes on so that F1 itself is not tested as an answer.
      const int topic = Windows.NumericHelpTopic;
      Windows.NumericHelpTopic = n + kMessageHelpTopicBase;
      ShowContextHelp();
      Windows.NumericHelpTopic = topic;
      continue;
    }
    if (KeyAnswersMessage(answer_set, Keyboard.KeyEvent.code, Keyboard.KeyEvent.Extended)) break;
  }
  SetCursorStyle(false, false);
  // An extended key is stored by its bare code, so Return is kept as character 13 and F10 as "D";
  // typed letters are folded to capitals.
  Messages.MessageAnswer = Keyboard.KeyEvent.Extended ? static_cast<char>(Keyboard.KeyEvent.code) : UpperAscii(Keyboard.KeyEvent.code);
  Messages.MessageAnsweredF10 = Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyF10;
  RestoreScreenRow(25, row25);
  // This comes after the F10 flag is set: F10 on a yes/no question reads as "N", yet the caller
  // can still tell it from a typed "N".
  if (answer_set == kYesNoAnswer && Messages.MessageAnswer != 'Y') Messages.MessageAnswer = 'N';
}

}  // namespace

// --- records -------------------------------------------------------------------

void EncodeMessageRecord(const MessageRecord& m, Bytes out) {
  // Starting from zeros keeps old buffer contents out of the record. The buffer must hold at least
  // 174 bytes.
  std::fill_n(out.begin(), kMessageRecordSize, std::uint8_t{0});
  PutPString(out, offsetof(MessageRecordPicture, HelpName), kHelpNameLength, m.HelpName);
  PutPString(out, offsetof(MessageRecordPicture, Line1), kMessageLineLength, m.Lines[0]);
  PutPString(out, offsetof(MessageRecordPicture, Line2), kMessageLineLength, m.Lines[1]);
  PutPString(out, offsetof(MessageRecordPicture, Line3), kMessageLineLength, m.Lines[2]);
  PutU8(out, offsetof(MessageRecordPicture, AnswerSet), m.AnswerSet);
}

MessageRecord DecodeMessageRecord(ConstBytes in) {
  MessageRecord m;
  m.HelpName = GetPString(in, offsetof(MessageRecordPicture, HelpName), kHelpNameLength);
  m.Lines[0] = GetPString(in, offsetof(MessageRecordPicture, Line1), kMessageLineLength);
  m.Lines[1] = GetPString(in, offsetof(MessageRecordPicture, Line2), kMessageLineLength);
  m.Lines[2] = GetPString(in, offsetof(MessageRecordPicture, Line3), kMessageLineLength);
  // The number is taken as it stands; ShowMessageBox checks it against the size of the table
  // before using it.
  m.AnswerSet = GetU8(in, offsetof(MessageRecordPicture, AnswerSet));
  return m;
}

// --- the message file ---------------------------------------------------------------

int OpenShippedDataFile(std::string_view name, DosFile& file) {
  const int error = OpenDosFile(name, DosOpenMode::Read, file);
  // A name outside the list keeps its first error, so a file of the same name in the share
  // directory is not opened in its place.
  if (error == kDosOk || !IsShippedDataFile(name)) return error;
  const std::string shared = ShippedHostFile(name);
  if (shared.empty()) return error;
  return OpenHostFile(shared, DosOpenMode::Read, file) == kDosOk ? kDosOk : error;
}

int OpenMessageFile(std::string_view file_name) {
  // Closing first means the earlier file is released even when the new open fails.
  CloseMessageFile();
  return OpenFixedRecordFile(file_name, kMessageRecordSize, FixedRecordAccess::ReadShipped, Messages.MessageFile);
}

void CloseMessageFile() { CloseFixedRecordFile(Messages.MessageFile); }

bool MessageFileIsOpen() { return Messages.MessageFile.file.IsOpen(); }

bool ReadMessage(int n, MessageRecord& message) {
  std::array<std::uint8_t, kMessageRecordSize> bytes{};
  // Messages count from 1 and records from 0. On failure the caller's message is left untouched.
  if (!ReadFixedRecord(Messages.MessageFile, n - 1, bytes)) return false;
  message = DecodeMessageRecord(bytes);
  return true;
}

// --- showing a message ----------------------------------------------------------------

std::string FillMessageLine(std::string_view line, std::string_view parameter) {
  std::string text(line);
  const std::size_t caret = text.find('^');
  // Two cuts apply in turn: 19 characters of text with a 45-character parameter give 19 + 40 = 59,
  // then 50. Without a caret the parameter is not shown.
  if (caret != std::string::npos) text.replace(caret, 1, parameter.substr(0, kMessageParameterLength));
  if (text.size() > kMessageLineLength) text.resize(kMessageLineLength);
  return text;
}

// Row 18 counted from 0 is screen row 19, the first row the lower box would cover, so from there
// on the box moves up.
int MessageBoxTopRow(int cursor_row0) { return cursor_row0 < 18 ? 19 : 10; }

bool KeyAnswersMessage(int answer_set, std::uint8_t code, bool extended) {
  if (!extended) return InCharSet(answer_set, static_cast<unsigned char>(UpperAscii(code)));
  if (code == kKeyF10) return InCharSet(answer_set, 'D');
  // Return and the other control characters arrive extended with their own
  // code; every other extended code is a scan code, not a letter.
  return code < 32 && InCharSet(answer_set, code);
}

namespace {

char ShowMessageBox(int n, std::string_view parameter, bool wait) {
  // Keys typed before the box appears must not answer a question the operator has not seen.
  DropWaitingKeys();
  ShortBeep();
  CloseMessageBox();
  MessageRecord message;
  if (!ReadMessage(n, message)) {
    ReportMissingMessage(n);
    return Messages.MessageAnswer;
  }
  // A set the table does not have would never be answered: Return or F10.
  const int answer_set = message.AnswerSet < kCharSetCount ? int{message.AnswerSet} : int{kReturnAnswer};

  // The order matters: the earlier box is already closed and has put its saved name back, and the
  // new window with this message's help name is not yet defined. Saved sooner, this could hold the
  // help name of the earlier box.
  Messages.HelpNameBeforeBox = Windows.HelpTopicName;
  const int top = MessageBoxTopRow(CursorRow());
  DefineWindow(Messages.MessageBox, fmt::format("Message No {}", n), 10, 70, top, top + 2, 3, 0, 4, 15, 4, false,
               message.HelpName);
  KeyBars.ShownKeyBar = kNoKeyBar;
  OpenWindow(Messages.MessageBox, true);
  Messages.MessageBoxOpen = true;
  // Counted after the open, so the box itself is included; CloseMessageBox compares against this
  // number.
  Messages.MessageBoxDepth = OpenWindowCount();
  for (int i = 0; i < 3; ++i) {
    const std::string line = FillMessageLine(message.Lines[static_cast<std::size_t>(i)], parameter);
    if (!line.empty()) WriteCenteredLine(i + 1, line);
  }
  // MessageBoxOpen stays set on this path, so the next message or an explicit CloseMessageBox
  // still removes the box.
  if (answer_set == kNoAnswer || !wait) {
    ReturnToWindowBelow();
    return Messages.MessageAnswer;
  }
  WaitForAnswer(n, answer_set);
  CloseMessageBox();
  return Messages.MessageAnswer;
}

}  // namespace

char ShowMessage(int n, std::string_view parameter) { return ShowMessageBox(n, parameter, true); }

char ShowMessageUnanswered(int n, std::string_view parameter) { return ShowMessageBox(n, parameter, false); }

void CloseMessageBox() {
  // ShowMessageBox calls this before each message, often with no box open; the saved help name is
  // then stale and must not be put back.
  if (!Messages.MessageBoxOpen) return;
  Messages.MessageBoxOpen = false;
  // Only the box itself is closed: a window opened over it since stays.
  if (OpenWindowCount() == Messages.MessageBoxDepth) CloseWindow(Messages.MessageBox);
  Windows.HelpTopicName = Messages.HelpNameBeforeBox;
}

// --- status line and pause check ------------------------------------------------------

void ShowStatusLine(std::string_view text) {
  ShowStatusText(text);
  KeyBars.ShownKeyBar = kNoKeyBar;
}

void ShowPleaseWait() { ShowStatusLine("System Processing Information - Please Wait"); }

bool CheckPauseKey(std::string_view text) {
  UpdateClock();
  // Without a key the standing flag is returned, so a cancel confirmed earlier keeps being
  // reported.
  if (!KeyWaiting()) return RunFlags.RunCancelled;
  PollKey();
  // A typed character is consumed by the poll and has no effect.
  if (!Keyboard.KeyEvent.Extended) return RunFlags.RunCancelled;
  switch (Keyboard.KeyEvent.code) {
    case kKeyF5:
      ShortBeep();
      ShowStatusLine(std::string(text) + " Paused - Press F5 to Continue or F10 To Cancel");
      if (WaitForF5OrF10() == kKeyF10) ConfirmCancel(text);
      // The bar replaces the pause text only when the run goes on, including after F10 answered
      // with "N".
      if (!RunFlags.RunCancelled) ShowFunctionKeyBar(kPauseKeyBar);
      break;
    case kKeyF9:
      Messages.ProgressDisplayOff = !Messages.ProgressDisplayOff;
      break;
    case kKeyF10:
      ConfirmCancel(text);
      break;
    default:
      break;
  }
  return RunFlags.RunCancelled;
}

// --- the screen unit --------------------------------------------------------------------

void ResetMessages() {
  // The file is closed before the assignment overwrites the record that holds it.
  CloseMessageFile();
  Messages = MessagesState{};
}

void InitScreenUnit() {
  Messages.EditInsertMode = false;
  Messages.EditAutoShift = false;
  KeyBars.KeyBarLetterChoice = true;
  ClearLoadedScreenFlags();
  InitWindows();
  KeyBars.ShownKeyBar = kNoKeyBar;
  KeyBars.LastKeyBarRead = kNoKeyBar;
  (void)LoadInputMasks();
  // Registered before the message and key-bar files are opened, so the exit procedure is in place
  // whichever of them open.
  RegisterExitProcedure(CloseScreenFiles);
  (void)OpenMessageFile();
  Windows.NumericHelpTopic = 0;
  (void)OpenKeyBarFile();
  InitHelpUnit();
}

void CloseScreenFiles() {
  CloseMessageFile();
  CloseKeyBarFile();
}
