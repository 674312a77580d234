/*
 * Swaps a set of files in the current folder in two phases, with a journal on disk as the only
 * state that carries over between calls. ReplaceFilesAsUnit writes the work files, then the
 * journal, and leaves the renaming to FinishFileUnit, so a normal run and a recovery take the same
 * path. FinishFileUnit acts only on moves that ParseJournal accepts, and RemoveWorkFiles clears
 * what no usable journal needs.
 */
#include "common/screen/fileunit.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "common/screen/errorhandler.h"
#include "common/screen/numbers.h"
#include "platform/dos.h"

namespace {

constexpr std::string_view kWorkPattern = "QVUNIT.0??";
constexpr std::string_view kJournalEnd = "END";

std::string WorkName(std::size_t n) { return fmt::format("QVUNIT.{:03}", n); }

// A plain name of the current folder: no drive, no folder, no dot entry.
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 12 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '$' || c == '.';
  });
}

bool WorkFileName(std::string_view name) {
  // QVUNIT.007 passes; QVUNIT.0A7 fits the pattern too, but fails on the digits.
  return name.size() == 10 && MatchDosWildcard(kWorkPattern, name) &&
         AllDigits(name.substr(7));
}

// The journal's lines "WORK TARGET", then "END"; nullopt when it is not one.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseJournal(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> moves;
  bool ended = false;
  std::size_t start = 0;
  while (start < text.size() && !ended) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == kJournalEnd) {
      ended = true;
      continue;
    }
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view work = line.substr(0, blank), target = line.substr(blank + 1);
    // A target may be neither a work file nor the journal, or a rename could destroy a file the
    // unit still needs.
    if (!WorkFileName(work) || !PlainName(target) || WorkFileName(target) || target == kFileUnitJournal)
      return std::nullopt;
    moves.emplace_back(work, target);
  }
  // Without END the journal was cut off while being written, so its list may be incomplete.
  if (!ended || moves.empty()) return std::nullopt;
  return moves;
}

void RemoveWorkFiles() {
  std::vector<DosDirEntry> found;
  if (FindDosFiles(kWorkPattern, 0, found) != kDosOk) return;
  for (const DosDirEntry& entry : found) {
    // The name is checked again because the search pattern also finds names with letters in the
    // extension.
    if (WorkFileName(entry.name)) (void)DeleteDosFile(entry.name);
  }
}

}  // namespace

int ReplaceFilesAsUnit(const std::vector<FileReplacement>& files) {
  // A unit an earlier run left is finished first: its work files must not
  // be taken for ours.
  (void)FinishFileUnit();
  std::string journal;
  for (std::size_t n = 0; n < files.size(); ++n) {
    if (!PlainName(files[n].name)) return kDosInvalidParameter;
    if (const int err = WriteWholeDosFile(WorkName(n), files[n].bytes); err != kDosOk) {
      RemoveWorkFiles();
      return err;
    }
    journal += WorkName(n) + " " + files[n].name + "\r\n";
  }
  journal += std::string(kJournalEnd) + "\r\n";
  if (const int err = WriteWholeDosFile(kFileUnitJournal, journal); err != kDosOk) {
    (void)DeleteDosFile(kFileUnitJournal);
    // The journal goes first: with it still there, a later finish would skip deleted work files
    // and install only part of the set.
    RemoveWorkFiles();
    return err;
  }
  return FinishFileUnit() ? kDosOk : kDosGeneralFailure;
}

bool FinishFileUnit() {
  std::string text;
  if (ReadWholeDosFile(kFileUnitJournal, text) != kDosOk) {
    // A journal that exists but cannot be read keeps its work files, as a later call may still
    // finish them.
    if (!DosFileExists(kFileUnitJournal)) RemoveWorkFiles();
    return false;
  }
  const auto moves = ParseJournal(text);
  if (!moves) {
    (void)AppendErrorHistoryLine(fmt::format("{} is damaged; the files it names were left as they are",
                                             kFileUnitJournal));
    RemoveWorkFiles();
    (void)DeleteDosFile(kFileUnitJournal);
    return false;
  }
  // A work file already gone was renamed into place before the kill.
  for (const auto& [work, target] : *moves) {
    if (!DosFileExists(work)) continue;
    if (const int err = RenameDosFileOver(work, target); err != kDosOk) {
      (void)AppendErrorHistoryLine(fmt::format("{}: {} cannot take the place of {} ({})", kFileUnitJournal, work,
                                               target, DosErrorText(err)));
      // The journal and the remaining work files stay, so the next call resumes here.
      return false;
    }
  }
  (void)DeleteDosFile(kFileUnitJournal);
  RemoveWorkFiles();
  return true;
}
