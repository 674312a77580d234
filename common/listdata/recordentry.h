// The line editor behind every input field of the suite, the screens built
// on it, the one-line prompt and the record entry screen.
//
// EditField edits one field's Text in place: input masks (literals shown and
// stepped over), the allowed characters of the field's CharClass
// (CharSetTable entry class + 2), insert and overwrite, automatic capitals,
// word moves, macros, today's date and the time, and the edit-mode
// indicators on row 24. The insert and autoshift modes are the
// DirectoryHeader's InsertMode and AutoShift: the editor reads them at each
// call and toggles them there, so they survive from field to field and,
// through QV-DIR.3, from program to program (EditInsertMode of the screen
// unit follows, for the message box cursor).
//
// Record mode edits a field of a list record on the record screen
// (RecordScreen, RecordBuffer) with the record-only commands: duplicating
// from the previous record (PreviousRecord), skipping fields, viewing the
// previous record. The suite's own programs call the editor with record
// mode off; the list maintenance program of the same family uses it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/listdata/datafile.h"
#include "common/screen/definitions.h"

// Flags of the record header line of the record screen.
struct RecordScreenFlags {
  bool City = false;
  bool Verified = false;
  bool Galley = false;
  bool Hidden = false;
  bool Selected = false;
};

inline constexpr int kMacroCount = 35;
inline constexpr std::size_t kMacroLength = 20;

// The unit's state between calls.
struct RecordEntryState {
  // --- caller switches ------------------------------------------------------------
  // Set by every change in record mode; the caller clears it.
  bool RecordModified = false;
  // The field shows an asterisk for each character and typed characters are
  // not echoed.
  bool PasswordEntry = false;
  // F3, F4, F6, F8 and F9 end editing outside record mode too.
  bool EditExtraKeys = false;
  // Set by Ctrl-F10 in record mode: the operator is done with the record.
  bool RecordDone = false;
  // The operator left the next field by moving left: the cursor starts at the
  // end of the text. MoveToField sets it; EditField clears it.
  bool EnteredFromNextField = false;

  RecordScreenFlags RecordFlags;

  // Macros of the Alt+letter keys (Alt-Q 1 to Alt-P 10, Alt-A 15 to Alt-L 23,
  // Alt-Z 29 to Alt-M 35), at most 20 characters each; the caller fills them.
  std::array<std::string, kMacroCount> EditMacros;

  // The previous record (F3, F4, F6 in record mode) and the record length
  // that F4 copies up to, both set by the calling maintenance program.
  std::array<std::uint8_t, kRecordBufferSize> PreviousRecord{};
  int RecordEntryLength = 0;
};
inline RecordEntryState RecordEntry;
// The state above back to its start-up values (tests).
void ResetRecordEntry();

// Start-up: the caller switches and record flags clear; the batch unit's
// script prompt (Alt-F3) asks through PromptLine.
void InitRecordEntryUnit();

// --- the editor ---------------------------------------------------------------------
// Edits field.Text until an ending key; returns that key's extended code, or
// 0 when a plain character filled an auto-advance field.
[[nodiscard]] std::uint8_t EditField(DefinitionField& field, bool record_mode);
// The character as typed at `position` (from 1) of `text`: upper case at
// position 1, after a blank, a quotation mark, "(", "-" or ".", after "Mc"
// and after an apostrophe that follows a capital letter, when autoshift is
// on or the field is one character long.
[[nodiscard]] char AutoCapital(std::string_view text, int position, char c, bool autoshift, int length);
// The text of a field that is being left: trailing blanks and control
// characters removed, shaped by the field's type and class, hard blanks
// (255) made blanks.
[[nodiscard]] std::string ShapeLeftFieldText(const DefinitionField& field, std::string text);

// Edits the input fields of an open screen from `first` until F10 (cancel)
// or F2 (accept; a Required field left empty gives message 16 naming its
// label and editing goes on there). With EditExtraKeys F6, F8 and F9 end
// too. Returns the ending key.
[[nodiscard]] std::uint8_t EditScreenFields(DefinitionHeader& screen, DefinitionField* first);
// The field reached from `field` by an ending key of EditField: Home the
// first input field, End the last, Up, Left and Shift-Tab the previous,
// PgUp and PgDn the previous or next in the same screen column, every other
// key the next. Record mode passes over skipped fields and shifts values
// within the column for Ctrl-PgDn and Ctrl-PgUp.
[[nodiscard]] DefinitionField* MoveToField(DefinitionHeader& screen, DefinitionField* field, std::uint8_t key,
                                           bool record_mode);

// A one-line pop-up on rows 24 and 25: the prompt, a blank and a field of
// `width` characters pre-filled with the default, colour 14 on 0, of input
// class `char_class` (class 10 takes mask 2). In batch mode nothing is
// shown and the batch script's text answer (Batch.TextParam) is returned
// with Return as the key. `end_key`
// tells whether the answer was accepted (Return, F2) or not (F10).
[[nodiscard]] std::string PromptLine(std::string_view help_name, std::string_view prompt,
                                     std::string_view default_text, int width, int char_class,
                                     std::uint8_t& end_key);

// --- row 24 and the record screen ------------------------------------------------------
// "INS" at column 55, " Insert   " or "Overwrite " at 58 and, unless
// capitals are forced, "^U" at 68 and "Autoshift " or "NormShift " at 70.
void ShowEditModes(bool forced_capitals);
// Blanks the 25 columns of the indicators.
void ClearEditModes();
// Row 24: "List:" and the active list's description.
void ShowListHeader();
// The record line on row 2 (record number, record count, free records,
// dates, header flags) and every field of RecordScreen with its value from
// RecordBuffer (from PreviousRecord when `previous`).
void ShowRecordScreen(bool previous);
// One field in the current window: its text padded to Length with the
// mask's literals, asterisks in password mode, a lookup field's code in a
// colour of its own.
void DrawRecordField(const DefinitionField& field);
// "SELECT FIELDS TO SKIP": marks and unmarks the record screen's fields.
void SelectFieldsToSkip();
