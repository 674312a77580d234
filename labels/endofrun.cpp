// What the program leaves behind as it ends or hands over: the label
// format's next sequence number, and the presort's hand-over files kept
// (with the restart point) or erased.
#include <fmt/format.h>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/sequence.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/presortselect.h"
#include "common/output/sackorder.h"
#include "common/screen/errorhandler.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "labels/labrp.h"
#include "platform/dos.h"

namespace labrp {

namespace {

constexpr int kKeepPresortMessage = kMessage6;
constexpr int kEraseAlways = 20;
constexpr std::string_view kSortReferenceExtension = ".SRT";
constexpr std::string_view kZoneFileExtension = ".2C0";

[[nodiscard]] char KeepAnswer(int function_code) {
  if (function_code == kEraseAlways) return 'N';
  if (RunFlags.BatchRunActive) return Batch.SaveParam;
  return ShowMessage(kKeepPresortMessage);
}

// A list's base path is a drive, a colon and a name of letters, digits and
// a few marks: nothing that climbs out of the drive or names another file.
[[nodiscard]] bool CheckedBasePath(std::string_view base) {
  if (base.size() < 3 || base[1] != ':') return false;
  const std::string_view name = base.substr(2);
  return name.find_first_of("\\/.*?") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

}  // namespace

void SaveLabelSequenceNumber() {
  if (!LabelUnit.SequencePrinted) return;
  LabelFormat format = ReadLabelFormat(LabelUnit.ActiveLabelHeader);
  // A counter too long for the field keeps the text it had.
  if (std::optional<std::string> text = SequenceNextText(LabelUnit.LabelSequenceCounter)) format.SequenceNext = *text;
  WriteLabelFormat(format, LabelUnit.ActiveLabelHeader);
  if (const int error = SaveLabelHeader(LabelUnit.ActiveLabelHeader, ListDirectory.CurrentEntry.LabelDefinition);
      error != kDosOk) {
    RunError(error);
  }
}

void ErasePresortFiles(std::string_view base, int postage_files, bool second_class) {
  if (!CheckedBasePath(base)) return;
  const std::string stem(base);
  for (std::string_view extension :
       {kPresortSelectionExtension, kPresortSummaryFileExtension, kSackPointerFileExtension, kPackPointerFileExtension,
        kSackOrderFileExtension}) {
    (void)DeleteDosFile(stem + std::string(extension));
  }
  for (int n = 0; n <= postage_files; ++n) (void)DeleteDosFile(fmt::format("{}.P{:02d}", stem, n));
  if (second_class) (void)DeleteDosFile(stem + std::string(kZoneFileExtension));
}

void DisposePresortFiles(int function_code) {
  LabelProgramState& p = LabelProgram;
  if (function_code <= 0 || p.ReportMode) return;
  // Presort sequence insertion is on: the question is asked all the same,
  // so the restart point is kept (it was skipped before).
  if ((function_code >= 5 && function_code <= 10) || function_code == kEraseAlways) {
    if (KeepAnswer(function_code) == 'Y') {
      SavePresortSelection(ListDirectory.ListBasePath);
      if (p.RunCompleted) p.Summary.LastCancelledLabel = 0;
      if (p.LastRunCancelled) p.Summary.LastCancelledLabel = static_cast<std::int32_t>(std::max(0L, p.LastLabelPrinted - 1));
      (void)WritePresortSummaryFile(ListDirectory.ListBasePath + std::string(kPresortSummaryFileExtension), p.Summary);
    } else {
      ErasePresortFiles(ListDirectory.ListBasePath, p.Summary.PostageFileCount, p.SecondClassRun);
    }
    return;
  }
  if (CheckedBasePath(ListDirectory.ListBasePath))
    (void)DeleteDosFile(ListDirectory.ListBasePath + std::string(kSortReferenceExtension));
}

}  // namespace labrp
