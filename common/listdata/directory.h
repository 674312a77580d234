// The list directory QV-DIR.3 and the hand-over context it carries.
//
// QV-DIR.3 is a file of fixed 188-byte records in the current directory:
// record 0 is the DirectoryHeader (system settings and the hand-over state:
// active list, next program, batch script state, merge mode), records 1 to
// ListCount are one ListEntry per list. Every program that works on lists
// loads the header and the active list's entry at start-up
// (InitListDirectory), changes them in memory, writes the entry back where
// it changed it and writes the header back when it hands over
// (ChainToProgram, chain.h).
//
// Integers are little-endian, Int3 is 3 bytes big-endian, string[N] is a
// length byte and N characters. Reserved bytes are read and written back
// unchanged. docs/formats/qv-dir.md describes the file byte by byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen/records.h"

inline constexpr std::string_view kListDirectoryFile = "QV-DIR.3";
inline constexpr std::size_t kDirectoryRecordSize = 188;

// A string[N] field as it lies in a record: the length byte, then N
// characters. Decoding clamps the length to N, so Text() never reads past
// the field.
template <std::size_t N>
struct StringField {
  std::uint8_t length;
  std::array<char, N> chars;

  std::string Text() const { return std::string(chars.data(), std::min<std::size_t>(length, N)); }
  // The text cut to N characters; the characters after it are zeroed.
  void Set(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    length = static_cast<std::uint8_t>(n);
    chars.fill(0);
    std::copy_n(text.data(), n, chars.data());
  }
};

// An Int3 field: 3 bytes, big-endian; FFFFFFh means none.
struct Int3Field {
  std::array<std::uint8_t, 3> bytes;

  std::uint32_t Value() const { return GetInt3(bytes, 0); }
  void Set(std::uint32_t value) { PutInt3(bytes, 0, value); }
};

#pragma pack(push, 1)

// One segment of an index key (4 bytes).
struct IndexSegment {
  std::int16_t FieldNumber;    // 0  position of the field in the layout, from 1; 0 = no segment
  std::uint8_t SegmentLength;  // 2  characters taken from the field
  std::uint8_t SegmentKind;    // 3  0 field text, 255 street address key, other: Soundex code
};

inline constexpr int kIndexSlots = 3;
inline constexpr int kSegmentsPerIndex = 3;
// Index k of a list is slot k (from 1), kept in the file with the digit k.
using IndexDefinitionTable = std::array<std::array<IndexSegment, kSegmentsPerIndex>, kIndexSlots>;

// Record 0 of QV-DIR.3.
struct DirectoryHeader {
  std::int16_t ListCount;                          //   0 list entries, records 1..ListCount
  std::int16_t ActiveList;                         //   2 current list number, 0 = none
  std::array<std::uint8_t, 42> Reserved4;          //   4
  StringField<5> InstalledVersion;                 //  46 written by the installer
  StringField<10> ManagerPassword;                 //  52 empty = none
  std::uint8_t AutoShift;                          //  63 record editor autoshift mode
  std::uint8_t InsertMode;                         //  64 line editors start in insert mode
  StringField<14> NextProgram;                     //  65 program to continue with, or a caller tag
  std::uint8_t MouseStepX;                         //  80 mouse counts per horizontal step, 0 = default
  std::uint8_t MouseStepY;                         //  81 mouse counts per vertical step
  std::uint8_t Reserved82;                         //  82
  std::uint8_t Reserved83;                         //  83
  std::uint8_t ReportMode;                         //  84 1 = the job handed on is a report
  std::array<std::uint8_t, 20> Reserved85;         //  85
  std::uint8_t ChapterOutput;                      // 105 reports to disk as a DTP chapter
  std::uint8_t PostnetFirmware;                    // 106 printer has POSTNET firmware
  std::uint8_t Series3000Printer;                  // 107 printer of the 3000 series
  std::uint8_t Reserved108;                        // 108
  char LastFloppyDrive;                            // 109 highest removable drive letter
  char LastHardDrive;                              // 110 highest fixed drive letter
  std::array<std::uint8_t, 3> Reserved111;         // 111
  std::uint8_t ScriptActive;                       // 114 1 while a batch script runs
  std::uint8_t ScriptLine;                         // 115 [MAIN] lines already executed
  std::array<std::uint8_t, 4> Reserved116;         // 116
  std::uint8_t MergeMode;                          // 120 job for the merge program, 0 to 7
  std::array<std::uint8_t, 5> Reserved121;         // 121
  std::uint8_t MonochromeMode;                     // 126 start value of the monochrome colour mode
  std::int16_t MergeTargetList;                    // 127 list that receives a merge or sub-list
  std::uint8_t HistoryEnabled;                     // 129 list status files on
  std::uint8_t Reserved130;                        // 130
  std::array<std::uint8_t, 8> PrinterSlotMap;      // 131 {model, port} of output slots 1 to 4
  std::array<std::uint8_t, 4> ComParameters;       // 139 serial set-up byte of slots 1 to 4
  std::uint8_t OutputDevice;                       // 143 default output slot 0 to 11
  char NameSplitChar;                              // 144 name-reversal character, blank/0 = "^"
  std::uint8_t ComPort;                            // 145 serial port 0 to 3
  std::uint8_t ComPortParameters;                  // 146 serial initialisation byte of that port
  std::uint8_t RetraceWait;                        // 147 wait for horizontal retrace
  std::array<std::uint8_t, 2> Reserved148;         // 148
  std::uint8_t BandType;                           // 150 0, 1, 2 = 48, 52, 96 character band
  PascalReal MaxTraySize;                          // 151 6-byte real, inches
  std::int16_t EmsHandles;                         // 157 EMS handles allowed for user sorts
  char SortDrive;                                  // 159 drive of user sort work files
  char MatchSpaceChar;                             // 160 replaces blanks in match codes, 0 = none
  std::uint8_t SectionLine;                        // 161 lines of this program's script section done
  std::int16_t OriginZip3;                         // 162 3-digit ZIP prefix of the origin office
  std::uint8_t ThirdClassScfSacks;                 // 164 SCF sacks also for Third Class
  std::array<std::uint8_t, 23> Reserved165;        // 165
};

// Records 1 to ListCount of QV-DIR.3.
struct ListEntry {
  StringField<30> Description;                     //   0 unique in the directory
  char DataDrive;                                  //  31 drive letter of the list's files
  char GroupChar;                                  //  32 first character of the file name
  StringField<7> ListName;                         //  33 the other 7 characters
  StringField<10> ListPassword;                    //  41 upper case, empty = none
  std::int16_t CreatedDay;                         //  52 day number
  StringField<30> Author;                          //  54 author; dBASE list: the table's directory
  std::array<std::uint8_t, 2> Reserved85;          //  85
  IndexDefinitionTable IndexDefinitions;           //  87 index i, segment j at 87 + 12(i-1) + 4(j-1)
  std::int16_t LayoutNumber;                       // 123 record in QV86.LAY, -1 = none yet
  std::array<std::uint8_t, 2> Reserved125;         // 125
  std::int16_t LabelDefinition;                    // 127 record in QV86.LAB, -1 none
  std::int16_t ReportDefinition;                   // 129 record in QV86.RPT, -1 none
  std::int16_t FormDefinition;                     // 131 record in QV86.FRM, -1 none
  std::int16_t FunctionCode;                       // 133 -1 none, 0 labels/report/form, 5-22 presort
  Int3Field RecordCount;                           // 135 records not deleted
  Int3Field DeletedCount;                          // 138 deleted records
  std::int16_t RecordLength;                       // 141 bytes per data record, header included
  std::int16_t TotalKeyLength;                     // 143 sum of the index key lengths
  std::int16_t IndexCount;                         // 145 indexes defined
  std::uint8_t ListOpen;                           // 147 set while a program changes the files
  std::uint8_t ZipOrderIndex;                      // 148 index (1-3) that starts with the ZIP
  std::array<std::uint8_t, 2> Reserved149;         // 149 copied into sub-lists
  std::uint8_t VerifyFlag;                         // 151 "Vrfy" on the record entry screen
  std::uint8_t Reserved152;                        // 152 copied into sub-lists
  std::array<std::uint8_t, 4> Reserved153;         // 153
  std::int16_t TitleDefinition;                    // 157 record in QV86.TTL, -1 none
  std::array<std::uint8_t, 4> Reserved159;         // 159
  Int3Field HiddenCount;                           // 163 hidden records
  std::uint8_t Reserved166;                        // 166
  std::int16_t SelectionSet;                       // 167 record in QV86.SEL last chosen
  std::uint8_t TransferFormat;                     // 169 record in QV86.TRN last used
  std::uint8_t HistoryOff;                         // 170 1 = no status file for this list
  std::uint8_t CityFlag;                           // 171 "City" on the record entry screen
  std::uint8_t ZipKeyIndex;                        // 172 index (1-3) built as ZIP key
  std::uint8_t DbaseList;                          // 173 the data file is a dBASE table
  std::int16_t DbaseHeaderLength;                  // 174 offset of the table's first record
  std::uint8_t DocumentDevice;                     // 176 slot of presort documentation, 0 = OutputDevice
  std::int32_t CounterValue;                       // 177 last value of the counter field
  std::array<std::uint8_t, 7> Reserved181;         // 181
};

#pragma pack(pop)

static_assert(sizeof(IndexSegment) == 4);
static_assert(sizeof(IndexDefinitionTable) == 36);
static_assert(sizeof(DirectoryHeader) == kDirectoryRecordSize);
static_assert(offsetof(DirectoryHeader, InstalledVersion) == 46);
static_assert(offsetof(DirectoryHeader, NextProgram) == 65);
static_assert(offsetof(DirectoryHeader, MouseStepX) == 80);
static_assert(offsetof(DirectoryHeader, LastHardDrive) == 110);
static_assert(offsetof(DirectoryHeader, MergeTargetList) == 127);
static_assert(offsetof(DirectoryHeader, PrinterSlotMap) == 131);
static_assert(offsetof(DirectoryHeader, NameSplitChar) == 144);
static_assert(offsetof(DirectoryHeader, RetraceWait) == 147);
static_assert(offsetof(DirectoryHeader, MaxTraySize) == 151);
static_assert(offsetof(DirectoryHeader, OriginZip3) == 162);
static_assert(offsetof(DirectoryHeader, Reserved165) == 165);
static_assert(sizeof(ListEntry) == kDirectoryRecordSize);
static_assert(offsetof(ListEntry, DataDrive) == 31);
static_assert(offsetof(ListEntry, ListName) == 33);
static_assert(offsetof(ListEntry, Author) == 54);
static_assert(offsetof(ListEntry, IndexDefinitions) == 87);
static_assert(offsetof(ListEntry, LayoutNumber) == 123);
static_assert(offsetof(ListEntry, FunctionCode) == 133);
static_assert(offsetof(ListEntry, RecordCount) == 135);
static_assert(offsetof(ListEntry, TitleDefinition) == 157);
static_assert(offsetof(ListEntry, HiddenCount) == 163);
static_assert(offsetof(ListEntry, DbaseHeaderLength) == 174);
static_assert(offsetof(ListEntry, CounterValue) == 177);

using DirectoryRecordBytes = std::array<std::uint8_t, kDirectoryRecordSize>;

// Record <-> bytes. Decoding clamps every length byte to its field.
void DecodeDirectoryHeader(ConstBytes bytes, DirectoryHeader& header);
void EncodeDirectoryHeader(const DirectoryHeader& header, Bytes bytes);
void DecodeListEntry(ConstBytes bytes, ListEntry& entry);
void EncodeListEntry(const ListEntry& entry, Bytes bytes);

// --- in-memory state (one copy per program) ---------------------------------
inline DirectoryHeader DirHeader{};
inline ListEntry CurrentEntry{};
inline int CurrentListNumber = 0;     // list number of CurrentEntry
// File names of the current list: "C:ACUSTOMS", ".DAT" or ".DBF", and the
// base path of all its other files (.ID1-.ID3, .INF, .SRT, presort files).
inline std::string ListDataFileName;
inline std::string ListDataExtension;
inline std::string ListBasePath;
// Drive new lists are put on.
inline char DefaultDataDrive = 'C';
// The mouse steps themselves are the key unit's MouseStepX and MouseStepY
// (keys.h): taken from the header when it is read (0 there gives 8 and 16
// at start-up), stored back when it is written.
inline constexpr int kDefaultMouseStepX = 8;
inline constexpr int kDefaultMouseStepY = 16;
// Whether the list information screen is loaded (the panel's own unit loads it).
inline bool InfoScreenLoaded = false;

// --- names ----------------------------------------------------------------
// "^" for a stored blank or 0, else the stored character.
[[nodiscard]] char EffectiveNameSplitChar(char stored);
// Drive + ":" + (Author for a dBASE list) + GroupChar + ListName, every
// character of code 32 or less removed, at most 64 characters.
[[nodiscard]] std::string BuildDataFileName(const ListEntry& entry);
// ".DBF" for a dBASE list, ".DAT" otherwise.
[[nodiscard]] std::string_view DataFileExtension(const ListEntry& entry);
// The data file name, or with a network prefix that prefix in place of its
// first two characters (drive and colon).
[[nodiscard]] std::string BuildBasePath(std::string_view data_file_name, std::string_view network_prefix);
// Last letter of the configured drive list, else the header's last hard drive.
[[nodiscard]] char ChooseDefaultDataDrive(std::string_view data_drives, char last_hard_drive);

// --- the file ---------------------------------------------------------------
// Opens QV-DIR.3 in the current directory unless it is open. When it cannot
// be opened, message 56 names it and the program ends with exit code 0 and
// no successor.
void OpenListDirectory();
void CloseListDirectory();
[[nodiscard]] bool ListDirectoryIsOpen();
// Read and write errors, a file too short for the record asked for: the
// program ends through the run-time error path with a text naming the file,
// the record and the offset.
//
// Reads record 0 into DirHeader, then: NameSplitChar blank or 0 becomes "^"
// (and the string unit's name-split character follows it), RetraceWait becomes the video unit's
// switch, the default data drive is set, and a MouseStepX other than 0 makes
// the header's steps the current ones.
void ReadDirectoryHeader();
// Stores the current mouse steps into the header and writes record 0.
void WriteDirectoryHeader();
// n > 0: reads record n into CurrentEntry and builds the list's file names.
// n <= 0: CurrentEntry is cleared and described as "Unassigned" (lists exist)
// or "NO LISTS DEFINED"; the file names stay as they were.
void ReadListEntry(int n);
// Writes CurrentEntry to record n (nothing for n <= 0).
void WriteListEntry(int n);
// Start-up of every program that works on lists: header, colour mode, mouse
// and the active list's entry.
void InitListDirectory();

// The checks behind the routines above, as a status for callers that want
// to handle a damaged directory themselves. The text is empty on success.
struct DirectoryStatus {
  int code = 0;          // DOS error code, or kDosReadFault for a short file
  std::string text;      // "QV-DIR.3: record 2 at offset 376: file ends at 400"
  [[nodiscard]] bool ok() const { return code == 0; }
};
[[nodiscard]] DirectoryStatus ReadDirectoryRecord(int n, DirectoryRecordBytes& bytes);
[[nodiscard]] DirectoryStatus WriteDirectoryRecord(int n, const DirectoryRecordBytes& bytes);
