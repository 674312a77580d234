// The video segment file and the hand-over block behind the visible page.
#include <string>

#include <fmt/format.h>

#include "common/listdata/chain.h"
#include "platform/video.h"
#include "tools/orvdump/orvdump.h"

namespace {

// Byte 0 is the name's length and the name follows. The length is cut to kHandOverNameLength
// before the name is read; the hex line shows the whole block, including bytes the name leaves
// out.
std::string HandOverText(ConstBytes block) {
  const std::size_t length = block[0];
  const std::size_t shown = std::min(length, kHandOverNameLength);
  std::string text = fmt::format("hand-over block: {}\n", HexBytes(block));
  text += fmt::format("  name {}", QuotedText(std::string_view(reinterpret_cast<const char*>(block.data() + 1),
                                                                shown)));
  if (length > kHandOverNameLength) text += fmt::format("  (length byte {} beyond 14)", length);
  if (length == 0) text += "  (empty: the run of the suite ends)";
  text += '\n';
  return text;
}

}  // namespace

// Only the exact size counts; the name is not looked at.
bool IsVideoSegment(std::string_view, std::size_t size) { return size == kVideoSegmentSize; }

// Needs a whole segment: DumpVideoText receives a bare pointer without a length, and subspan does
// not check that the block lies inside.
std::string DumpVideoSegment(ConstBytes bytes) {
  std::string text = "screen:\n" + DumpVideoText(bytes.data(), false);
  text += HandOverText(bytes.subspan(kHandOverOffset, kHandOverBlockSize));
  return text;
}

bool IsHandOverBlock(std::string_view, std::size_t size) { return size == kHandOverBlockSize; }

std::string DumpHandOverBlock(ConstBytes bytes) { return HandOverText(bytes); }
