// Text to the tape or to the destination file: the writer behind disk
// labels, fixed-length label records and "TAPE:" text output.
//
// Label rows are collected here: the lines of a row are held until the row
// is complete, and complete rows go to the destination file in blocks of
// about kHeldRowBlockBytes, so that a run of many labels costs one write a
// block, not one a line. A row is never split: a block holds whole rows,
// and a row that the destination's disk has no room for (as the destination
// counts its free space) is written alone, after the rows before it, so
// that the destination asks for the next disk with the whole row still to
// come. Anything else written to the destination writes the held rows
// first, and the held rows are written before the program's exit
// procedures close the destination. "TAPE:" output is not held: each line
// goes to the tape writer as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t kHeldRowBlockBytes = 256 * 1024;

// Writes the text (with CR LF when `line_end`) to the tape when the
// destination is "TAPE:", else to the destination file, opening it first
// when none is open. The rows held are written first. False when nothing
// was written (the run was cancelled or the write failed; the run then
// stops).
bool WriteTapeOrFileText(std::string_view text, bool line_end);

// --- label rows ----------------------------------------------------------------
// Adds the text (with CR LF when `line_end`) to the row being built.
void AddRowText(std::string_view text, bool line_end);
// The row being built is not printed (cancel, a pass that prints nothing).
void DropRowText();
// The row being built is complete: it joins the rows held, which are
// written when they reach a block, when the row would not fit in the
// destination's free space with them, or when no destination is open yet
// (the first row opens it). False when a write failed.
[[nodiscard]] bool EndRowText();
// Writes the rows held. False when the write failed (the rows are then
// dropped; the destination unit has stopped the run).
[[nodiscard]] bool WriteHeldRows();
// Bytes of the rows held, counted as the destination counts free space
// (each row's bytes and 2).
[[nodiscard]] std::uint64_t HeldRowBytes();
