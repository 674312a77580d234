// orvdump: readable text of the suite's files. Each format has a routine
// that turns the file's bytes into text; main.cpp picks the format by the
// file's name and size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/screen/records.h"

// One format the tool knows.
struct DumpFormat {
  std::string_view title;
  bool (*recognises)(std::string_view file_name, std::size_t size);
  std::string (*dump)(ConstBytes bytes);
};

// A list's data file (<list>.DAT) and index files (<list>.ID1 to .ID3),
// told by their extension: the header, the free list and every record or
// page. The record size comes from the header's record total.
bool IsListDataFile(std::string_view file_name, std::size_t size);
std::string DumpListDataFile(ConstBytes bytes);
bool IsListIndexFile(std::string_view file_name, std::size_t size);
std::string DumpListIndexFile(ConstBytes bytes);

// The list directory QV-DIR.3: every record, field by field.
bool IsListDirectory(std::string_view file_name, std::size_t size);
std::string DumpListDirectory(ConstBytes bytes);

// A 4096-byte video segment file: the 25 screen lines, then the hand-over
// block at offset 4000.
bool IsVideoSegment(std::string_view file_name, std::size_t size);
std::string DumpVideoSegment(ConstBytes bytes);
// A lone 20-byte hand-over block.
bool IsHandOverBlock(std::string_view file_name, std::size_t size);
std::string DumpHandOverBlock(ConstBytes bytes);

// --- shared text helpers -----------------------------------------------------
// Text in double quotes: printable ASCII as it is, everything else as \xNN.
std::string QuotedText(std::string_view text);
// Bytes as upper-case hex pairs separated by blanks.
std::string HexBytes(ConstBytes bytes);
// The last part of a path, upper case ("/tmp/x/qv-dir.3" -> "QV-DIR.3").
std::string UpperBaseName(std::string_view path);
