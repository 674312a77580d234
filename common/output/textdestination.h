// Text to the tape or to the destination file: the writer behind disk
// labels, fixed-length label records and "TAPE:" text output.
#pragma once

#include <string_view>

// Writes the text (with CR LF when `line_end`) to the tape when the
// destination is "TAPE:", else to the destination file, opening it first
// when none is open. False when nothing was written (the run was cancelled
// or the write failed; the run then stops).
bool WriteTapeOrFileText(std::string_view text, bool line_end);
