// The list information panel and the list entry dialog.
//
// The panel describes a list on screen 5 of the screen file: its data file,
// whether the file is there and backed up, the header fields (items 2 to 14
// of the screen: description, drive, group character, list name, dBASE
// directory, password, dBASE flag), the layout, the counts and the room
// left on its drive, the indexes, the active label definition and the
// history switch. The entry dialog edits those header fields of a new
// entry or of the current one and checks them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/directory.h"
#include "common/screen/definitions.h"

inline constexpr int kListInfoScreen = 5;
// Items of screen 5.
enum ListInfoField : int {
  kInfoDescription = 2,
  kInfoDrive = 4,
  kInfoGroup = 6,
  kInfoListName = 8,
  kInfoDbaseDirectory = 10,
  kInfoPassword = 12,
  kInfoDbaseFlag = 14,
};

inline constexpr int kMessageEntryUsed = 15;        // "This ^ Is Already Used By Another List"
inline constexpr int kMessageNameCharacter = 28;    // a character not allowed in a file name
inline constexpr int kMessageDescriptionUsed = 92;  // "This ^ Is Already Used ..."
inline constexpr int kMessageDbaseTable = 182;      // "The dBASE Table ^ Cannot Be Used"

// The unit's state between calls.
struct ListInfoState {
  // Screen 5 with its fields, loaded on first use (InfoScreenLoaded).
  DefinitionHeader ListInfoScreen;
  // The list the panel shows.
  int ShownListNumber = 0;
};
inline ListInfoState ListInfo;

// Reads entry n (ReadListEntry), remembers it as the list shown and paints
// the panel without waiting.
void SelectList(int n);
// Paints the panel of the current entry. With `wait`: "Press Any Key To
// Continue" on the status line, a key, and the panel is removed; without,
// the panel stays until CloseListInformation.
void ShowListInformation(bool wait);
void CloseListInformation();
[[nodiscard]] bool ListInformationOpen();

// The entry dialog. New (modify false): the current entry is cleared, its
// drive the default data drive, no layout. Change (modify true): group
// character, list name and the dBASE fields cannot be changed. The fields
// are edited until they pass the checks (CheckListEntry) or F10; F10
// re-reads the active entry and writes nothing (false). A changed entry is
// written back; a new one is left in CurrentEntry for the caller to store.
// The password field is typed hidden and never shows the current password:
// left as it was it keeps the password, emptied it removes it.
[[nodiscard]] bool EditListEntry(bool modify);

// The header fields as the dialog takes them from its screen.
struct ListEntryFields {
  std::string Description;       // 30
  char Drive = ' ';
  char Group = ' ';
  std::string ListName;          // 7, upper case, no blanks
  std::string DbaseDirectory;    // 30
  std::string Password;          // upper case; empty or "NOT NEEDED": none
  bool PasswordUnchanged = false;  // the field still holds what it was shown with
  bool Dbase = false;
};
// The outcome of the checks: 0 and no field, or the message, its text and
// the field to edit again.
struct ListEntryCheck {
  int message = 0;
  std::string parameter;
  int field = 0;
  [[nodiscard]] bool ok() const { return message == 0; }
};
// Group character and list name are file name characters (33 to 255 but
// the quotation mark and * + , . / ; < = > ? [ \ ] |); a new dBASE list's
// table exists (drive C or later); a new own-format list on drive C or
// later finds no drive:name.??? file; no other entry (all but entry
// `skip`) has the same description (upper case) or, own format, the same
// file name.
[[nodiscard]] ListEntryCheck CheckListEntry(const ListEntryFields& fields, bool modify, int skip);
[[nodiscard]] bool IsFileNameCharacter(char c);

// The panel's short form beside the descriptions of a list pick list: the
// data file and its state, the layout, the counts, the record length and
// list number, the password and history marks, one a row from `top` at
// `column`, each blank-padded to `width`; `rows` rows in all (11 on 1).
void PaintListSummary(const ListEntry& entry, int number, int column, int top, int rows, int width);

// --- the panel's pieces ----------------------------------------------------------------
// Free space of a drive, measured once per drive and run.
[[nodiscard]] std::uint64_t RememberedFreeSpace(char drive);
void ForgetFreeSpace(char drive);
// "low-high": the names that still fit on the drive, from the deleted
// records and the free space (empty when the record length is 0).
[[nodiscard]] std::string NamesAvailableText(const ListEntry& entry, std::uint64_t free_bytes);
// " List Is Not Present ", "Backup Is Not Current", "  Floppy Disk List   ",
// or empty when the file is there and backed up (or the list has no layout).
[[nodiscard]] std::string DataFileStateText(const ListEntry& entry);
// The title of label definition n of QV86.LAB; empty when it cannot be read.
[[nodiscard]] std::string LabelDefinitionTitle(int n);
// The index texts of the list (up to three), from its layout.
[[nodiscard]] std::vector<std::string> IndexDescriptions(const ListEntry& entry, DefinitionHeader& layout);
// Writes a text (at most 60 characters) at a position of the panel, 14 on 1.
void WritePanelText(int column, int row, std::string_view text);
// Sets the text of a panel field (at most 80) and redraws it.
void SetPanelFieldText(int n, std::string_view text);
// A protected field is left out of editing and drawn in colour 7; an
// editable one in colour 11.
void SetPanelFieldProtected(int n, bool protect);
// Free memory in kilobytes, as text.
[[nodiscard]] std::string FreeMemoryText();
