/*
 * Hands the screen and the open list files over to the next program: the files are closed first,
 * then the name is left in video memory and the program ends.
 */
#include "common/listdata/chain.h"

#include <algorithm>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/screen/errorhandler.h"
#include "common/screen/messages.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"

namespace {

constexpr std::string_view kChainingText = "System Processing Information - Please Wait";
// RestoreScreenCells counts in cells of two bytes, character and attribute, so the 20-byte block
// is 10 cells.
constexpr int kHandOverCells = static_cast<int>(kHandOverBlockSize / 2);

}  // namespace

HandOverBlock BuildHandOverBlock(std::string_view name) {
  HandOverBlock block{};
  // A longer name is cut, not refused: 16 characters give a length byte of 14 and lose the last
  // two.
  const std::size_t length = std::min(name.size(), kHandOverNameLength);
  block[0] = static_cast<std::uint8_t>(length);
  std::copy_n(name.begin(), length, block.begin() + 1);
  return block;
}

void ClearScreenForNextProgram() {
  while (OpenWindowCount() > 0) CloseWindow(Windows.CurrentWindow);
  const std::string blanks(kScreenColumns, ' ');
  for (const int row : {1, 24}) WriteStringAt(1, row, 7, 0, blanks);
}

void ChainToProgram(std::string_view name) {
  const HandOverBlock block = BuildHandOverBlock(name);
  CloseMessageFile();
  CloseDataFile();
  WriteDirectoryHeader();
  CloseListDirectory();
  ShowStatusLine(kChainingText);
  RestoreScreenCells(kHandOverColumn, kHandOverRow, kHandOverCells, block);
  EndProgram(0);
}
