// The sort stage: the selected records of the list in ZIP (route, walking
// sequence) order into the work file <list>.$$$, the non-USPS pieces into
// <list>.NST, then the class minimums and the ZIP+4 share.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/listdata/batch.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/extsort.h"
#include "common/listdata/fields.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/sequence.h"
#include "common/screen/config.h"
#include "common/screen/dosservices.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "presort/parameters.h"
#include "presort/presort.h"

namespace presort {

namespace {

constexpr std::size_t kZipTextLength = 10;
constexpr std::size_t kRouteTextLength = 10;
// Records between two redraws of the progress window (each also a pause check).
constexpr std::uint32_t kProgressInterval = 256;
constexpr int kSortVariable = 22;
constexpr int kContinueVariable = 23;

// --- the sort key -----------------------------------------------------------------
// The sort compares the leading bytes as unsigned bytes: ZIP and route as one
// number (ZIP * kRouteSpan + route + 1, four bytes big-endian), the walking
// sequence big-endian with its sign bit flipped, so byte order is number
// order, then 0 for a ZIP+4 piece (they come first). ZIP, route and walking
// sequence fill the sort's eight-byte prefix. A walking sequence field of at
// most nine characters holds less than a billion either way, so the walking
// sequence and the ZIP+4 step share its four bytes ((walk + 999999999) * 2
// + step) and the whole order is the prefix. Without a walking sequence (no
// carrier route sortation or no such field) it is 0 throughout and the ZIP+4
// step takes its place. Equal keys stay in record-number order: the records
// are put in that order and the sort is stable, high to low included.
#pragma pack(push, 1)
struct SortKeyPicture {
  std::uint8_t ZipRoute[4];      //  0 uint32 ZIP * kRouteSpan + route + 1
  std::uint8_t SecondaryKey[4];  //  4 int32 walking sequence, order bytes
  std::uint8_t ZipPlus4;         //  8 byte, 0 for a ZIP+4 piece
  std::uint8_t ListRecord[4];    //  9 int32
  std::uint8_t Spare[2];         // 13
};
#pragma pack(pop)
static_assert(sizeof(SortKeyPicture) == kSortKeySize);

// Route codes run from -1 (none) to 32767 and ZIPs from 0 to 99999
// (FirstFiveAsNumber): 99999 * 32769 + 32768 fits 32 bits.
constexpr std::uint32_t kRouteSpan = 32769;
static_assert(99999ull * kRouteSpan + kRouteSpan - 1 <= 0xFFFFFFFFull);

// Walking sequences of fields up to nine characters wide.
constexpr std::int32_t kShortWalkLimit = 999'999'999;
constexpr std::size_t kShortWalkWidth = 9;
static_assert((2ull * kShortWalkLimit) * 2 + 1 <= 0xFFFFFFFFull);

enum class WalkStep { None, Short, Wide };

[[nodiscard]] WalkStep SortedWalk() {
  if (!Bulka.Params.CarrierRouteSortation || Bulka.Fields.WalkSequence == nullptr) return WalkStep::None;
  return Bulka.Fields.WalkSequence->Length <= kShortWalkWidth ? WalkStep::Short : WalkStep::Wide;
}

[[nodiscard]] std::uint32_t SortOrderBytes() {
  switch (SortedWalk()) {
    case WalkStep::None: return offsetof(SortKeyPicture, SecondaryKey) + 1;
    case WalkStep::Short: return offsetof(SortKeyPicture, ZipPlus4);
    case WalkStep::Wide: break;
  }
  return offsetof(SortKeyPicture, ListRecord);
}

struct SortKey {
  std::int32_t Zip5 = 0;
  std::int16_t RouteCode = 0;
  std::int32_t SecondaryKey = 0;
  std::int32_t ListRecord = 0;
  std::uint8_t ZipPlus4 = 0;
};

void PutBigEndian32(Bytes out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

[[nodiscard]] std::uint32_t GetBigEndian32(ConstBytes in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | in[at + i];
  return v;
}

void EncodeSortKey(const SortKey& k, Bytes out) {
  using P = SortKeyPicture;
  const std::uint8_t no_zip_plus4 = k.ZipPlus4 != 0 ? 0 : 1;
  const auto zip = static_cast<std::uint32_t>(std::clamp<std::int32_t>(k.Zip5, 0, 99999));
  const auto route = static_cast<std::uint32_t>(std::clamp<std::int32_t>(k.RouteCode + 1, 0, kRouteSpan - 1));
  PutBigEndian32(out, offsetof(P, ZipRoute), zip * kRouteSpan + route);
  PutBigEndian32(out, offsetof(P, SecondaryKey), static_cast<std::uint32_t>(k.SecondaryKey) ^ 0x80000000u);
  switch (SortedWalk()) {
    case WalkStep::None: PutU8(out, offsetof(P, SecondaryKey), no_zip_plus4); break;
    case WalkStep::Short: {
      const std::int64_t walk = std::clamp(k.SecondaryKey, -kShortWalkLimit, kShortWalkLimit);
      PutBigEndian32(out, offsetof(P, SecondaryKey),
                     static_cast<std::uint32_t>((walk + kShortWalkLimit) * 2 + no_zip_plus4));
      break;
    }
    case WalkStep::Wide: break;
  }
  PutU8(out, offsetof(P, ZipPlus4), no_zip_plus4);
  PutI32(out, offsetof(P, ListRecord), k.ListRecord);
  PutU8(out, offsetof(P, Spare), 0);
  PutU8(out, offsetof(P, Spare) + 1, 0);
}

// The walking sequence is not read back (the work record does not hold it).
SortKey DecodeSortKey(ConstBytes in) {
  using P = SortKeyPicture;
  const std::uint32_t zip_route = GetBigEndian32(in, offsetof(P, ZipRoute));
  return {static_cast<std::int32_t>(zip_route / kRouteSpan),
          static_cast<std::int16_t>(static_cast<std::int32_t>(zip_route % kRouteSpan) - 1), 0,
          GetI32(in, offsetof(P, ListRecord)),
          static_cast<std::uint8_t>(GetU8(in, offsetof(P, ZipPlus4)) == 0 ? 1 : 0)};
}

// --- state of one sort stage ----------------------------------------------------------
struct SortStage {
  std::uint32_t RecordTotal = 0;  // records of the file, record 0 included
  std::uint32_t RecordLength = 0;
  bool Buffered = false;
  long Skipped = 0;
  long Visited = 0;
};
SortStage Stage;  // ResetSortStage

[[nodiscard]] std::string Cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

[[nodiscard]] std::string PadTo(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

// Record n into the record buffer; false at the end of the file.
[[nodiscard]] bool ReadListRecord(std::uint32_t n) {
  const Bytes buffer(ListDatabase.RecordBuffer.data(), Stage.RecordLength);
  if (Stage.Buffered) {
    if (!ReadRecordBuffered(n, buffer)) return false;
  } else {
    ReadRecord(ListDatabase.ListDataFile, n, buffer);
  }
  ListDatabase.CurrentRecordNumber = n;
  return true;
}

[[nodiscard]] bool Selected() {
  return Sequence.SequenceHooks.RecordPassesSelection != nullptr ? Sequence.SequenceHooks.RecordPassesSelection() : RecordIsActive();
}

[[nodiscard]] std::string FieldText(DefinitionField* field, std::size_t length) {
  return field == nullptr ? std::string() : Cut(GetFieldText(field, false, false, false), length);
}

// "12345-6789" loses its hyphen; text shorter than 5, or with a blank in its
// first five characters, becomes empty.
[[nodiscard]] std::string SortZipText(std::string zip) {
  if (zip.size() < 5 || zip.substr(0, 5).find(' ') != std::string::npos) return {};
  if (zip.size() == 10) zip.erase(5, 1);
  return zip;
}

[[nodiscard]] std::int32_t FirstFiveAsNumber(std::string_view zip) {
  if (zip.size() < 5) return 0;
  std::int32_t value = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(zip[i]))) return 0;
    value = value * 10 + (zip[i] - '0');
  }
  return value;
}

// The text without leading and trailing blanks and control characters (as
// Trim), without a copy.
[[nodiscard]] std::string_view TrimmedView(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  return text;
}

[[nodiscard]] std::int32_t NumberOfText(std::string_view whole) {
  const std::string_view text = TrimmedView(whole);
  std::int64_t value = 0;
  bool negative = false;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// --- work records ------------------------------------------------------------------------
void MakeWorkRecord(std::uint32_t record_number, std::int32_t zip5, bool zip_plus4, std::int16_t route) {
  SortWorkRecord w;
  w.ListRecord = record_number;
  w.Zip5 = zip5;
  w.ZipPlus4 = zip_plus4 ? 1 : 0;
  w.RouteCode = route;
  const int prefix = zip5 / 100;
  w.Partition = static_cast<std::uint8_t>(PrefixEntry(Bulka.Tables.Partition, prefix) & 0xFF);
  if (w.Partition != 0) {
    w.ScfCode = static_cast<std::int16_t>(PrefixEntry(Bulka.Tables.Scf, prefix));
    w.AdcCode = static_cast<std::int16_t>(PrefixEntry(Bulka.Tables.Adc, prefix));
    w.Taken = 0;
    std::array<std::uint8_t, kSortWorkRecordSize> bytes{};
    EncodeSortWorkRecord(w, bytes);
    AppendWorkRecord(Bulka.Work.Work, bytes);
    ++Bulka.Run.PresortedPieces;
    return;
  }
  if (zip_plus4) --Bulka.Run.ZipPlus4Pieces;
  std::array<std::uint8_t, 3> bytes{};
  PutInt3(bytes, 0, record_number);
  AppendWorkRecord(Bulka.Work.NonUsps, bytes);
  ++Bulka.Run.NonUspsPieces;
}

void ShowSortProgress(bool force) {
  if (!force && Stage.Visited % kProgressInterval != 0) return;
  UpdateProgress(Stage.Visited, Stage.Skipped, static_cast<long>(Stage.RecordTotal) - 1);
}

enum class Visit { End, Skipped, Selected };

// Record n read and counted: past the end, passed over by the selection,
// or selected.
[[nodiscard]] Visit VisitRecord(std::uint32_t n) {
  if (!ReadListRecord(n)) return Visit::End;
  ++Stage.Visited;
  if (Selected()) return Visit::Selected;
  ++Stage.Skipped;
  ShowSortProgress(false);
  return Visit::Skipped;
}

// --- the sort callbacks ---------------------------------------------------------------------
void ReadSortKeys() {
  const std::uint32_t last = Stage.RecordTotal - 1;
  std::array<std::uint8_t, kSortKeySize> bytes{};
  WriteCenteredLine(12, "Reading Names");
  for (std::uint32_t n = 1; n <= last && !RunFlags.RunCancelled; ++n) {
    const Visit visit = VisitRecord(n);
    if (visit == Visit::End) break;
    if (visit == Visit::Skipped) continue;
    SortKey key;
    key.ListRecord = static_cast<std::int32_t>(n);
    const std::string zip = SortZipText(FieldText(Bulka.Fields.Zip, kZipTextLength));
    if (zip.size() == 9) {
      key.ZipPlus4 = 1;
      ++Bulka.Run.ZipPlus4Pieces;
    }
    key.Zip5 = FirstFiveAsNumber(zip);
    if (Bulka.Params.CarrierRouteSortation) {
      key.RouteCode = ParseRouteCode(FieldText(Bulka.Fields.Route, kRouteTextLength));
      key.SecondaryKey = NumberOfText(FieldText(Bulka.Fields.WalkSequence, kFieldValueLength));
    }
    EncodeSortKey(key, bytes);
    if (!PutSortRecord(bytes.data())) break;  // the sort's status tells why
    ShowSortProgress(false);
  }
  ShowSortProgress(true);
}

void StoreSortedKeys() {
  WriteCenteredLine(12, "Configuring Sort Table " + LongToStrGrouped(Stage.Visited - Stage.Skipped, 10));
  std::array<std::uint8_t, kSortKeySize> bytes{};
  long stored = 0;
  while (!RunFlags.RunCancelled && GetSortedRecord(bytes.data())) {
    const SortKey key = DecodeSortKey(bytes);
    MakeWorkRecord(static_cast<std::uint32_t>(key.ListRecord), key.Zip5, key.ZipPlus4 != 0, key.RouteCode);
    if (++stored % kProgressInterval == 0) (void)CheckPauseKey("User Defined Sort");
  }
}

// --- the in-order path ----------------------------------------------------------------------------
// The records as they stand, checked for ZIP (and route) order. False when
// a record is out of order (the run goes back to the parameters).
[[nodiscard]] bool TakeRecordsInOrder() {
  const std::uint32_t last = Stage.RecordTotal - 1;
  std::string previous_zip;
  std::string previous_route;
  bool first = true;
  for (std::uint32_t i = 0; i < last && !RunFlags.RunCancelled; ++i) {
    const std::uint32_t n = Bulka.Params.HighToLow ? last - i : i + 1;
    const Visit visit = VisitRecord(n);
    if (visit == Visit::End) break;
    if (visit == Visit::Skipped) continue;
    const std::string zip = FieldText(Bulka.Fields.Zip, kZipTextLength);
    const std::string padded = PadTo(zip, kZipTextLength);
    std::string route;
    if (Bulka.Params.CarrierRouteSortation)
      route = PadTo(FieldText(Bulka.Fields.Route, kRouteTextLength), kRouteTextLength);
    if (!first) {
      const auto backwards = [](const std::string& now, const std::string& before) {
        return Bulka.Params.HighToLow ? now > before : now < before;
      };
      const bool same_five = padded.substr(0, 5) == previous_zip.substr(0, 5);
      if (backwards(padded, previous_zip) ||
          (Bulka.Params.CarrierRouteSortation && same_five && backwards(route, previous_route))) {
        ShowMessage(kOutOfOrderMessage, "Record " + LongToStr(static_cast<long>(n)));
        Bulka.Run.Resort = true;
        LeaveScript();
        return false;
      }
    }
    first = false;
    previous_zip = padded;
    previous_route = route;
    const bool zip_plus4 = zip.size() >= 9;
    if (zip_plus4) ++Bulka.Run.ZipPlus4Pieces;
    MakeWorkRecord(n, FirstFiveAsNumber(zip), zip_plus4, ParseRouteCode(route));
    ShowSortProgress(false);
  }
  ShowSortProgress(true);
  return true;
}

void CloseListFiles() {
  CloseProgress();
  if (Stage.Buffered) {
    CloseRecordReader();
  } else {
    CloseDataFile(ListDatabase.ListDataFile);
  }
}

[[nodiscard]] std::uint32_t LayoutRecordBytes() {
  const std::int16_t layout = LayoutRecordLength(ActiveLayout());
  const std::int16_t entry = ListDirectory.CurrentEntry.RecordLength;
  return static_cast<std::uint32_t>(std::max<int>(layout > 0 ? layout : entry, 1));
}

// Runs the external sort over the list; false when it failed or was cancelled.
[[nodiscard]] bool SortTheList() {
  std::string directory;
  if (!PrepareSortWorkArea(Stage.RecordTotal, kSortKeySize, directory)) return false;
  if (directory.empty()) {
    WriteCenteredLine(11,
                      ExternalSort.SortEmsAllowed ? "Using EMS Memory For Sort" : "Using Conventional Memory For Sort");
  } else {
    WriteCenteredLine(11, "Performing Sort On Disk: " + directory);
  }
  // Low to high: ZIP, route, walking sequence, ZIP+4 pieces first; high to
  // low reverses every step.
  const SortKeyOrder order{0, SortOrderBytes(), Bulka.Params.HighToLow};
  const SortStatus status =
      SortRecordsByKey(Stage.RecordTotal, kSortKeySize, directory, order, ReadSortKeys, StoreSortedKeys);
  if (status == SortStatus::kOk && !RunFlags.RunCancelled) return true;
  if (status != SortStatus::kUserAbort && !RunFlags.RunCancelled)
    ShowMessage(kSortFailedMessage, SortStatusText(status));
  if (!directory.empty()) DeleteSortTempFiles(directory);
  return false;
}

}  // namespace

// --- the route code ----------------------------------------------------------------------------------

std::int16_t ParseRouteCode(std::string_view text) {
  const std::string_view route = TrimmedView(text.substr(0, std::min<std::size_t>(text.size(), kRouteTextLength)));
  if (route.empty()) return -1;
  const auto number_of = [](std::string_view digits) -> std::int32_t {
    std::int32_t value = 0;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
      value = std::min(value * 10 + (c - '0'), 32767);
    }
    return value;
  };
  if (AllDigits(route)) {
    return static_cast<std::int16_t>(number_of(route));
  }
  const auto part = [&route](std::size_t from, std::size_t to) {
    if (from > route.size()) return std::string_view();
    return route.substr(from - 1, std::min(route.size(), to) - (from - 1));
  };
  switch (UpCaseChar(route[0])) {
    case 'C': return static_cast<std::int16_t>(number_of(part(3, 4)));
    case 'R': {
      const std::int32_t n = number_of(part(3, 4));
      return static_cast<std::int16_t>(n == 0 ? 0 : n + 11000);
    }
    case 'B': return static_cast<std::int16_t>(number_of(part(2, 4)) + 10000);
    case 'H': {
      const std::int32_t n = number_of(part(3, 4));
      return static_cast<std::int16_t>(n == 0 ? 0 : n + 12000);
    }
    default: return -1;
  }
}

// --- the class minimums ---------------------------------------------------------------------------------

int ClassMinimumPieces() {
  if (FirstClass()) return 500;
  if (Bulka.Params.PieceWeight < 4.0) return 200;
  return static_cast<int>(800.0 / Bulka.Params.PieceWeight);
}

bool UnderClassMinimum(std::int64_t pieces) {
  if (FirstClass()) return pieces < 500;
  if (ThirdClass()) return pieces < 200 && static_cast<double>(pieces) * Bulka.Params.PieceWeight / 16.0 < 50.0;
  return false;
}

bool AskZipPlus4Share(double share) {
  // The percentage shown is the pieces' own share, cut to one decimal: the
  // 0.0005 the test adds would show 84.95 percent as 85.0.
  char percent[16];
  const double tenths = std::floor(std::max(0.0, share - 0.0005) * 1000.0 + 1e-9);
  std::snprintf(percent, sizeof percent, "%4.1f", tenths / 10.0);
  return ShowMessage(kZipPlus4ShareMessage, percent) == 'Y';
}

void CheckClassMinimums() {
  if (Bulka.Run.PresortedPieces == 0) {
    (ShowMessage(kNoPiecesMessage) == 'Y' ? Bulka.Run.Resort : Bulka.Run.Cancelled) = true;
    return;
  }
  const bool script_continues = Bulka.Run.ScriptRun && BatchVariableIsYes(kContinueVariable);
  std::string_view short_text;
  if (FirstClass() && Bulka.Run.PresortedPieces < 500) short_text = "First Class requires 500 pieces";
  if (ThirdClass() && UnderClassMinimum(Bulka.Run.PresortedPieces))
    short_text = "For 3rd Class you need 200 pcs or 50 lbs";
  if (!short_text.empty() && !script_continues) {
    if (ShowMessage(kClassMinimumMessage, short_text) == 'Y') {
      Bulka.Run.Resort = true;
      LeaveScript();
      return;
    }
  }
  Bulka.Run.ZipPlus4Share =
      Bulka.Run.ZipPlus4Pieces == 0
          ? 0.0
          : static_cast<double>(Bulka.Run.ZipPlus4Pieces) / static_cast<double>(Bulka.Run.PresortedPieces) + 0.0005;
  if (Automation() && Bulka.Run.ZipPlus4Share < 0.85) {
    if (AskZipPlus4Share(Bulka.Run.ZipPlus4Share)) {
      DropAutomation();
    } else {
      Bulka.Run.Cancelled = true;
    }
  }
}

// --- the sort work area ------------------------------------------------------------------------------------

bool PrepareSortWorkArea(std::uint32_t records, std::uint32_t key_length, std::string& directory) {
  directory.clear();
  const SortEstimate estimate = EstimateSortMemory(records, key_length);
  const std::uint64_t disk_needed = 2 * estimate.DiskBytesNeeded;
  char sort_drive = UpCaseChar(ListDirectory.DirHeader.SortDrive);
  if (sort_drive < 'A' || sort_drive > 'Z') sort_drive = Config.DataDrive.empty() ? 'C' : UpCaseChar(Config.DataDrive[0]);
  const int records_per_page = static_cast<int>(16384 / std::max<std::uint32_t>(key_length, 1));
  const int pages = static_cast<int>(records / static_cast<std::uint32_t>(records_per_page)) + 4;
  ExternalSort.SortEmsAllowed =
      ListDirectory.DirHeader.EmsHandles > 0 && estimate.EmsUsable && pages <= 250 && pages <= EmsPagesAvailable();
  if (estimate.InMemory) return true;
  const auto make_directory = [&directory](char drive) {
    directory = std::string(1, drive) + ":\\QVSORT";
    const int err = MakeDirectory(directory);
    if (err != kDosOk && !DosFileExists(directory)) {
      std::vector<DosDirEntry> found;
      if (FindDosFiles(std::string(1, drive) + ":\\QVSORT", kAttrDirectory, found) != kDosOk || found.empty()) {
        directory.clear();
      }
    }
  };
  if (DriveFreeBytes(sort_drive) >= static_cast<std::int64_t>(disk_needed)) {
    make_directory(sort_drive);
    return true;
  }
  char best = 0;
  std::int64_t best_free = -1;
  for (char letter : Config.DataDrives) {
    const char drive = UpCaseChar(letter);
    const std::int64_t free_bytes = DriveFreeBytes(drive);
    if (free_bytes >= static_cast<std::int64_t>(disk_needed) && free_bytes > best_free) {
      best = drive;
      best_free = free_bytes;
    }
  }
  if (best != 0) {
    make_directory(best);
    return true;
  }
  ShowMessage(kSortFailedMessage, "Insufficient Disk Space For Sort");
  return false;
}

// --- the stage ------------------------------------------------------------------------------------------------

void RunPresortSort() {
  Bulka.Run.NonUspsPieces = 0;
  Bulka.Run.PresortedPieces = 0;
  Bulka.Run.ZipPlus4Pieces = 0;
  Bulka.Run.Resort = false;
  Stage = SortStage{};
  Stage.RecordLength = LayoutRecordBytes();
  CreateWorkFile(Bulka.Work.NonUsps, Bulka.Files.NonUsps, 3);
  const std::string data_file = ListDirectory.ListDataFileName + ListDirectory.ListDataExtension;
  DataFile probe;
  if (!OpenDataFile(probe, data_file, Stage.RecordLength) || LiveRecordCount(probe) == 0) {
    CloseDataFile(probe);
    ShowMessage(kNoDataMessage, data_file);
    Bulka.Run.Cancelled = true;
    return;
  }
  Stage.RecordTotal = FileLength(probe);
  CloseDataFile(probe);
  if (Bulka.Run.ScriptRun) {
    Bulka.Run.NeedsSort = BatchVariableText(kSortVariable) != "Y";
  } else {
    std::uint8_t end_key = 0;
    Windows.HelpTopicName = "PRESORT ORDER";
    const std::string answer = PromptLine("PRESORT ORDER", "Is Data File Already In Zip (Route) Order? ", "N", 1, 0, end_key);
    if (end_key == kKeyF10) {  // the operator leaves the presort here
      Bulka.Run.Cancelled = true;
      RunFlags.RunCancelled = true;
      return;
    }
    Bulka.Run.NeedsSort = UpperCase(answer) != "Y";
  }
  Bulka.Fields.Zip = FindFieldByType(FieldTypeCode(FieldType::ZipPlus4Field));
  if (Bulka.Fields.Zip == nullptr) Bulka.Fields.Zip = FindFieldByType(FieldTypeCode(FieldType::ZipCodeField));
  if (Bulka.Fields.Zip == nullptr) {
    ShowMessage(kNoZipFieldMessage);
    Bulka.Run.Cancelled = true;
    return;
  }
  Bulka.Fields.WalkSequence = FindFieldByType(FieldTypeCode(FieldType::WalkingSequenceField));
  // Without a sort, in file order, the block reader reads ahead; otherwise
  // the data file is read record by record (the sort reads in file order too).
  Stage.Buffered = !Bulka.Params.HighToLow || Bulka.Run.NeedsSort;
  const bool opened = Stage.Buffered ? OpenRecordReader(data_file, Stage.RecordLength)
                                     : OpenDataFile(ListDatabase.ListDataFile, data_file, Stage.RecordLength);
  if (!opened) {
    ShowMessage(kNoDataMessage, data_file);
    Bulka.Run.Cancelled = true;
    return;
  }
  CreateWorkFile(Bulka.Work.Work, Bulka.Files.Work, kSortWorkRecordSize);
  Bulka.Run.PassParity = 0;
  Bulka.Run.PackedSinceSort = false;
  OpenProgress("Sort Table Progress Display", static_cast<long>(Stage.RecordTotal) - 1);
  if (Bulka.Run.NeedsSort) {
    if (!SortTheList()) {
      Bulka.Run.Cancelled = true;
      RunFlags.RunCancelled = true;
    }
  } else if (!TakeRecordsInOrder()) {
    CloseListFiles();
    return;
  }
  if (RunFlags.RunCancelled) Bulka.Run.Cancelled = true;
  CloseListFiles();
  if (!Bulka.Run.Cancelled) CheckClassMinimums();
}

void ResetSortStage() { Stage = SortStage{}; }

}  // namespace presort
