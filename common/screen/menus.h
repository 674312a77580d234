// Menus: vertical menu screens from the screen file (each item lettered A,
// B, ... at the window's right edge, chosen by letter, arrows and Return)
// and small popups cut from one text into fixed-width items. While a batch
// script runs (BatchRunActive) both take their answer from the batch key
// queue instead of the operator and draw nothing.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/screen/definitions.h"

// The vertical menu of an open menu screen: returns the item chosen and its
// number (its letter position), or no item and 0 for F10. The bar starts on
// item `initial` (from 1).
void ChooseMenuItem(DefinitionHeader& menu, DefinitionField*& item, int& number, int initial = 1);
// Loads and opens menu screen n, ChooseMenuItem, closes and frees it;
// returns the number chosen (0 for F10). With batch answers active: the code
// of the next queued key (0 when none), nothing shown.
[[nodiscard]] int ChooseFromScreenMenu(int n, int initial = 1);
// A popup: the first `width` characters of `items` are the title, each
// following `width` characters one item. Returns the row chosen or 0 (F10).
// With batch answers active: the next queued key when it is an item number,
// else 0.
[[nodiscard]] int ChooseFromPopup(std::string_view items, int width, int initial_row);
// Defines the popup window in `popup` and opens it with its items written.
void DrawPopupMenu(DefinitionHeader& popup, std::string_view items, int width);
// Number of items of a popup text (the title not counted).
[[nodiscard]] int PopupItemCount(std::string_view items, int width);
// Item `row` (from 1) of a popup text, trailing blanks kept; the title for 0.
[[nodiscard]] std::string_view PopupItem(std::string_view items, int width, int row);
// Moves the highlighted popup row after a key-bar choice: 11 first row, 12
// down (wrapping), 13 up (wrapping), 14 last row; a letter's code goes to its
// row ("A" = 1) and becomes 2 (select) when the row exists, else the last
// row is taken. The current window's height is the number of rows.
void MoveMenuBar(int& key, int& row);

// The text of a popup: the title and each entry blank-padded to `width`.
[[nodiscard]] std::string PopupText(std::string_view title, int width, std::initializer_list<std::string_view> entries);
// The same for entries known only at run time.
[[nodiscard]] std::string PopupText(std::string_view title, int width, std::span<const std::string> entries);
