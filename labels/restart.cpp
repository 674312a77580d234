// The restart prompts of a presorted run: where the next print starts (a
// record, a sack, the last cancelled label) and the range of sacks.
#include <string>

#include "common/listdata/recordentry.h"
#include "common/listdata/sequence.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labels/labrp.h"

namespace labrp {

namespace {

// Asks where a presorted print starts and stores the answer in LabelProgram, either as a label
// range or as a sack range with optional packs. ChoosePresortStart first sets the label range to
// the whole run, then lets the popup choice narrow it; for sacks it goes on to AskSackRange, which
// puts each prompt through AskSack and ParseSackEntry. Leaving a sack prompt with F10 selects all
// sacks, while leaving the popup without a choice sets OfferRestart.
constexpr int kAnyCharacterClass = 1;
constexpr int kPopupWidth = 33;
constexpr int kSackEntryWidth = 10;
constexpr int kOutOfRangeMessage = kMessage9;

// The values follow the order of the choices in the popup, so reordering one means reordering the
// other.
enum StartChoice : int { kStartRecord = 1, kStartSack = 2, kStartCancelled = 3 };

void ClearLine24From(int column, int count) { WriteStringAt(column, 24, 7, 0, std::string(static_cast<std::size_t>(count), ' ')); }

// One sack prompt, asked again while the entry lies outside first..SackCount.
// False when left with F10.
bool AskSack(std::string_view prompt, long first, SackEntry& entry) {
  LabelProgramState& p = LabelProgram;
  for (;;) {
    std::uint8_t key = 0;
    const std::string text = PromptLine("START SACK", prompt, "", kSackEntryWidth, kAnyCharacterClass, key);
    if (key == kKeyF10) return false;
    entry = ParseSackEntry(text);
    // Enter alone is accepted here; the caller decides which default it stands for.
    if (entry.empty) return true;
    if (entry.valid && entry.sack >= first && entry.sack <= p.SackCount) return true;
    ShowMessage(kOutOfRangeMessage, std::to_string(p.SackCount));
    // F10 at the message leaves the prompt just as F10 in the entry does.
    if (Messages.MessageAnsweredF10) return false;
  }
}

}  // namespace

// Has three outcomes: blank text stays empty, malformed text is neither empty nor valid, and good
// text is valid. "12" gives sack 12 with pack 0, "12:3" adds pack 3, while "12:" and ":3" are
// refused.
SackEntry ParseSackEntry(std::string_view text) {
  SackEntry entry;
  std::string trimmed(text);
  Trim(trimmed);
  if (trimmed.empty()) return entry;
  entry.empty = false;
  const std::size_t colon = trimmed.find(':');
  const std::string sack = trimmed.substr(0, colon);
  const std::string pack = colon == std::string::npos ? std::string() : trimmed.substr(colon + 1);
  auto digits = [](const std::string& s) {
    // Nine digits at most keep std::stol within a 32-bit long, so it cannot throw.
    return !s.empty() && s.size() <= 9 && AllDigits(s);
  };
  if (!digits(sack) || (colon != std::string::npos && !digits(pack))) return entry;
  entry.sack = std::stol(sack);
  // A larger pack number is cut to the 16-bit maximum: "5:40000" gives pack 32767.
  entry.pack = pack.empty() ? 0 : static_cast<int>(std::min(std::stol(pack), 32767L));
  entry.valid = true;
  return entry;
}

void AskSackRange() {
  LabelProgramState& p = LabelProgram;
  p.StartPack = 0;
  p.StopPack = 0;
  ClearLine24From(60, 19);
  SackEntry first;
  const std::string first_prompt = "Enter First Sack To Print (1-" + std::to_string(p.SackCount) + ") or Sack:Pack # ";
  bool accepted = AskSack(first_prompt, 1, first);
  if (accepted) {
    // Enter means sack 1 and skips the second prompt, leaving LastSack as it was.
    p.FirstSack = first.empty ? 1 : first.sack;
    if (!first.empty) p.StartPack = first.pack;
  }
  if (accepted && !first.empty) {
    ClearLine24From(61, 14);
    const std::string last_prompt = "Enter Last Sack to Print (" + std::to_string(p.FirstSack) + "-" +
                                    std::to_string(p.SackCount) + " Or Press \x11\xC4\xD9 to Print To End)";
    SackEntry last;
    accepted = AskSack(last_prompt, p.FirstSack, last);
    if (accepted) {
      if (last.empty) {
        p.LastSack = p.SackCount;
      } else {
        // A pack makes the sack before it the last whole one: "12:3" gives LastSack 11 and
        // StopPack 3, "12" gives 12 and 0. LastSack can thus be one below FirstSack.
        p.LastSack = last.pack > 0 ? last.sack - 1 : last.sack;
        p.StopPack = last.pack;
      }
    }
  }
  // The first answer may already be stored when the second prompt is cancelled, so all four values
  // are reset.
  if (!accepted) {
    p.FirstSack = 1;
    p.LastSack = p.SackCount;
    p.StartPack = 0;
    p.StopPack = 0;
  }
}

void ChoosePresortStart() {
  LabelProgramState& p = LabelProgram;
  p.OfferRestart = false;
  p.StartLabel = 1;
  p.EndLabel = PresortPieceCount();
  std::string items = PadRight("Start Printing At", kPopupWidth, ' ') + PadRight("A Specific Record #", kPopupWidth, ' ') +
                      PadRight("A Sack Number Entered", kPopupWidth, ' ');
  const long cancelled = p.Summary.LastCancelledLabel;
  // The third choice is listed only when a cancelled label is on record, and the count passed to
  // the popup is 3 or 2 to match.
  if (cancelled != 0) {
    items += PadRight("Last Cancelled Label (#" + LongToStrGrouped(cancelled, 8) + ") ", kPopupWidth, ' ');
  }
  const std::string topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "PRESORT START";
  const int choice = ChooseFromPopup(items, kPopupWidth, cancelled != 0 ? kStartCancelled : kStartSack);
  Windows.HelpTopicName = topic;
  switch (choice) {
    case kStartRecord:
      AskRecordRange();
      p.StartLabel = Sequence.RangeStart;
      p.EndLabel = Sequence.RangeEnd;
      break;
    case kStartSack: AskSackRange(); break;
    case kStartCancelled:
      // EndLabel keeps the piece count, so the print resumes at the cancelled label and runs to
      // the end.
      if (cancelled != 0) p.StartLabel = cancelled;
      break;
    default: p.OfferRestart = true; break;
  }
}

}  // namespace labrp
