// The text editor of the utility menu (choice 11): any text file edited
// full screen in a framed window (the editor kit, platform/editor.h), with
// a status line of the exit keys, a clock and the keyboard locks, a help
// screen of the editor's commands and the question whether to save a
// changed file.
#pragma once

#include <string>
#include <string_view>

namespace ovmain {

// Edits the file (a DOS path): the screen is saved and cleared, a missing
// file that can be created is a new, empty text ("New File"), and the
// screen comes back as it was at the end.
void EditTextFile(std::string_view name);
// True when a file of that name can be made (it is made and removed again).
[[nodiscard]] bool FileCanBeCreated(std::string_view name);
// What an exit command of the kit does; true ends the edit.
[[nodiscard]] bool HandleEditorExit(int command);
// Row 25: with `highlight` the text padded to 80 in 15 on 4; without, the
// row blanked and the text written in the editor's colours (colour
// switches FFh 02h and FFh 03h).
void ShowEditorMessage(bool highlight, std::string_view text);
// The text centred in 80 columns in 15 on 4 on row 25.
void ShowEditorError(std::string_view text);
// The question highlighted on row 25; keys are read until Y or N.
[[nodiscard]] bool AskYesNo(std::string_view question);
// The editor's commands in the window until a key.
void ShowEditorHelp();
// The status line: the exit keys, the clock and the keyboard locks.
void ShowEditorStatusLine();

// The unit's state between calls.
struct TextEditorState {
  long idle_calls = 0;  // the clock is shown anew on every 2500th
  unsigned char shift_state = 0;
};
inline TextEditorState TextEditor;
void ResetTextEditor();

}  // namespace ovmain
