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
#include "platform/dos.h"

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

// One segment of an index key.
struct IndexSegment {
  std::int16_t FieldNumber;    // position of the field in the layout, from 1; 0 = no segment
  std::uint8_t SegmentLength;  // characters taken from the field
  std::uint8_t SegmentKind;    // 0 field text, 255 street address key, other: Soundex code
};

inline constexpr int kIndexSlots = 3;
inline constexpr int kSegmentsPerIndex = 3;
// Index k of a list is slot k (from 1), kept in the file with the digit k.
using IndexDefinitionTable = std::array<std::array<IndexSegment, kSegmentsPerIndex>, kIndexSlots>;

// The records as the programs hold them (natural alignment, so any field
// may be passed by reference). The pictures below, with the same field
// names, give each field's place in the file.

// Record 0 of QV-DIR.3.
struct DirectoryHeader {
  std::int16_t ListCount;                  // list entries, records 1..ListCount
  std::int16_t ActiveList;                 // current list number, 0 = none
  std::array<std::uint8_t, 42> Reserved4;
  StringField<5> InstalledVersion;         // written by the installer
  StringField<10> ManagerPassword;         // empty = none
  std::uint8_t AutoShift;                  // record editor autoshift mode
  std::uint8_t InsertMode;                 // line editors start in insert mode
  StringField<14> NextProgram;             // program to continue with, or a caller tag
  std::uint8_t MouseStepX;                 // mouse counts per horizontal step, 0 = default
  std::uint8_t MouseStepY;                 // mouse counts per vertical step
  std::uint8_t Reserved82;
  std::uint8_t Reserved83;
  std::uint8_t ReportMode;                 // 1 = the job handed on is a report
  std::array<std::uint8_t, 20> Reserved85;
  std::uint8_t ChapterOutput;              // reports to disk as a DTP chapter
  std::uint8_t PostnetFirmware;            // printer has POSTNET firmware
  std::uint8_t Series3000Printer;          // printer of the 3000 series
  std::uint8_t Reserved108;
  char LastFloppyDrive;                    // highest removable drive letter
  char LastHardDrive;                      // highest fixed drive letter
  std::array<std::uint8_t, 3> Reserved111;
  std::uint8_t ScriptActive;               // 1 while a batch script runs
  std::uint8_t ScriptLine;                 // [MAIN] lines already executed
  std::array<std::uint8_t, 4> Reserved116;
  std::uint8_t MergeMode;                  // job for the merge program, 0 to 7
  std::array<std::uint8_t, 5> Reserved121;
  std::uint8_t MonochromeMode;             // start value of the monochrome colour mode
  std::int16_t MergeTargetList;            // list that receives a merge or sub-list
  std::uint8_t HistoryEnabled;             // list status files on
  std::uint8_t Reserved130;
  std::array<std::uint8_t, 8> PrinterSlotMap; // {model, port} of output slots 1 to 4
  std::array<std::uint8_t, 4> ComParameters; // serial set-up byte of slots 1 to 4
  std::uint8_t OutputDevice;               // default output slot 0 to 11
  char NameSplitChar;                      // name-reversal character, blank/0 = "^"
  std::uint8_t ComPort;                    // serial port 0 to 3
  std::uint8_t ComPortParameters;          // serial initialisation byte of that port
  std::uint8_t RetraceWait;                // wait for horizontal retrace
  std::array<std::uint8_t, 2> Reserved148;
  std::uint8_t BandType;                   // 0, 1, 2 = 48, 52, 96 character band
  PascalReal MaxTraySize;                  // 6-byte real, inches
  std::int16_t EmsHandles;                 // EMS handles allowed for user sorts
  char SortDrive;                          // drive of user sort work files
  char MatchSpaceChar;                     // replaces blanks in match codes, 0 = none
  std::uint8_t SectionLine;                // lines of this program's script section done
  std::int16_t OriginZip3;                 // 3-digit ZIP prefix of the origin office
  std::uint8_t ThirdClassScfSacks;         // SCF sacks also for Third Class
  std::array<std::uint8_t, 23> Reserved165;
};

// Records 1 to ListCount of QV-DIR.3.
struct ListEntry {
  StringField<30> Description;             // unique in the directory
  char DataDrive;                          // drive letter of the list's files
  char GroupChar;                          // first character of the file name
  StringField<7> ListName;                 // the other 7 characters
  StringField<10> ListPassword;            // upper case, empty = none
  // Day numbers run to 65535 (5 June 2079), so the two bytes are read
  // unsigned: every day since 1989 lies above 32767.
  std::uint16_t CreatedDay;                // day number, 0 = none
  StringField<30> Author;                  // author; dBASE list: the table's directory
  std::array<std::uint8_t, 2> Reserved85;
  IndexDefinitionTable IndexDefinitions;   // 3 indexes of 3 segments
  std::int16_t LayoutNumber;               // record in QV86.LAY, -1 = none yet
  std::array<std::uint8_t, 2> Reserved125;
  std::int16_t LabelDefinition;            // record in QV86.LAB, -1 none
  std::int16_t ReportDefinition;           // record in QV86.RPT, -1 none
  std::int16_t FormDefinition;             // record in QV86.FRM, -1 none
  std::int16_t FunctionCode;               // -1 none, 0 labels/report/form, 5-22 presort
  Int3Field RecordCount;                   // records not deleted
  Int3Field DeletedCount;                  // deleted records
  std::int16_t RecordLength;               // bytes per data record, header included
  std::int16_t TotalKeyLength;             // sum of the index key lengths
  std::int16_t IndexCount;                 // indexes defined
  std::uint8_t ListOpen;                   // set while a program changes the files
  std::uint8_t ZipOrderIndex;              // index (1-3) that starts with the ZIP
  std::array<std::uint8_t, 2> Reserved149; // copied into sub-lists
  std::uint8_t VerifyFlag;                 // "Vrfy" on the record entry screen
  std::uint8_t Reserved152;                // copied into sub-lists
  std::array<std::uint8_t, 4> Reserved153;
  std::int16_t TitleDefinition;            // record in QV86.TTL, -1 none
  std::array<std::uint8_t, 4> Reserved159;
  Int3Field HiddenCount;                   // hidden records
  std::uint8_t Reserved166;
  std::int16_t SelectionSet;               // record in QV86.SEL last chosen
  std::uint8_t TransferFormat;             // record in QV86.TRN last used
  std::uint8_t HistoryOff;                 // 1 = no status file for this list
  std::uint8_t CityFlag;                   // "City" on the record entry screen
  std::uint8_t ZipKeyIndex;                // index (1-3) built as ZIP key
  std::uint8_t DbaseList;                  // the data file is a dBASE table
  std::int16_t DbaseHeaderLength;          // offset of the table's first record
  std::uint8_t DocumentDevice;             // slot of presort documentation, 0 = OutputDevice
  std::int32_t CounterValue;               // last value of the counter field
  std::array<std::uint8_t, 7> Reserved181;
};

// The pictures: every field's bytes at its offset in the 188-byte record.
#pragma pack(push, 1)

struct IndexSegmentPicture {
  std::uint8_t FieldNumber[2];  // 0 int16
  std::uint8_t SegmentLength;   // 2
  std::uint8_t SegmentKind;     // 3
};

// Record 0.
struct DirectoryHeaderPicture {
  std::uint8_t ListCount[2];                    //   0 int16 list entries, records 1..ListCount
  std::uint8_t ActiveList[2];                   //   2 int16 current list number, 0 = none
  std::uint8_t Reserved4[42];                   //   4 reserved
  std::uint8_t InstalledVersion[6];             //  46 string[5] written by the installer
  std::uint8_t ManagerPassword[11];             //  52 string[10] manager password, empty = none
  std::uint8_t AutoShift;                       //  63 byte record editor autoshift mode
  std::uint8_t InsertMode;                      //  64 byte line editors start in insert mode
  std::uint8_t NextProgram[15];                 //  65 string[14] program to continue with, or a caller tag
  std::uint8_t MouseStepX;                      //  80 byte mouse counts per horizontal step, 0 = default
  std::uint8_t MouseStepY;                      //  81 byte mouse counts per vertical step
  std::uint8_t Reserved82;                      //  82 reserved
  std::uint8_t Reserved83;                      //  83 reserved
  std::uint8_t ReportMode;                      //  84 byte 1 = the job handed on is a report
  std::uint8_t Reserved85[20];                  //  85 reserved
  std::uint8_t ChapterOutput;                   // 105 byte reports to disk as a DTP chapter
  std::uint8_t PostnetFirmware;                 // 106 byte printer has POSTNET firmware
  std::uint8_t Series3000Printer;               // 107 byte printer of the 3000 series
  std::uint8_t Reserved108;                     // 108 reserved
  std::uint8_t LastFloppyDrive;                 // 109 char highest removable drive letter
  std::uint8_t LastHardDrive;                   // 110 char highest fixed drive letter
  std::uint8_t Reserved111[3];                  // 111 reserved
  std::uint8_t ScriptActive;                    // 114 byte 1 while a batch script runs
  std::uint8_t ScriptLine;                      // 115 byte [MAIN] lines already executed
  std::uint8_t Reserved116[4];                  // 116 reserved
  std::uint8_t MergeMode;                       // 120 byte job for the merge program, 0 to 7
  std::uint8_t Reserved121[5];                  // 121 reserved
  std::uint8_t MonochromeMode;                  // 126 byte start value of the monochrome colour mode
  std::uint8_t MergeTargetList[2];              // 127 int16 list that receives a merge or sub-list
  std::uint8_t HistoryEnabled;                  // 129 byte list status files on
  std::uint8_t Reserved130;                     // 130 reserved
  std::uint8_t PrinterSlotMap[8];               // 131 bytes {model, port} of output slots 1 to 4
  std::uint8_t ComParameters[4];                // 139 bytes serial set-up byte of slots 1 to 4
  std::uint8_t OutputDevice;                    // 143 byte default output slot 0 to 11
  std::uint8_t NameSplitChar;                   // 144 char name-reversal character, blank/0 = "^"
  std::uint8_t ComPort;                         // 145 byte serial port 0 to 3
  std::uint8_t ComPortParameters;               // 146 byte serial initialisation byte of that port
  std::uint8_t RetraceWait;                     // 147 byte wait for horizontal retrace
  std::uint8_t Reserved148[2];                  // 148 reserved
  std::uint8_t BandType;                        // 150 byte 0, 1, 2 = 48, 52, 96 character band
  std::uint8_t MaxTraySize[6];                  // 151 real, maximum tray size in inches
  std::uint8_t EmsHandles[2];                   // 157 int16 EMS handles allowed for user sorts
  std::uint8_t SortDrive;                       // 159 char drive of user sort work files
  std::uint8_t MatchSpaceChar;                  // 160 char replaces blanks in match codes, 0 = none
  std::uint8_t SectionLine;                     // 161 byte lines of this program's script section done
  std::uint8_t OriginZip3[2];                   // 162 int16 3-digit ZIP prefix of the origin office
  std::uint8_t ThirdClassScfSacks;              // 164 byte SCF sacks also for Third Class
  std::uint8_t Reserved165[23];                 // 165 reserved
};

// Records 1 to ListCount.
struct ListEntryPicture {
  std::uint8_t Description[31];                 //   0 string[30] unique in the directory
  std::uint8_t DataDrive;                       //  31 char drive letter of the list's files
  std::uint8_t GroupChar;                       //  32 char first character of the file name
  std::uint8_t ListName[8];                     //  33 string[7] the other 7 characters
  std::uint8_t ListPassword[11];                //  41 string[10] upper case, empty = none
  std::uint8_t CreatedDay[2];                   //  52 word, day number
  std::uint8_t Author[31];                      //  54 string[30] author; dBASE list: the table's directory
  std::uint8_t Reserved85[2];                   //  85 reserved
  std::uint8_t IndexDefinitions[36];            //  87 3 x 3 IndexSegment: index i, segment j at 87 + 12(i-1) + 4(j-1)
  std::uint8_t LayoutNumber[2];                 // 123 int16 record in QV86.LAY, -1 = none yet
  std::uint8_t Reserved125[2];                  // 125 reserved
  std::uint8_t LabelDefinition[2];              // 127 int16 record in QV86.LAB, -1 none
  std::uint8_t ReportDefinition[2];             // 129 int16 record in QV86.RPT, -1 none
  std::uint8_t FormDefinition[2];               // 131 int16 record in QV86.FRM, -1 none
  std::uint8_t FunctionCode[2];                 // 133 int16 -1 none, 0 labels/report/form, 5-22 presort
  std::uint8_t RecordCount[3];                  // 135 Int3 records not deleted
  std::uint8_t DeletedCount[3];                 // 138 Int3 deleted records
  std::uint8_t RecordLength[2];                 // 141 int16 bytes per data record, header included
  std::uint8_t TotalKeyLength[2];               // 143 int16 sum of the index key lengths
  std::uint8_t IndexCount[2];                   // 145 int16 indexes defined
  std::uint8_t ListOpen;                        // 147 byte set while a program changes the files
  std::uint8_t ZipOrderIndex;                   // 148 byte index (1-3) that starts with the ZIP
  std::uint8_t Reserved149[2];                  // 149 reserved copied into sub-lists
  std::uint8_t VerifyFlag;                      // 151 byte "Vrfy" on the record entry screen
  std::uint8_t Reserved152;                     // 152 reserved copied into sub-lists
  std::uint8_t Reserved153[4];                  // 153 reserved
  std::uint8_t TitleDefinition[2];              // 157 int16 record in QV86.TTL, -1 none
  std::uint8_t Reserved159[4];                  // 159 reserved
  std::uint8_t HiddenCount[3];                  // 163 Int3 hidden records
  std::uint8_t Reserved166;                     // 166 reserved
  std::uint8_t SelectionSet[2];                 // 167 int16 record in QV86.SEL last chosen
  std::uint8_t TransferFormat;                  // 169 byte record in QV86.TRN last used
  std::uint8_t HistoryOff;                      // 170 byte 1 = no status file for this list
  std::uint8_t CityFlag;                        // 171 byte "City" on the record entry screen
  std::uint8_t ZipKeyIndex;                     // 172 byte index (1-3) built as ZIP key
  std::uint8_t DbaseList;                       // 173 byte the data file is a dBASE table
  std::uint8_t DbaseHeaderLength[2];            // 174 int16 offset of the table's first record
  std::uint8_t DocumentDevice;                  // 176 byte slot of presort documentation, 0 = OutputDevice
  std::uint8_t CounterValue[4];                 // 177 int32 last value of the counter field
  std::uint8_t Reserved181[7];                  // 181 reserved
};

#pragma pack(pop)

static_assert(sizeof(IndexSegmentPicture) == 4);
static_assert(sizeof(ListEntryPicture::IndexDefinitions) == kIndexSlots * kSegmentsPerIndex * sizeof(IndexSegmentPicture));
static_assert(sizeof(DirectoryHeaderPicture) == kDirectoryRecordSize);
static_assert(offsetof(DirectoryHeaderPicture, InstalledVersion) == 46);
static_assert(offsetof(DirectoryHeaderPicture, NextProgram) == 65);
static_assert(offsetof(DirectoryHeaderPicture, MouseStepX) == 80);
static_assert(offsetof(DirectoryHeaderPicture, LastHardDrive) == 110);
static_assert(offsetof(DirectoryHeaderPicture, MergeTargetList) == 127);
static_assert(offsetof(DirectoryHeaderPicture, PrinterSlotMap) == 131);
static_assert(offsetof(DirectoryHeaderPicture, NameSplitChar) == 144);
static_assert(offsetof(DirectoryHeaderPicture, RetraceWait) == 147);
static_assert(offsetof(DirectoryHeaderPicture, MaxTraySize) == 151);
static_assert(offsetof(DirectoryHeaderPicture, OriginZip3) == 162);
static_assert(offsetof(DirectoryHeaderPicture, Reserved165) == 165);
static_assert(sizeof(ListEntryPicture) == kDirectoryRecordSize);
static_assert(offsetof(ListEntryPicture, DataDrive) == 31);
static_assert(offsetof(ListEntryPicture, ListName) == 33);
static_assert(offsetof(ListEntryPicture, Author) == 54);
static_assert(offsetof(ListEntryPicture, IndexDefinitions) == 87);
static_assert(offsetof(ListEntryPicture, LayoutNumber) == 123);
static_assert(offsetof(ListEntryPicture, FunctionCode) == 133);
static_assert(offsetof(ListEntryPicture, RecordCount) == 135);
static_assert(offsetof(ListEntryPicture, TitleDefinition) == 157);
static_assert(offsetof(ListEntryPicture, HiddenCount) == 163);
static_assert(offsetof(ListEntryPicture, DbaseHeaderLength) == 174);
static_assert(offsetof(ListEntryPicture, CounterValue) == 177);

using DirectoryRecordBytes = std::array<std::uint8_t, kDirectoryRecordSize>;

// Record <-> bytes. Decoding clamps every length byte to its field.
void DecodeDirectoryHeader(ConstBytes bytes, DirectoryHeader& header);
void EncodeDirectoryHeader(const DirectoryHeader& header, Bytes bytes);
void DecodeListEntry(ConstBytes bytes, ListEntry& entry);
void EncodeListEntry(const ListEntry& entry, Bytes bytes);

// The mouse steps themselves are the key unit's Keyboard.MouseStepX and
// Keyboard.MouseStepY (keys.h): taken from the header when it is read (0
// there gives 8 and 16 at start-up), stored back when it is written.
inline constexpr int kDefaultMouseStepX = 8;
inline constexpr int kDefaultMouseStepY = 16;

// The unit's state between calls.
struct ListDirectoryState {
  // --- in-memory state (one copy per program) ---------------------------------
  DirectoryHeader DirHeader{};
  ListEntry CurrentEntry{};
  int CurrentListNumber = 0;  // list number of CurrentEntry
  // File names of the current list: "C:ACUSTOMS", ".DAT" or ".DBF", and the
  // base path of all its other files (.ID1-.ID3, .INF, .SRT, presort files).
  std::string ListDataFileName;
  std::string ListDataExtension;
  std::string ListBasePath;
  // Drive new lists are put on.
  char DefaultDataDrive = 'C';
  // Whether the list information screen is loaded (the panel's own unit loads it).
  bool InfoScreenLoaded = false;
  // QV-DIR.3 while open.
  DosFile DirectoryFile;
};
inline ListDirectoryState ListDirectory;
// The state above back to its start-up values, QV-DIR.3 closed (tests).
void ResetListDirectory();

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
// The header record as WriteDirectoryHeader writes it (the mouse steps in
// their bounds), for a rewrite of the whole file.
[[nodiscard]] DirectoryRecordBytes DirectoryHeaderRecord();
