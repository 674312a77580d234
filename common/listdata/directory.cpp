/*
 * Moves the 188-byte records of the list directory between the file and memory, and puts the
 * header's settings into effect for the running program. Two mapping lambdas tie the fields of a
 * record to their file offsets; the status-returning record routines do the file access, and the
 * header and entry routines above them end the program when one fails. The results are kept in the
 * shared ListDirectory state, with some settings passed on to Keyboard, VideoUnit and the string
 * unit. InitListDirectory sets the order: unfinished file work first, then the header, then the
 * entry that the header names as active.
 */
#include "common/listdata/directory.h"

#include "common/screen/fileunit.h"

#include <fmt/format.h>

#include "common/screen/config.h"
#include "common/screen/errorhandler.h"
#include "common/screen/fieldmap.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "platform/dos.h"

namespace {

using H = DirectoryHeaderPicture;
using E = ListEntryPicture;

constexpr std::size_t kMaxDataFileName = 64;
// The lower bound of 1 matters for the file too: a stored MouseStepX of 0 means "use the default",
// so a clamped step can never be mistaken for it.
constexpr int kMinMouseStep = 1;
constexpr int kMaxMouseStep = 50;
constexpr int kMessageDirectoryMissing = 56;

// --- field lists ------------------------------------------------------------
// One field list per record (MapDirectoryHeader, MapListEntry) serves both
// directions (common/screen/fieldmap.h).

constexpr auto MapDirectoryHeader = [](const auto& io, DirectoryHeader& h) {
  // The scalar fields are passed in and assigned back, so one line can serve reading and writing.
  // Offsets come from the packed picture H, not from DirectoryHeader, whose alignment may move
  // fields.
  h.ListCount = io.I16(offsetof(H, ListCount), h.ListCount);
  h.ActiveList = io.I16(offsetof(H, ActiveList), h.ActiveList);
  // Reserved bytes have to be mapped as well. A record is encoded into a zeroed buffer, so a field
  // left out here would be lost from the file at the next write.
  io.Raw(offsetof(H, Reserved4), h.Reserved4);
  io.String(offsetof(H, InstalledVersion), h.InstalledVersion);
  io.String(offsetof(H, ManagerPassword), h.ManagerPassword);
  h.AutoShift = io.U8(offsetof(H, AutoShift), h.AutoShift);
  h.InsertMode = io.U8(offsetof(H, InsertMode), h.InsertMode);
  io.String(offsetof(H, NextProgram), h.NextProgram);
  h.MouseStepX = io.U8(offsetof(H, MouseStepX), h.MouseStepX);
  h.MouseStepY = io.U8(offsetof(H, MouseStepY), h.MouseStepY);
  h.Reserved82 = io.U8(offsetof(H, Reserved82), h.Reserved82);
  h.Reserved83 = io.U8(offsetof(H, Reserved83), h.Reserved83);
  h.ReportMode = io.U8(offsetof(H, ReportMode), h.ReportMode);
  io.Raw(offsetof(H, Reserved85), h.Reserved85);
  h.ChapterOutput = io.U8(offsetof(H, ChapterOutput), h.ChapterOutput);
  h.PostnetFirmware = io.U8(offsetof(H, PostnetFirmware), h.PostnetFirmware);
  h.Series3000Printer = io.U8(offsetof(H, Series3000Printer), h.Series3000Printer);
  h.Reserved108 = io.U8(offsetof(H, Reserved108), h.Reserved108);
  h.LastFloppyDrive = io.Char(offsetof(H, LastFloppyDrive), h.LastFloppyDrive);
  h.LastHardDrive = io.Char(offsetof(H, LastHardDrive), h.LastHardDrive);
  io.Raw(offsetof(H, Reserved111), h.Reserved111);
  h.ScriptActive = io.U8(offsetof(H, ScriptActive), h.ScriptActive);
  h.ScriptLine = io.U8(offsetof(H, ScriptLine), h.ScriptLine);
  io.Raw(offsetof(H, Reserved116), h.Reserved116);
  h.MergeMode = io.U8(offsetof(H, MergeMode), h.MergeMode);
  io.Raw(offsetof(H, Reserved121), h.Reserved121);
  h.MonochromeMode = io.U8(offsetof(H, MonochromeMode), h.MonochromeMode);
  // Here the picture and the structure part ways: the file has this integer at the odd offset 127,
  // while a naturally aligned int16 needs an even address in memory.
  h.MergeTargetList = io.I16(offsetof(H, MergeTargetList), h.MergeTargetList);
  h.HistoryEnabled = io.U8(offsetof(H, HistoryEnabled), h.HistoryEnabled);
  h.Reserved130 = io.U8(offsetof(H, Reserved130), h.Reserved130);
  io.Raw(offsetof(H, PrinterSlotMap), h.PrinterSlotMap);
  io.Raw(offsetof(H, ComParameters), h.ComParameters);
  h.OutputDevice = io.U8(offsetof(H, OutputDevice), h.OutputDevice);
  h.NameSplitChar = io.Char(offsetof(H, NameSplitChar), h.NameSplitChar);
  h.ComPort = io.U8(offsetof(H, ComPort), h.ComPort);
  h.ComPortParameters = io.U8(offsetof(H, ComPortParameters), h.ComPortParameters);
  h.RetraceWait = io.U8(offsetof(H, RetraceWait), h.RetraceWait);
  io.Raw(offsetof(H, Reserved148), h.Reserved148);
  h.BandType = io.U8(offsetof(H, BandType), h.BandType);
  io.Raw(offsetof(H, MaxTraySize), h.MaxTraySize);
  h.EmsHandles = io.I16(offsetof(H, EmsHandles), h.EmsHandles);
  h.SortDrive = io.Char(offsetof(H, SortDrive), h.SortDrive);
  h.MatchSpaceChar = io.Char(offsetof(H, MatchSpaceChar), h.MatchSpaceChar);
  h.SectionLine = io.U8(offsetof(H, SectionLine), h.SectionLine);
  h.OriginZip3 = io.I16(offsetof(H, OriginZip3), h.OriginZip3);
  h.ThirdClassScfSacks = io.U8(offsetof(H, ThirdClassScfSacks), h.ThirdClassScfSacks);
  io.Raw(offsetof(H, Reserved165), h.Reserved165);
};

// The literal offsets 2 and 3 follow IndexSegmentPicture and must change with it; `at` is the
// segment's first byte within the whole record.
constexpr auto MapIndexSegment = [](const auto& io, std::size_t at, IndexSegment& s) {
  s.FieldNumber = io.I16(at, s.FieldNumber);
  s.SegmentLength = io.U8(at + 2, s.SegmentLength);
  s.SegmentKind = io.U8(at + 3, s.SegmentKind);
};

constexpr auto MapListEntry = [](const auto& io, ListEntry& e) {
  io.String(offsetof(E, Description), e.Description);
  e.DataDrive = io.Char(offsetof(E, DataDrive), e.DataDrive);
  e.GroupChar = io.Char(offsetof(E, GroupChar), e.GroupChar);
  io.String(offsetof(E, ListName), e.ListName);
  io.String(offsetof(E, ListPassword), e.ListPassword);
  e.CreatedDay = io.U16(offsetof(E, CreatedDay), e.CreatedDay);
  io.String(offsetof(E, Author), e.Author);
  io.Raw(offsetof(E, Reserved85), e.Reserved85);
  for (int i = 0; i < kIndexSlots; ++i) {
    for (int j = 0; j < kSegmentsPerIndex; ++j) {
      // Both loop counters start at 0, unlike the formula beside the picture, which counts from 1.
      // The second index's third segment has i = 1 and j = 2, giving 87 + 4 * (3 * 1 + 2) = 107.
      const std::size_t at = offsetof(E, IndexDefinitions) + sizeof(IndexSegmentPicture) * (kSegmentsPerIndex * i + j);
      MapIndexSegment(io, at, e.IndexDefinitions[i][j]);
    }
  }
  e.LayoutNumber = io.I16(offsetof(E, LayoutNumber), e.LayoutNumber);
  io.Raw(offsetof(E, Reserved125), e.Reserved125);
  e.LabelDefinition = io.I16(offsetof(E, LabelDefinition), e.LabelDefinition);
  e.ReportDefinition = io.I16(offsetof(E, ReportDefinition), e.ReportDefinition);
  e.FormDefinition = io.I16(offsetof(E, FormDefinition), e.FormDefinition);
  e.FunctionCode = io.I16(offsetof(E, FunctionCode), e.FunctionCode);
  // The three count bytes are copied as they lie, because Int3 is big-endian and the integer
  // mappings are for little-endian fields. Int3Field does the conversion when the value is asked
  // for.
  io.Raw(offsetof(E, RecordCount), e.RecordCount.bytes);
  io.Raw(offsetof(E, DeletedCount), e.DeletedCount.bytes);
  e.RecordLength = io.I16(offsetof(E, RecordLength), e.RecordLength);
  e.TotalKeyLength = io.I16(offsetof(E, TotalKeyLength), e.TotalKeyLength);
  e.IndexCount = io.I16(offsetof(E, IndexCount), e.IndexCount);
  e.ListOpen = io.U8(offsetof(E, ListOpen), e.ListOpen);
  e.ZipOrderIndex = io.U8(offsetof(E, ZipOrderIndex), e.ZipOrderIndex);
  io.Raw(offsetof(E, Reserved149), e.Reserved149);
  e.VerifyFlag = io.U8(offsetof(E, VerifyFlag), e.VerifyFlag);
  e.Reserved152 = io.U8(offsetof(E, Reserved152), e.Reserved152);
  io.Raw(offsetof(E, Reserved153), e.Reserved153);
  e.TitleDefinition = io.I16(offsetof(E, TitleDefinition), e.TitleDefinition);
  io.Raw(offsetof(E, Reserved159), e.Reserved159);
  io.Raw(offsetof(E, HiddenCount), e.HiddenCount.bytes);
  e.Reserved166 = io.U8(offsetof(E, Reserved166), e.Reserved166);
  e.SelectionSet = io.I16(offsetof(E, SelectionSet), e.SelectionSet);
  e.TransferFormat = io.U8(offsetof(E, TransferFormat), e.TransferFormat);
  e.HistoryOff = io.U8(offsetof(E, HistoryOff), e.HistoryOff);
  e.CityFlag = io.U8(offsetof(E, CityFlag), e.CityFlag);
  e.ZipKeyIndex = io.U8(offsetof(E, ZipKeyIndex), e.ZipKeyIndex);
  e.DbaseList = io.U8(offsetof(E, DbaseList), e.DbaseList);
  e.DbaseHeaderLength = io.I16(offsetof(E, DbaseHeaderLength), e.DbaseHeaderLength);
  e.DocumentDevice = io.U8(offsetof(E, DocumentDevice), e.DocumentDevice);
  e.CounterValue = io.I32(offsetof(E, CounterValue), e.CounterValue);
  io.Raw(offsetof(E, Reserved181), e.Reserved181);
};

// --- the ends of a program --------------------------------------------------
// A directory that cannot be read or written ends the program through the
// run-time error path; the line naming the file, record and offset goes to
// ERROR.HST first, just above the internal error's own line.
[[noreturn]] void FailDirectoryAccess(const DirectoryStatus& status, int runtime_error) {
  (void)AppendErrorHistoryLine(status.text);
  // This call must not return: the callers decode the buffer directly after their status check,
  // with no way out of their own for a failed read.
  RunError(runtime_error);
}

// Widening before the multiplication keeps the product out of int range limits. A negative n would
// wrap to a huge offset, so the record routines refuse it before calling this.
std::uint64_t RecordOffset(int n) { return static_cast<std::uint64_t>(n) * kDirectoryRecordSize; }

// Applied both when steps are taken from the header and when they are stored in it; a step of 0
// becomes 1 and one of 200 becomes 50.
int ClampMouseStep(int step) { return std::clamp(step, kMinMouseStep, kMaxMouseStep); }

// Works on CurrentEntry, so the entry must be decoded first. The base path is derived from the
// data file name and therefore comes last.
void BuildListFileNames() {
  ListDirectory.ListDataFileName = BuildDataFileName(ListDirectory.CurrentEntry);
  ListDirectory.ListDataExtension = DataFileExtension(ListDirectory.CurrentEntry);
  ListDirectory.ListBasePath = BuildBasePath(ListDirectory.ListDataFileName, Config.NetworkPrefix);
}

}  // namespace

// --- records ------------------------------------------------------------------

void DecodeDirectoryHeader(ConstBytes bytes, DirectoryHeader& header) {
  MapDirectoryHeader(FieldReader{bytes}, header);
}

void EncodeDirectoryHeader(const DirectoryHeader& header, Bytes bytes) {
  EncodeFields(header, bytes, MapDirectoryHeader);
}

void DecodeListEntry(ConstBytes bytes, ListEntry& entry) { MapListEntry(FieldReader{bytes}, entry); }

void EncodeListEntry(const ListEntry& entry, Bytes bytes) { EncodeFields(entry, bytes, MapListEntry); }

// --- names ----------------------------------------------------------------------

char EffectiveNameSplitChar(char stored) { return (stored == ' ' || stored == '\0') ? '^' : stored; }

std::string BuildDataFileName(const ListEntry& entry) {
  // The braces make a string of two characters. With parentheses the drive letter would be taken
  // as a repeat count, and C would give 67 colons.
  std::string raw{entry.DataDrive, ':'};
  if (entry.DbaseList) raw += entry.Author.Text();
  raw += entry.GroupChar;
  raw += entry.ListName.Text();
  std::string name;
  // Blanks inside the name go as well as those at its ends, so MY LIST becomes MYLIST. The cast
  // keeps characters above code 127, which would compare as negative where char is signed.
  for (char c : raw)
    if (static_cast<unsigned char>(c) > ' ' && name.size() < kMaxDataFileName) name += c;
  return name;
}

std::string_view DataFileExtension(const ListEntry& entry) { return entry.DbaseList ? ".DBF" : ".DAT"; }

std::string BuildBasePath(std::string_view data_file_name, std::string_view network_prefix) {
  if (network_prefix.empty()) return std::string(data_file_name);
  std::string path(network_prefix);
  if (data_file_name.size() > 2) path += data_file_name.substr(2);
  return path;
}

char ChooseDefaultDataDrive(std::string_view data_drives, char last_hard_drive) {
  // The empty test has to come first, since back() on an empty view is undefined. A drive list of
  // CDE gives E.
  return data_drives.empty() ? last_hard_drive : data_drives.back();
}

// --- the file -------------------------------------------------------------------

void OpenListDirectory() {
  // This early return lets the record routines call the function before each access without
  // tracking whether the file is open.
  if (ListDirectory.DirectoryFile.IsOpen()) return;
  if (OpenDosFile(kListDirectoryFile, DosOpenMode::ReadWrite, ListDirectory.DirectoryFile) == kDosOk) return;
  // Puts the handle back to its start-up state before the message and the program end run.
  ListDirectory.DirectoryFile = DosFile{};
  ShowMessage(kMessageDirectoryMissing, kListDirectoryFile);
  EndProgram(0);
}

// Closing is not final: the next record read or write opens the file again.
void CloseListDirectory() { (void)CloseDosFile(ListDirectory.DirectoryFile); }

bool ListDirectoryIsOpen() { return ListDirectory.DirectoryFile.IsOpen(); }

DirectoryStatus ReadDirectoryRecord(int n, DirectoryRecordBytes& bytes) {
  // Only negative numbers are refused here. The number is not compared with ListCount; a record
  // beyond the end of the file shows up as a short read below.
  if (n < 0) return {kDosSeekError, fmt::format("{}: record {} does not exist", kListDirectoryFile, n)};
  OpenListDirectory();
  const std::uint64_t offset = RecordOffset(n);
  std::size_t got = 0;
  if (int err = ReadDosFile(ListDirectory.DirectoryFile, offset, bytes.data(), bytes.size(), got); err != kDosOk)
    return {err, fmt::format("{}: record {} at offset {}: {}", kListDirectoryFile, n, offset, DosErrorText(err))};
  // Reaching the end of the file is not an error to the read call, so the byte count has to be
  // checked. In a 400-byte file, record 2 starts at 376 and yields just 24 of its 188 bytes.
  if (got < bytes.size()) {
    // This sum is the true file size only if the file ends inside the record. For record 5 at
    // offset 940 of a 400-byte file it would give 940, so the file itself is asked next.
    std::uint64_t size = offset + got;
    (void)DosFileSize(ListDirectory.DirectoryFile, size);
    // The buffer may be partly filled at this point; callers must test ok() before decoding it.
    return {kDosReadFault,
            fmt::format("{}: record {} at offset {}: file ends at {}", kListDirectoryFile, n, offset, size)};
  }
  return {};
}

DirectoryStatus WriteDirectoryRecord(int n, const DirectoryRecordBytes& bytes) {
  // ListCount is neither checked nor changed here, so a caller that adds an entry has to keep the
  // header's count in step.
  if (n < 0) return {kDosSeekError, fmt::format("{}: record {} does not exist", kListDirectoryFile, n)};
  OpenListDirectory();
  const std::uint64_t offset = RecordOffset(n);
  if (int err = WriteDosFile(ListDirectory.DirectoryFile, offset, bytes.data(), bytes.size()); err != kDosOk)
    return {err, fmt::format("{}: writing record {} at offset {}: {}", kListDirectoryFile, n, offset,
                             DosErrorText(err))};
  return {};
}

void ReadDirectoryHeader() {
  DirectoryRecordBytes bytes{};
  if (DirectoryStatus status = ReadDirectoryRecord(0, bytes); !status.ok())
    FailDirectoryAccess(status, kRunErrorDiskRead);
  DecodeDirectoryHeader(bytes, ListDirectory.DirHeader);
  // The replacement is made in DirHeader itself, so a stored blank turns into "^" in the file at
  // the next header write.
  ListDirectory.DirHeader.NameSplitChar = EffectiveNameSplitChar(ListDirectory.DirHeader.NameSplitChar);
  SetNameSplitCharacter(ListDirectory.DirHeader.NameSplitChar);
  VideoUnit.RetraceWait = ListDirectory.DirHeader.RetraceWait != 0;
  // Needs the header just decoded, and Config.DataDrives must already be filled in.
  ListDirectory.DefaultDataDrive = ChooseDefaultDataDrive(Config.DataDrives, ListDirectory.DirHeader.LastHardDrive);
  // MouseStepX alone decides for both directions. When it is 0 the current steps stay, and
  // InitListDirectory supplies the defaults.
  if (ListDirectory.DirHeader.MouseStepX != 0) {
    Keyboard.MouseStepX = ClampMouseStep(ListDirectory.DirHeader.MouseStepX);
    Keyboard.MouseStepY = ClampMouseStep(ListDirectory.DirHeader.MouseStepY);
  }
  InitMouse();
}

DirectoryRecordBytes DirectoryHeaderRecord() {
  // Building the record also changes DirHeader. As the clamped steps are at least 1, the "use the
  // default" mark of 0 is gone once the header has been written.
  ListDirectory.DirHeader.MouseStepX = static_cast<std::uint8_t>(ClampMouseStep(Keyboard.MouseStepX));
  ListDirectory.DirHeader.MouseStepY = static_cast<std::uint8_t>(ClampMouseStep(Keyboard.MouseStepY));
  DirectoryRecordBytes bytes{};
  EncodeDirectoryHeader(ListDirectory.DirHeader, bytes);
  return bytes;
}

void WriteDirectoryHeader() {
  const DirectoryRecordBytes bytes = DirectoryHeaderRecord();
  if (DirectoryStatus status = WriteDirectoryRecord(0, bytes); !status.ok())
    FailDirectoryAccess(status, kRunErrorDiskWrite);
}

void ReadListEntry(int n) {
  // Record 0 is the header, so 0 must not reach the read below, where its bytes would be decoded
  // as a list entry.
  if (n <= 0) {
    ListDirectory.CurrentEntry = ListEntry{};
    // The wording depends on ListCount, so the header has to be read before this is called.
    ListDirectory.CurrentEntry.Description.Set(ListDirectory.DirHeader.ListCount > 0 ? "Unassigned"
                                                                                     : "NO LISTS DEFINED");
    ListDirectory.CurrentListNumber = 0;
    return;
  }
  DirectoryRecordBytes bytes{};
  if (DirectoryStatus status = ReadDirectoryRecord(n, bytes); !status.ok())
    FailDirectoryAccess(status, kRunErrorDiskRead);
  DecodeListEntry(bytes, ListDirectory.CurrentEntry);
  ListDirectory.CurrentListNumber = n;
  // Must follow the decoding, or the names would still be those of the list loaded before.
  BuildListFileNames();
}

void WriteListEntry(int n) {
  // Guards the header: writing to record 0 would replace the system settings with a list entry.
  if (n <= 0) return;
  DirectoryRecordBytes bytes{};
  // CurrentEntry is written whatever n is. A number other than CurrentListNumber therefore copies
  // the entry to that record, and CurrentListNumber stays as it was.
  EncodeListEntry(ListDirectory.CurrentEntry, bytes);
  if (DirectoryStatus status = WriteDirectoryRecord(n, bytes); !status.ok())
    FailDirectoryAccess(status, kRunErrorDiskWrite);
}

void ResetListDirectory() {
  (void)CloseDosFile(ListDirectory.DirectoryFile);
  // The assignment replaces the file handle too, which is why the file is closed first.
  ListDirectory = ListDirectoryState{};
}

void InitListDirectory() {
  ListDirectory.InfoScreenLoaded = false;
  // A layout deletion or directory rewrite that a kill interrupted is
  // finished before anything reads the directory or the definitions.
  (void)FinishFileUnit();
  // The steps below depend on this call: colour mode, the mouse default test and the active list
  // number come from the header it loads.
  ReadDirectoryHeader();
  Keyboard.MonochromeMode = ListDirectory.DirHeader.MonochromeMode != 0;
  InitMouse();
  // A header without steps gives 8 and 16 here. DirHeader keeps its 0 until the header record is
  // next built, which then stores the steps in use.
  if (ListDirectory.DirHeader.MouseStepX == 0) {
    Keyboard.MouseStepX = kDefaultMouseStepX;
    Keyboard.MouseStepY = kDefaultMouseStepY;
  }
  // An ActiveList of 0 is valid and leaves a cleared entry with a placeholder description.
  ReadListEntry(ListDirectory.DirHeader.ActiveList);
}
