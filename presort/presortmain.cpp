// OV-BULKA's body: the start of a presort, the loop of parameter screen,
// sort and packing runs, the end menu, the summary <list>.PRE and the
// hand-over to the label program.
#include <cstdio>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/extsort.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/selectionsets.h"
#include "common/listdata/sequence.h"
#include "common/output/presortfiles.h"
#include "common/output/sackorder.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/errorhandler.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/windows.h"
#include "presort/parameters.h"
#include "presort/presort.h"

namespace presort {

namespace {

constexpr std::string_view kSelectionFile = ".PSL";
constexpr std::string_view kUnusedRecordFile = "QV122.63C";
// A script run normally skips the end menu; this byte at the head of the queued batch keys makes
// EndMenuChoice show it all the same.
constexpr std::uint8_t kShowEndMenuKey = 11;

// End-menu choices of bar 54.
enum EndMenuChoice : int {
  kEndHelp = 1,
  kEndAccept = 2,
  kEndResort = 6,
  kEndRepack = 9,
  kEndCancel = 10,
};


// AssignPresortFileNames must have run, because the names deleted here are built from the list's
// base. The results are ignored, since these files are usually absent. The finished hand-over set
// is not touched.
void DeleteLeftovers() {
  for (std::string_view extension : {kSelectionFile, std::string_view(".xxx"), std::string_view(".CPK"),
                                     std::string_view(".CPP")}) {
    (void)DeleteDosFile(FinalName(extension));
  }
  EraseRunFiles();
}

// Keeps the automation flags in Bulka.Presort and writes the bare class back to the list entry.
// Code 12, for example, becomes Second Class, tray based, and the entry is stored with 6. The
// stored entry no longer tells of automation, so from here on the flags must be taken from
// Bulka.Presort.
void FoldFunctionCode() {
  const int code = ListDirectory.CurrentEntry.FunctionCode;
  if (code < 5 || code > 22) LeaveWithoutPresort("The Presort Was Started Without A Presort Function");
  Bulka.Presort = FoldPresortTypeCode(code);
  if (code > 7) {
    ListDirectory.CurrentEntry.FunctionCode = static_cast<std::int16_t>(Bulka.Presort.ClassCode);
    WriteListEntry(ListDirectory.CurrentListNumber);
    // The record is read and not used; a missing one does no harm.
    std::string unused;
    (void)ReadWholeDosFile(kUnusedRecordFile, unused);
  }
}

void RunScriptSection() {
  // The batch variables are set up even when no script is running.
  SetPresortBatchVariables();
  if (!Bulka.Run.ScriptRun) return;
  FindBatchSection("[PRESORT]");
  if (RunFlags.BatchRunActive) SkipSectionLines();
  // Steps of the section are carried out until one of them ends batch mode or CONTINUE is met.
  while (RunFlags.BatchRunActive) {
    if (NextSectionStep() == 0x02) break;  // CONTINUE gives control back
  }
  // Read again from the list header, because a step may have ended the script in the meantime.
  Bulka.Run.ScriptRun = ListDirectory.DirHeader.ScriptActive != 0;
}

// Work marks all free again before a new packing run of the same sort.
void FreeAllPieces() {
  // A piece is free while its mark equals the parity, and a complete run leaves no piece free.
  // Flipping the parity then frees them all without touching the file: with parity 0 the packed
  // pieces carry 1, and once the parity is 1 they count as free.
  if (Bulka.Run.LastPackingComplete) {
    Bulka.Run.PassParity = static_cast<std::uint8_t>(Bulka.Run.PassParity ^ 1);
    return;
  }
  std::array<std::uint8_t, kSortWorkRecordSize> bytes{};
  // After an incomplete run the marks are mixed, and a flip would free the taken pieces but take
  // the free ones. The parity is kept instead and each taken record gets the free mark back.
  for (std::uint32_t n = 0; n < Bulka.Work.Work.Count; ++n) {
    ReadWorkRecord(Bulka.Work.Work, n, bytes);
    SortWorkRecord piece = DecodeSortWorkRecord(bytes);
    if (piece.Taken == Bulka.Run.PassParity) continue;
    piece.Taken = Bulka.Run.PassParity;
    EncodeSortWorkRecord(piece, bytes);
    WriteWorkRecord(Bulka.Work.Work, n, bytes);
  }
}

// Clears what the previous packing run counted and replaces its output files. The sorted work file
// is left alone, so that one sort can serve several packing runs.
void StartPackingRun() {
  Bulka.PackCount = PackCounters{};
  Bulka.SackCount = SackCounters{};
  CreateWorkFile(Bulka.Work.Packs, Bulka.Files.Packs, kPackRecordSize);
  CreateWorkFile(Bulka.Work.Left, Bulka.Files.Left, kResidualRecordSize);
  CreateWorkFile(Bulka.Work.LeftZip4, Bulka.Files.LeftZip4, kResidualRecordSize);
  CreateWorkFile(Bulka.Work.PackPointers, Bulka.Files.PackPointers, kPackPointerRecordSize);
  CreateWorkFile(Bulka.Work.Sacks, Bulka.Files.Sacks, kSackPointerRecordSize);
  ClearPackIndexTable();
  // With both flags down PresortMain's loop ends after this run, unless the end menu raises
  // BackToParameters again.
  Bulka.Run.Resort = false;
  Bulka.Run.BackToParameters = false;
}

[[nodiscard]] int EndMenuChoice() {
  // Accept is the answer when the menu is not shown, which lets a script run finish unattended.
  int choice = kEndAccept;
  const std::string_view pending = QueuedBatchKeys();
  if (!Bulka.Run.ScriptRun || (!pending.empty() && static_cast<std::uint8_t>(pending[0]) == kShowEndMenuKey)) {
    ReadFunctionKeyChoice(kEndMenuKeyBar, choice);
  }
  return choice;
}

void ShowTotals() {
  StatusText(10, 16,
             "Total Pieces Processed       :" +
                 LongToStrGrouped(static_cast<long>(Bulka.Run.PresortedPieces + Bulka.Run.NonUspsPieces), 10));
  if (Bulka.Run.NonUspsPieces > 0) {
    StatusText(10, 17,
               "Non USPS Pieces              :" + LongToStrGrouped(static_cast<long>(Bulka.Run.NonUspsPieces), 10));
  }
}

// Makes packing runs until the end menu gives one of its listed choices, then erases the work
// files that are no longer needed. It leaves its result in Run.Cancelled, Run.BackToParameters and
// Run.Resort, which steer the loop in PresortMain.
void RunPackingAndSacking() {
  for (;;) {
    // A second run over the same work file finds the marks of the first, so they must be freed
    // before packing starts.
    if (Bulka.Run.PackedSinceSort) FreeAllPieces();
    Bulka.Run.PackedSinceSort = true;
    StartPackingRun();
    OpenStatusWindow();
    StatusText(2, 3, "    Making Packs     ");
    ShowPackRows();
    Bulka.Run.LastPackingComplete = MakeAllPacks();
    // Taken before the menu reads any key, so nothing that happens there can alter it.
    const bool aborted = RunFlags.RunCancelled;
    if (!aborted) ShowTotals();
    const int choice = EndMenuChoice();
    // This is the starting value for the choices below. Accept and Help keep it, so accepting an
    // aborted run still cancels the presort, while re-sort, repack and unlisted keys clear it.
    Bulka.Run.Cancelled = aborted;
    CloseStatusWindow();
    bool finished = false;
    switch (choice) {
      case kEndHelp:
      case kEndAccept:
        finished = true;
        break;
      // Resort makes PresortMain erase the work file and sort the list anew.
      case kEndResort:
        LeaveScript();
        Bulka.Run.BackToParameters = true;
        Bulka.Run.Resort = true;
        Bulka.Run.Cancelled = false;
        finished = true;
        break;
      // Resort stays false as StartPackingRun left it, so the operator can change parameters and
      // pack the existing sorted file again.
      case kEndRepack:
        LeaveScript();
        Bulka.Run.Cancelled = false;
        Bulka.Run.BackToParameters = true;
        finished = true;
        break;
      case kEndCancel:
        if (ShowMessage(kLeaveMessage, "Bulk Sort") == 'Y') Bulka.Run.Cancelled = true;
        finished = true;
        break;
      default:
        // Any other key packs again with the same parameters.
        Bulka.Run.Cancelled = false;
        break;
    }
    if (finished) break;
  }
  if (Bulka.Run.Cancelled) {
    EraseWorkFile(Bulka.Work.PackPointers);
    EraseWorkFile(Bulka.Work.Sacks);
    (void)DeleteDosFile(Bulka.Files.Order);
  }
  // Going back to the parameters keeps the sorted pieces and the non-USPS file, since a repack
  // reads them without a new sort.
  if (!Bulka.Run.BackToParameters) {
    EraseWorkFile(Bulka.Work.Work);
    EraseWorkFile(Bulka.Work.NonUsps);
  }
  EraseWorkFile(Bulka.Work.Packs);
  EraseWorkFile(Bulka.Work.Left);
  EraseWorkFile(Bulka.Work.LeftZip4);
  (void)DeleteDosFile(Bulka.Files.Aadc);
}

[[nodiscard]] std::string TodayText() {
  const DosDateTime now = DosNow();
  char text[16];
  // The year is cut to two digits, so 4 July 1998 gives 07/04/98.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", now.month, now.day, now.year % 100);
  return text;
}

// The summary holds 32-bit counts; a larger count is held at the limit and does not wrap to a
// wrong or negative number.
[[nodiscard]] std::int32_t Wide(std::int64_t count) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, INT32_MIN, INT32_MAX));
}

// The new hand-over files replace the list's old set: the old summary goes
// first, the new one comes last, so no mixed set is ever taken for a
// complete one.
void CommitPresortFiles() {
  EraseHandOverFiles();
  const std::pair<std::string_view, std::string_view> moves[] = {
      {Bulka.Files.PackPointers, kPackPointerFileExtension},
      {Bulka.Files.Sacks, kSackPointerFileExtension},
      {Bulka.Files.Order, kSackOrderFileExtension},
      {Bulka.Files.Summary, kPresortSummaryFileExtension},
  };
  for (const auto& [from, extension] : moves) {
    const std::string to = FinalName(extension);
    // A failure part way through abandons the presort, which also erases the files already moved,
    // so no partial set remains.
    if (const int err = RenameDosFile(from, to); err != kDosOk) {
      AbandonPresort(kFileErrorMessage, to + " Cannot Be Written (" + std::to_string(err) + ")");
    }
  }
}

// A script run goes on to the label program whatever the header names. Otherwise the header's next
// program is used, and the main program when that is empty.
[[nodiscard]] std::string NextProgramName() {
  if (Bulka.Run.ScriptRun) return std::string(kLabelProgram);
  std::string next = ListDirectory.DirHeader.NextProgram.Text();
  return next.empty() ? std::string(kMainProgram) : next;
}

}  // namespace

// From 5 on, each group of three codes stands for First, Second and Third Class in turn, and the
// subtraction brings the code back to 5..7. Code 9 gives 6 with the package, two-tier and
// non-barcoded flags; code 22 gives 7 with FlatSize.
PresortType FoldPresortTypeCode(int code) {
  PresortType type;
  if (code < 5 || code > 22) return type;
  if (code <= 7) {
    type.ClassCode = code;
  } else if (code <= 10) {
    type.ClassCode = code - 3;
    type.PackageBased = type.TwoTier = type.ZipPlus4NonBarcoded = true;
  } else if (code <= 13) {
    type.ClassCode = code - 6;
    type.TrayBased = true;
  } else if (code <= 16) {
    type.ClassCode = code - 9;
    type.PackageBased = type.TwoTier = true;
  } else if (code <= 19) {
    type.ClassCode = code - 12;
    type.PackageBased = true;
  } else {
    type.ClassCode = code - 15;
    type.FlatSize = true;
  }
  return type;
}

DefinitionField* FindFieldByType(std::uint8_t type) {
  DefinitionHeader& layout = ActiveLayout();
  // Fields that are not input fields are passed over even when their type matches.
  return WalkFieldRing(layout.FieldRing,
                       [type](DefinitionField* field) { return IsInputField(*field) && field->FieldType == type; });
}

// The counters of the last packing run must still be in place, because ComputeTiers works from
// them and StartPackingRun clears them.
void WritePresortSummary() {
  PresortSummary s;
  // Class codes 5, 6 and 7 are stored as 1, 2 and 3.
  s.MailClass = static_cast<std::uint8_t>(Bulka.Presort.ClassCode - 4);
  s.PresortDate = TodayText();
  s.PresortedPieces = Wide(Bulka.Run.PresortedPieces);
  s.NonUspsPieces = Wide(Bulka.Run.NonUspsPieces);
  s.MinPack = static_cast<std::int16_t>(Bulka.Params.MinPack);
  s.MaxPack = static_cast<std::int16_t>(Bulka.Params.MaxPack);
  // The parameters count levels from 1 with index 0 unused, while the summary arrays start at 0,
  // so level 1 goes to element 0.
  for (int level = 1; level <= kSummarySackLevels; ++level) {
    s.SackMinimum[static_cast<std::size_t>(level - 1)] =
        static_cast<std::int16_t>(Bulka.Params.SackMinimum[static_cast<std::size_t>(level)]);
    s.SackMaximum[static_cast<std::size_t>(level - 1)] =
        static_cast<std::int16_t>(Bulka.Params.SackMaximum[static_cast<std::size_t>(level)]);
  }
  s.OutputOrder = static_cast<std::uint8_t>(Bulka.Params.OutputOrder);
  s.PieceWeight = Bulka.Params.PieceWeight;
  s.SackType = static_cast<std::uint8_t>(Bulka.Params.SackType);
  s.CarrierRouteSortation = Bulka.Params.CarrierRouteSortation ? 1 : 0;
  s.PackageBased = Bulka.Presort.PackageBased ? 1 : 0;
  const PresortTiers tiers = ComputeTiers();
  const auto tier = [](const SackStepCount& step) { return PresortTierCount{Wide(step.Sacks), Wide(step.Pieces)}; };
  s.CrTier = tier(tiers.CarrierRoute);
  s.FiveDigitTier = tier(tiers.FiveDigit);
  s.ThreeDigitTier = tier(tiers.ThreeDigit);
  s.ResidualTier = tier(tiers.Residual);
  s.ZipPlus4Share = static_cast<float>(Bulka.Run.ZipPlus4Share);
  s.ZipPlus4Counted = Bulka.Params.ZipPlus4Counted ? 1 : 0;
  s.FlatSize = Bulka.Presort.FlatSize ? 1 : 0;
  s.TwoTier = Bulka.Presort.TwoTier ? 1 : 0;
  s.ZipPlus4NonBarcoded = Bulka.Presort.ZipPlus4NonBarcoded ? 1 : 0;
  s.TrayBased = Bulka.Presort.TrayBased ? 1 : 0;
  s.DeductedPieces = 0;
  if (!Automation()) {
    s.LetterOrNews = Bulka.Params.LetterSize ? 1 : 0;
  } else {
    // Under automation the operator's LetterSize is not consulted: Second Class and flat size give
    // 0, the rest give 1.
    s.LetterOrNews = SecondClass() || Bulka.Presort.FlatSize ? 0 : 1;
  }
  if (const int err = WritePresortSummaryFile(Bulka.Files.Summary, s); err != kDosOk) {
    AbandonPresort(kFileErrorMessage, Bulka.Files.Summary + " Cannot Be Written (" + std::to_string(err) + ")");
  }
}

void ResetPresortState() {
  // This must come first, as it would wipe out the starting parameters set on the next line. It
  // also replaces the work file handles and caches, which is why no work file may be open.
  Bulka = PresortState{};
  ResetPresortParameters();
  ResetSortStage();
  ResetPackPasses();
  ResetSackingStage();
  ResetAadcSort();
  ResetStatusWindow();
  ResetParameterScreen();
}

// Prepares the run, loops over selection, parameters, sort and packing, then either erases
// everything or puts the new files in place. It leaves only by passing control to another program.
void PresortMain() {
  InitSelection();
  InitSortEngine();
  ResetPresortState();
  Bulka.Run.ScriptRun = ListDirectory.DirHeader.ScriptActive != 0;
  if (ListDirectory.CurrentListNumber <= 0 || ListDirectory.ListBasePath.empty())
    LeaveWithoutPresort("There Is No Active List To Presort");
  // The file names come before the clean-up and before the exit procedure, since both work from
  // them.
  AssignPresortFileNames(ListDirectory.ListBasePath);
  DeleteLeftovers();
  // However the program ends, its work files and any new hand-over file
  // not yet put in place go with it.
  RegisterExitProcedure(EraseRunFiles);
  // The type must be folded before the tables are loaded, because the class and the flags pick the
  // table files.
  FoldFunctionCode();
  LoadPresortTables();
  if (!LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber))
    LeaveWithoutPresort("The List's Layout Cannot Be Read");
  Bulka.Fields = PresortFields{};
  Bulka.Fields.Route = FindFieldByType(FieldTypeCode(FieldType::CarrierRouteField));
  Bulka.Run.LayoutHasZipPlus4 = FindFieldByType(FieldTypeCode(FieldType::ZipPlus4Field)) != nullptr;
  Bulka.Run.Cancelled = false;
  Bulka.Run.Resort = true;
  RunScriptSection();

  do {
    Bulka.Run.BackToParameters = false;
    // The selection dialog appears on the first pass, for a re-sort, and after a packing run in
    // which the ZIP+4 question was answered with Y. A plain repack goes straight to the
    // parameters.
    if (Bulka.Run.Resort || Bulka.Run.ZipPlus4Asked) {
      Bulka.Run.ZipPlus4Asked = false;
      const bool chosen = Sequence.SequenceHooks.RunSelectionDialog == nullptr || Sequence.SequenceHooks.RunSelectionDialog();
      if (!chosen) Bulka.Run.Cancelled = true;
    }
    if (!Bulka.Run.Cancelled) EditPresortParameters();
    if (!Bulka.Run.Cancelled && Bulka.Run.Resort) RunPresortSort();
    // Resort still set at this point means there is no sorted file to pack. The work file is
    // dropped and the loop returns to the parameter screen; packing is reached only once Resort
    // has been cleared.
    if (Bulka.Run.Resort || Bulka.Run.Cancelled) {
      Bulka.Run.BackToParameters = true;
      EraseWorkFile(Bulka.Work.Work);
    }
    if (!Bulka.Run.Cancelled && !Bulka.Run.BackToParameters) RunPackingAndSacking();
  } while (Bulka.Run.BackToParameters && !Bulka.Run.Cancelled);

  FreeScreenFields(Screens.RecordScreen, 0);
  // A cancelled run removes the list's earlier hand-over set as well as its own files. The chain
  // call must not return, or the summary below would be written for a cancelled run.
  if (Bulka.Run.Cancelled) {
    EraseRunFiles();
    EraseHandOverFiles();
    LeaveScript();
    ChainToProgram(kMainProgram);
  }
  // The summary is written under its work name first, so that CommitPresortFiles finds all four
  // files ready to rename.
  WritePresortSummary();
  CommitPresortFiles();
  EraseRunFiles();
  ChainToProgram(NextProgramName());
}

}  // namespace presort
