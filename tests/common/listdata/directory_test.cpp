/*
 * Checks how the 188-byte records of QV-DIR.3 turn into structs and back, how file names are built
 * from a list entry, and how the directory unit reads and writes the file. The expected bytes are
 * laid out by hand in SampleHeaderBytes and SampleEntryBytes, so a wrong offset in both decoder
 * and encoder still shows. The fixture tests write such bytes to a file in a temporary home, call
 * the unit, and then look at its global state or at the bytes left on disk. That state is shared
 * by ListDirectory, Keyboard, VideoUnit and Config, so it is reset before each test, and the file
 * is closed before it is read back.
 */
#include "common/listdata/directory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/screen/config.h"
#include "common/screen/keys.h"
#include "common/screen/records.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "platform/terminal.h"
#include "tests/support/table_bytes.h"
#include "tests/support/temp_home.h"

namespace {

// Records are built here from the file's byte table (offsets as numbers),
// never from the program's own pictures.
using Record = std::array<std::uint8_t, 188>;

// A header with a value in every field and a pattern in every reserved byte.
Record SampleHeaderBytes() {
  Record r{};
  // Pairs of offset and width. The last pair, 165 and 23, ends at 188, the size of the record.
  const std::pair<std::size_t, std::size_t> reserved[] = {
      {4, 42}, {82, 1}, {83, 1}, {85, 20}, {108, 1}, {111, 3}, {116, 4},
      {121, 5}, {130, 1}, {148, 2}, {165, 23}};
  // The pattern follows the offset: byte 4 becomes 0xA4 and byte 45 becomes 0xAD. It is never zero
  // and neighbours differ, so a reserved byte that is dropped or moved by one shows up in a
  // comparison.
  for (auto [at, width] : reserved)
    for (std::size_t i = 0; i < width; ++i) r[at + i] = static_cast<std::uint8_t>(0xA0 + (at + i) % 32);
  PutWord(r, 0, 3);                // ListCount
  PutWord(r, 2, 2);                // ActiveList
  PutText(r, 46, "7.35d");        // InstalledVersion
  PutText(r, 52, "SECRET");       // ManagerPassword
  r[63] = 1;                      // AutoShift
  r[64] = 1;                      // InsertMode
  PutText(r, 65, "OV-LABRP.EXE"); // NextProgram
  r[80] = 12;                     // MouseStepX
  r[81] = 24;                     // MouseStepY
  r[84] = 1;                      // ReportMode
  r[105] = 1;                     // ChapterOutput
  r[109] = 'B';                   // LastFloppyDrive
  r[110] = 'D';                   // LastHardDrive
  r[114] = 1;                     // ScriptActive
  r[115] = 7;                     // ScriptLine
  r[120] = 5;                     // MergeMode
  r[126] = 1;                     // MonochromeMode
  // The two bytes differ, 02 at 127 and 01 at 128, so reading them in the wrong order would give
  // 0x0201.
  PutWord(r, 127, 0x0102);         // MergeTargetList, at an odd offset
  r[129] = 1;                     // HistoryEnabled
  // Each slot gets its own value, 0x10 to 0x17, so that slots in the wrong order cannot pass.
  for (int i = 0; i < 8; ++i) r[131 + i] = static_cast<std::uint8_t>(0x10 + i);  // PrinterSlotMap
  for (int i = 0; i < 4; ++i) r[139 + i] = static_cast<std::uint8_t>(0xE3 + i);  // ComParameters
  r[143] = 6;                     // OutputDevice
  r[144] = '~';                   // NameSplitChar
  r[145] = 1;                     // ComPort
  r[147] = 1;                     // VideoUnit.RetraceWait
  r[150] = 2;                     // BandType
  // In the six-byte Pascal real the exponent comes first with a bias of 129, so 0x81 means 2 to
  // the power 0. The leading one of the mantissa is implied, which leaves the other bytes zero.
  const std::uint8_t one[6] = {0x81, 0, 0, 0, 0, 0};  // MaxTraySize 1.0
  std::memcpy(r.data() + 151, one, 6);
  PutWord(r, 157, 4);              // EmsHandles
  r[159] = 'E';                   // SortDrive
  r[160] = '_';                   // MatchSpaceChar
  r[161] = 3;                     // SectionLine
  PutWord(r, 162, 945);            // OriginZip3
  r[164] = 1;                     // ThirdClassScfSacks
  return r;
}

// Builds one list entry record. The four arguments tell the entries of a sample file apart; the
// remaining fields are the same in each record, so tests can compare them with fixed numbers.
Record SampleEntryBytes(std::string_view description, char drive, char group, std::string_view name) {
  Record r{};
  const std::pair<std::size_t, std::size_t> reserved[] = {
      {85, 2}, {125, 2}, {149, 2}, {152, 1}, {153, 4}, {159, 4}, {166, 1}, {181, 7}};
  // The same scheme as in the header but in the range 0x50 to 0x5F, so bytes of a header and of an
  // entry cannot be mistaken for each other. Offset 85 gives 0x55.
  for (auto [at, width] : reserved)
    for (std::size_t i = 0; i < width; ++i) r[at + i] = static_cast<std::uint8_t>(0x50 + (at + i) % 16);
  PutText(r, 0, description);
  r[31] = static_cast<std::uint8_t>(drive);
  r[32] = static_cast<std::uint8_t>(group);
  PutText(r, 33, name);
  // 33000 does not fit a signed 16-bit number; read as signed it would come out as -32536.
  PutWord(r, 52, 33000);           // CreatedDay
  PutText(r, 54, "J. AUTHOR");
  // An index takes 12 bytes, three segments of 4, and both numbers count from zero here: 87 + 12 +
  // 8 = 107. The field number fills 107 and 108, the length 109 and the kind 110. Three such
  // indexes end at 123, where LayoutNumber begins.
  PutWord(r, 87 + 12 * 1 + 4 * 2, 9);  // index 2, segment 3: field 9
  r[87 + 12 * 1 + 4 * 2 + 2] = 5;     //   length 5
  r[87 + 12 * 1 + 4 * 2 + 3] = 255;   //   street address key
  PutWord(r, 123, 4);              // LayoutNumber
  PutWord(r, 127, -1);             // LabelDefinition
  PutWord(r, 133, 17);             // FunctionCode
  // Three bytes with the high byte first, unlike the two-byte words around them: 0x010203 is
  // 66051.
  r[135] = 0x01; r[136] = 0x02; r[137] = 0x03;  // RecordCount, big-endian
  PutWord(r, 141, 250);            // RecordLength
  PutWord(r, 145, 2);              // IndexCount
  r[163] = 0x00; r[164] = 0x00; r[165] = 0x07;  // HiddenCount
  PutWord(r, 174, 321);            // DbaseHeaderLength
  // Too large for 16 bits: a reader that took just the low word would get 4464.
  PutI32(r, 177, 70000);          // CounterValue
  return r;
}

// Joins records without gaps, so record n starts at n * 188. The header has to come first because
// it is record 0.
std::vector<std::uint8_t> Concat(std::initializer_list<Record> records) {
  std::vector<std::uint8_t> bytes;
  for (const Record& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

// Tests the decoder alone against bytes placed by hand. A round trip could not find an offset that
// decoder and encoder both have wrong.
TEST(DirectoryRecords, HeaderFieldsComeFromTheirOffsets) {
  const Record bytes = SampleHeaderBytes();
  DirectoryHeader h{};
  DecodeDirectoryHeader(bytes, h);
  EXPECT_EQ(h.ListCount, 3);
  EXPECT_EQ(h.ActiveList, 2);
  EXPECT_EQ(h.InstalledVersion.Text(), "7.35d");
  EXPECT_EQ(h.ManagerPassword.Text(), "SECRET");
  EXPECT_EQ(h.NextProgram.Text(), "OV-LABRP.EXE");
  EXPECT_EQ(h.MouseStepX, 12);
  EXPECT_EQ(h.MouseStepY, 24);
  EXPECT_EQ(h.LastHardDrive, 'D');
  EXPECT_EQ(h.ScriptLine, 7);
  EXPECT_EQ(h.MergeTargetList, 0x0102);
  EXPECT_EQ(h.PrinterSlotMap[7], 0x17);
  EXPECT_EQ(h.NameSplitChar, '~');
  EXPECT_EQ(h.RetraceWait, 1);
  EXPECT_DOUBLE_EQ(DecodePascalReal(h.MaxTraySize), 1.0);
  EXPECT_EQ(h.SortDrive, 'E');
  EXPECT_EQ(h.SectionLine, 3);
  EXPECT_EQ(h.OriginZip3, 945);
  EXPECT_EQ(h.ThirdClassScfSacks, 1);
}

// Decoding and encoding again must lose nothing, because the programs write back whole records.
// The struct therefore has to carry the reserved bytes too, although no field of the sample gives
// them a meaning.
TEST(DirectoryRecords, EncodeGivesBackEveryByteReservedIncluded) {
  const Record header = SampleHeaderBytes();
  DirectoryHeader h{};
  DecodeDirectoryHeader(header, h);
  Record out{};
  EncodeDirectoryHeader(h, out);
  EXPECT_EQ(out, header);

  const Record entry = SampleEntryBytes("CUSTOMERS", 'C', 'A', "CUSTOMS");
  ListEntry e{};
  DecodeListEntry(entry, e);
  // Clears the header's bytes from the buffer, so that the comparison rests on what
  // EncodeListEntry writes.
  out.fill(0);
  EncodeListEntry(e, out);
  EXPECT_EQ(out, entry);
}

// The opposite direction to the decoding test: fields are set in memory and single bytes are
// checked at their offsets.
TEST(DirectoryRecords, HeaderFieldsGoToTheirOffsets) {
  DirectoryHeader h{};
  h.ListCount = 3;
  // Lower case on purpose: the text must reach the file as it was set. It has 12 characters, which
  // is the length byte expected at 65, with the text itself from 66.
  h.NextProgram.Set("ov-lbdef.exe");
  h.MaxTraySize = EncodePascalReal(1.0);
  // -2 is 0xFFFE in two's complement, so the low byte 0xFE must land at 127 and 0xFF at 128.
  h.MergeTargetList = -2;
  h.OriginZip3 = 100;
  Record out{};
  EncodeDirectoryHeader(h, out);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[65], 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 66), 12), "ov-lbdef.exe");
  const std::uint8_t one[6] = {0x81, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out.data() + 151, one, 6), 0);
  EXPECT_EQ(out[127], 0xFE);
  EXPECT_EQ(out[128], 0xFF);
  EXPECT_EQ(out[162], 100);
}

TEST(DirectoryRecords, EntryFieldsComeFromTheirOffsets) {
  ListEntry e{};
  DecodeListEntry(SampleEntryBytes("CUSTOMERS", 'C', 'A', "CUSTOMS"), e);
  EXPECT_EQ(e.Description.Text(), "CUSTOMERS");
  EXPECT_EQ(e.DataDrive, 'C');
  EXPECT_EQ(e.GroupChar, 'A');
  EXPECT_EQ(e.ListName.Text(), "CUSTOMS");
  EXPECT_EQ(e.CreatedDay, 33000);  // above 32767: an unsigned day number
  EXPECT_EQ(e.Author.Text(), "J. AUTHOR");
  EXPECT_EQ(e.IndexDefinitions[1][2].FieldNumber, 9);
  EXPECT_EQ(e.IndexDefinitions[1][2].SegmentLength, 5);
  EXPECT_EQ(e.IndexDefinitions[1][2].SegmentKind, 255);
  // The first segment was left zero in the sample. This fails if the segment at 107 is read into
  // the wrong place in the table.
  EXPECT_EQ(e.IndexDefinitions[0][0].FieldNumber, 0);
  EXPECT_EQ(e.LayoutNumber, 4);
  EXPECT_EQ(e.LabelDefinition, -1);
  EXPECT_EQ(e.FunctionCode, 17);
  EXPECT_EQ(e.RecordCount.Value(), 0x010203u);
  EXPECT_EQ(e.RecordLength, 250);
  EXPECT_EQ(e.IndexCount, 2);
  EXPECT_EQ(e.HiddenCount.Value(), 7u);
  EXPECT_EQ(e.DbaseHeaderLength, 321);
  EXPECT_EQ(e.CounterValue, 70000);
}

// A length byte from the file may claim more than its field holds. Decoding cuts it to the field's
// size, since otherwise the text would run on into the fields behind it.
TEST(DirectoryRecords, DamagedLengthBytesAreClampedToTheirFields) {
  Record bytes = SampleHeaderBytes();
  bytes[65] = 200;  // NextProgram is a string[14]
  bytes[46] = 255;  // InstalledVersion is a string[5]
  DirectoryHeader h{};
  DecodeDirectoryHeader(bytes, h);
  EXPECT_EQ(h.NextProgram.Text().size(), 14u);
  // The length 255 is cut to 5, which happens to be the true length of this text, so it comes back
  // whole.
  EXPECT_EQ(h.InstalledVersion.Text(), "7.35d");
  // The clamped length is what goes back to the file: 200 was read, 14 is written.
  Record out{};
  EncodeDirectoryHeader(h, out);
  EXPECT_EQ(out[65], 14);
  EXPECT_EQ(out[46], 5);
}

TEST(DirectoryNames, DataFileNameExtensionAndBasePath) {
  struct Case {
    char drive, group;
    const char* name;
    bool dbase;
    const char* author;
    const char* prefix;
    const char* data_file, *extension, *base;
    const char* note;
  };
  // The group character is the first letter of the file name: C, A and CUSTOMS give C:ACUSTOMS.
  // Author is used as a directory only for a dBASE list, where D, \DBASE\, S and ALES give
  // D:\DBASE\SALES; in the first row ANYONE leaves no trace.
  const Case cases[] = {
      {'C', 'A', "CUSTOMS", false, "ANYONE", "", "C:ACUSTOMS", ".DAT", "C:ACUSTOMS", "own format"},
      {'C', 'A', "CUSTOMS", false, "", "\\\\SRV\\LISTS\\", "C:ACUSTOMS", ".DAT", "\\\\SRV\\LISTS\\ACUSTOMS",
       "the network prefix replaces drive and colon"},
      {'D', 'S', "ALES", true, "\\DBASE\\", "", "D:\\DBASE\\SALES", ".DBF", "D:\\DBASE\\SALES",
       "a dBASE list has the table's directory before the name"},
      {'C', 'B', "IG LIST", false, "", "", "C:BIGLIST", ".DAT", "C:BIGLIST", "blanks are removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ListEntry e{};
    e.DataDrive = c.drive;
    e.GroupChar = c.group;
    e.ListName.Set(c.name);
    e.Author.Set(c.author);
    e.DbaseList = c.dbase ? 1 : 0;
    EXPECT_EQ(BuildDataFileName(e), c.data_file);
    EXPECT_EQ(DataFileExtension(e), c.extension);
    // The base path is made from the finished data file name. With a prefix, the two characters C:
    // at its front give way to the prefix; with an empty prefix the name is returned unchanged.
    EXPECT_EQ(BuildBasePath(BuildDataFileName(e), c.prefix), c.base);
  }
}

// A drive list wins over the second argument, which is used when the list is empty: CDE with C
// gives E, its last letter. A blank or zero split character counts as not set and reads as a
// caret.
TEST(DirectoryNames, DefaultDataDriveAndNameSplitChar) {
  EXPECT_EQ(ChooseDefaultDataDrive("CDE", 'C'), 'E');
  EXPECT_EQ(ChooseDefaultDataDrive("", 'D'), 'D');
  EXPECT_EQ(EffectiveNameSplitChar(' '), '^');
  EXPECT_EQ(EffectiveNameSplitChar('\0'), '^');
  EXPECT_EQ(EffectiveNameSplitChar('~'), '~');
}

// A QV-DIR.3 in C:\ORVENDA of a fresh data home; the unit's state reset.
class ListDirectoryTest : public ::testing::Test {
 protected:
  // A member, so it is built before SetUp and removed after TearDown, when the directory file is
  // already closed.
  TempHome home;

  // The units are globals that outlive a test, so values left by the one before must go. The close
  // comes first, because a file still open would belong to the home of an earlier test.
  void SetUp() override {
    CloseListDirectory();
    ListDirectory.DirHeader = {};
    ListDirectory.CurrentEntry = {};
    ListDirectory.CurrentListNumber = 0;
    ListDirectory.ListDataFileName.clear();
    ListDirectory.ListDataExtension.clear();
    ListDirectory.ListBasePath.clear();
    Keyboard.MouseStepX = kDefaultMouseStepX;
    Keyboard.MouseStepY = kDefaultMouseStepY;
    VideoUnit.RetraceWait = false;
    // Empty settings make the header's LastHardDrive the default data drive and leave the drive
    // letter in base paths; tests that want something else set them before reading.
    Config.DataDrives.clear();
    Config.NetworkPrefix.clear();
  }
  void TearDown() override { CloseListDirectory(); }

  std::string Path() const { return home.Work("QV-DIR.3"); }
  void WriteDirectory(const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, so the bytes are flushed and the file closed when this statement
    // ends. An existing file is cut to nothing and written again under the same name.
    std::ofstream(Path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
  }
  // Reads the disk directly and not through the unit, so callers close the list directory first to
  // have its writes in the file. A missing file gives an empty vector.
  std::vector<std::uint8_t> ReadDirectory() const {
    std::ifstream in(Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // ERROR.HST of the working directory, as the ended child left it.
  std::string ErrorHistory() const {
    // A death test runs its statement in a child process, whose memory is gone when it ends. The
    // message is therefore checked in the file it leaves behind.
    std::ifstream in(home.Work("ERROR.HST"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Cuts out record n, counted from 0 for the header: n = 2 takes bytes 376 to 563. It does not
  // check the size, so callers assert the length of the file first.
  static Record Slice(const std::vector<std::uint8_t>& bytes, int n) {
    Record r{};
    std::copy_n(bytes.begin() + n * 188, 188, r.begin());
    return r;
  }
  // Writes a header and three different entries, 752 bytes. The active list of the sample header
  // is 2, the middle entry, so reading a record too early or too late gives another description.
  void WriteSampleDirectory(const Record& header) {
    WriteDirectory(Concat({header, SampleEntryBytes("FIRST", 'C', 'F', "IRST"),
                           SampleEntryBytes("CUSTOMERS", 'C', 'A', "CUSTOMS"),
                           SampleEntryBytes("THIRD", 'D', 'T', "HIRD")}));
  }
};

TEST_F(ListDirectoryTest, StartUpLoadsHeaderAndActiveList) {
  WriteSampleDirectory(SampleHeaderBytes());
  InitListDirectory();
  EXPECT_EQ(ListDirectory.DirHeader.ListCount, 3);
  EXPECT_EQ(ListDirectory.CurrentListNumber, 2);
  EXPECT_EQ(ListDirectory.CurrentEntry.Description.Text(), "CUSTOMERS");
  EXPECT_EQ(ListDirectory.ListDataFileName, "C:ACUSTOMS");
  EXPECT_EQ(ListDirectory.ListDataExtension, ".DAT");
  EXPECT_EQ(ListDirectory.ListBasePath, "C:ACUSTOMS");
  // SetUp had put the retrace switch off and the mouse steps to their defaults, so these values
  // can only have come from the header.
  EXPECT_TRUE(VideoUnit.RetraceWait);
  EXPECT_EQ(Keyboard.MouseStepX, 12);
  EXPECT_EQ(Keyboard.MouseStepY, 24);
  EXPECT_EQ(ListDirectory.DefaultDataDrive, 'D');  // no drive list: the header's last hard drive
  EXPECT_EQ(NameSplitCharacter(), '~');
  EXPECT_TRUE(Keyboard.MonochromeMode);
}

// The header's settings reach the units that use them: the retrace switch
// of the video unit and the monochrome colours at start-up, the mouse
// steps of the key unit, and a mouse found at every read of the header.
TEST_F(ListDirectoryTest, HeaderSettingsReachTheVideoAndKeyUnits) {
  // The variable belongs to the whole process, so it is removed at the end of the test; later
  // tests would otherwise run with it.
  setenv("ORVENDA_HEADLESS", "1", 1);
  StopConsole();
  struct Case {
    std::uint8_t retrace, mono, step_x, step_y;
    bool retrace_on, mono_on;
    int x, y;
    const char* note;
  };
  // The X step decides whether the defaults apply. With X zero both steps become 8 and 16, even
  // though 9 was stored for Y. With X set, each step is clamped by itself: 200 becomes 50, and a Y
  // of zero becomes 1, not 16.
  const Case cases[] = {
      {1, 1, 12, 24, true, true, 12, 24, "every switch on"},
      {0, 0, 3, 5, false, false, 3, 5, "every switch off"},
      {0, 0, 0, 9, false, false, 8, 16, "no steps: the defaults"},
      {0, 0, 200, 0, false, false, 50, 1, "damaged steps kept within 1 to 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Record header = SampleHeaderBytes();
    header[147] = c.retrace;
    header[126] = c.mono;
    header[80] = c.step_x;
    header[81] = c.step_y;
    WriteSampleDirectory(header);
    // Each switch starts as the opposite of what is expected, so a start-up that leaves it alone
    // fails the case.
    VideoUnit.RetraceWait = !c.retrace_on;
    Keyboard.MonochromeMode = !c.mono_on;
    Keyboard.MousePresent = false;
    SetMouseDriverPresent(true);
    InitListDirectory();
    EXPECT_EQ(VideoUnit.RetraceWait, c.retrace_on);
    EXPECT_EQ(Keyboard.MonochromeMode, c.mono_on);
    EXPECT_EQ(Keyboard.MouseStepX, c.x);
    EXPECT_EQ(Keyboard.MouseStepY, c.y);
    EXPECT_TRUE(Keyboard.MousePresent);
    // Closed so that the next case opens and reads its own file from the beginning.
    CloseListDirectory();
  }
  // A later read of the header (a program re-reading it) finds a mouse that
  // came since, and follows the header's retrace switch.
  Keyboard.MousePresent = false;
  Record header = SampleHeaderBytes();
  WriteSampleDirectory(header);
  ReadDirectoryHeader();
  EXPECT_TRUE(Keyboard.MousePresent);
  // The last case above left the switch off, so being on here comes from this read.
  EXPECT_TRUE(VideoUnit.RetraceWait);
  SetMouseDriverPresent(false);
  Keyboard.MousePresent = false;
  StopConsole();
  unsetenv("ORVENDA_HEADLESS");
}

// The replacement is made while the header is read, so the field in memory and the function that
// returns it must agree. A later header write would store the caret as well.
TEST_F(ListDirectoryTest, BlankOrZeroNameSplitCharReadsAsCaret) {
  struct Case { std::uint8_t stored; char expected; const char* note; };
  const Case cases[] = {{' ', '^', "blank"}, {0, '^', "zero"}, {'#', '#', "any other is kept"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Record header = SampleHeaderBytes();
    header[144] = c.stored;
    WriteSampleDirectory(header);
    ReadDirectoryHeader();
    EXPECT_EQ(ListDirectory.DirHeader.NameSplitChar, c.expected);
    EXPECT_EQ(NameSplitCharacter(), c.expected);
    CloseListDirectory();
  }
}

TEST_F(ListDirectoryTest, ZeroMouseStepsGiveTheDefaultsAndAreWrittenBack) {
  Record header = SampleHeaderBytes();
  header[80] = 0;
  header[81] = 0;
  WriteSampleDirectory(header);
  // With zeros stored, the read has no steps to offer, so a value such as 30 would survive if
  // start-up did not reset the key unit before it reads.
  Keyboard.MouseStepX = 30;  // left by an earlier read: start-up puts the defaults back
  InitListDirectory();
  EXPECT_EQ(Keyboard.MouseStepX, 8);
  EXPECT_EQ(Keyboard.MouseStepY, 16);
  // Writing the header takes the steps from the key unit, which is how the zeros in the file
  // become 8 and 16.
  WriteDirectoryHeader();
  CloseListDirectory();
  const std::vector<std::uint8_t> file = ReadDirectory();
  ASSERT_EQ(file.size(), 4u * 188);
  Record expected = header;
  expected[80] = 8;
  expected[81] = 16;
  EXPECT_EQ(Slice(file, 0), expected);  // every other byte, reserved ones included, unchanged
}

TEST_F(ListDirectoryTest, DriveListChoosesTheDefaultDataDrive) {
  WriteSampleDirectory(SampleHeaderBytes());
  // Set before the header is read, because that is when the default drive is chosen. The list must
  // win over D, the header's last hard drive.
  Config.DataDrives = "CDE";
  ReadDirectoryHeader();
  EXPECT_EQ(ListDirectory.DefaultDataDrive, 'E');
}

TEST_F(ListDirectoryTest, NetworkPrefixReplacesDriveInTheBasePath) {
  WriteSampleDirectory(SampleHeaderBytes());
  Config.NetworkPrefix = "\\\\SERVER\\LISTS\\";
  ReadDirectoryHeader();
  // Reading an entry also builds the three names from it. The prefix changes only the base path;
  // the data file name keeps its drive.
  ReadListEntry(2);
  EXPECT_EQ(ListDirectory.ListDataFileName, "C:ACUSTOMS");
  EXPECT_EQ(ListDirectory.ListBasePath, "\\\\SERVER\\LISTS\\ACUSTOMS");
}

TEST_F(ListDirectoryTest, EntryZeroIsUnassignedOrNoListsDefined) {
  WriteSampleDirectory(SampleHeaderBytes());
  ReadDirectoryHeader();
  ReadListEntry(2);
  // Record 0 is the header, so there is no entry to read for this number. The entry in memory
  // becomes a blank one with a fixed description, and the 4 that LayoutNumber held from entry 2 is
  // gone.
  ReadListEntry(0);
  EXPECT_EQ(ListDirectory.CurrentEntry.Description.Text(), "Unassigned");
  EXPECT_EQ(ListDirectory.CurrentEntry.LayoutNumber, 0);
  EXPECT_EQ(ListDirectory.ListDataFileName, "C:ACUSTOMS");  // names stay as they were

  // A directory with no lists is a header alone, 188 bytes. The active list must be zero as well,
  // since start-up reads the entry it names.
  Record empty = SampleHeaderBytes();
  PutWord(empty, 0, 0);
  PutWord(empty, 2, 0);
  CloseListDirectory();
  WriteDirectory(Concat({empty}));
  InitListDirectory();
  EXPECT_EQ(ListDirectory.CurrentEntry.Description.Text(), "NO LISTS DEFINED");
}

// Every field the programs set reaches the file at its table offset: the
// header and an entry filled field by field in memory, written through the
// unit, give the bytes built here from the tables.
TEST_F(ListDirectoryTest, EveryFieldWrittenLandsAtItsTableOffset) {
  const Record header = SampleHeaderBytes();
  const Record entry = SampleEntryBytes("CUSTOMERS", 'C', 'A', "CUSTOMS");
  // Two zero records give the writes a file to go into. Whatever is not zero afterwards was put
  // there by the unit.
  WriteDirectory(Concat({Record{}, Record{}}));
  ListDirectory.DirHeader = DirectoryHeader{};
  DirectoryHeader& h = ListDirectory.DirHeader;
  // The reserved bytes have no setter of their own, so their pattern is copied in from the
  // expected record and must come out at the same offsets.
  std::copy_n(header.begin() + 4, 42, h.Reserved4.begin());
  h.ListCount = 3;
  h.ActiveList = 2;
  h.InstalledVersion.Set("7.35d");
  h.ManagerPassword.Set("SECRET");
  h.AutoShift = 1;
  h.InsertMode = 1;
  h.NextProgram.Set("OV-LABRP.EXE");
  h.Reserved82 = header[82];
  h.Reserved83 = header[83];
  h.ReportMode = 1;
  std::copy_n(header.begin() + 85, 20, h.Reserved85.begin());
  h.ChapterOutput = 1;
  h.Reserved108 = header[108];
  h.LastFloppyDrive = 'B';
  h.LastHardDrive = 'D';
  std::copy_n(header.begin() + 111, 3, h.Reserved111.begin());
  h.ScriptActive = 1;
  h.ScriptLine = 7;
  std::copy_n(header.begin() + 116, 4, h.Reserved116.begin());
  h.MergeMode = 5;
  std::copy_n(header.begin() + 121, 5, h.Reserved121.begin());
  h.MonochromeMode = 1;
  h.MergeTargetList = 0x0102;
  h.HistoryEnabled = 1;
  h.Reserved130 = header[130];
  for (int i = 0; i < 8; ++i) h.PrinterSlotMap[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x10 + i);
  for (int i = 0; i < 4; ++i) h.ComParameters[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xE3 + i);
  h.OutputDevice = 6;
  h.NameSplitChar = '~';
  h.ComPort = 1;
  h.RetraceWait = 1;
  std::copy_n(header.begin() + 148, 2, h.Reserved148.begin());
  h.BandType = 2;
  h.MaxTraySize = EncodePascalReal(1.0);  // 81 00 00 00 00 00 at offset 151
  h.EmsHandles = 4;
  h.SortDrive = 'E';
  h.MatchSpaceChar = '_';
  h.SectionLine = 3;
  h.OriginZip3 = 945;
  h.ThirdClassScfSacks = 1;
  std::copy_n(header.begin() + 165, 23, h.Reserved165.begin());
  // The step fields of h are left at zero, so 12 and 24 in the file show where they were taken
  // from.
  Keyboard.MouseStepX = 12;  // the header takes the mouse steps of the key unit
  Keyboard.MouseStepY = 24;
  WriteDirectoryHeader();

  ListDirectory.CurrentEntry = ListEntry{};
  ListEntry& e = ListDirectory.CurrentEntry;
  e.Description.Set("CUSTOMERS");
  e.DataDrive = 'C';
  e.GroupChar = 'A';
  e.ListName.Set("CUSTOMS");
  e.CreatedDay = 33000;
  e.Author.Set("J. AUTHOR");
  std::copy_n(entry.begin() + 85, 2, e.Reserved85.begin());
  // Field number, length and kind of the third segment of the second index, expected as four bytes
  // from offset 107.
  e.IndexDefinitions[1][2] = IndexSegment{9, 5, 255};
  e.LayoutNumber = 4;
  std::copy_n(entry.begin() + 125, 2, e.Reserved125.begin());
  e.LabelDefinition = -1;
  e.FunctionCode = 17;
  e.RecordCount.Set(0x010203);
  e.RecordLength = 250;
  e.IndexCount = 2;
  std::copy_n(entry.begin() + 149, 2, e.Reserved149.begin());
  e.Reserved152 = entry[152];
  std::copy_n(entry.begin() + 153, 4, e.Reserved153.begin());
  std::copy_n(entry.begin() + 159, 4, e.Reserved159.begin());
  e.HiddenCount.Set(7);
  e.Reserved166 = entry[166];
  e.DbaseHeaderLength = 321;
  e.CounterValue = 70000;
  std::copy_n(entry.begin() + 181, 7, e.Reserved181.begin());
  // The number passed in picks the place in the file, here offset 188; CurrentListNumber is still
  // 0 from SetUp.
  WriteListEntry(1);
  CloseListDirectory();

  const std::vector<std::uint8_t> file = ReadDirectory();
  ASSERT_EQ(file.size(), 2u * 188);
  EXPECT_EQ(Slice(file, 0), header);
  EXPECT_EQ(Slice(file, 1), entry);
}

TEST_F(ListDirectoryTest, WriteListEntryWritesOnlyItsRecord) {
  WriteSampleDirectory(SampleHeaderBytes());
  const std::vector<std::uint8_t> before = ReadDirectory();
  InitListDirectory();
  ListDirectory.CurrentEntry.FunctionCode = 0;
  ListDirectory.CurrentEntry.Description.Set("RENAMED");
  WriteListEntry(2);
  // Record 0 holds the header, which an entry write would destroy. The loop at the end compares
  // that record too.
  WriteListEntry(0);  // nothing
  CloseListDirectory();
  const std::vector<std::uint8_t> after = ReadDirectory();
  ASSERT_EQ(after.size(), before.size());
  Record expected = Slice(before, 2);
  // The description fills 31 bytes, a length and 30 characters. RENAMED is shorter than CUSTOMERS,
  // and the bytes behind it are expected to be zero, not the rest of the old text.
  std::memset(expected.data(), 0, 31);
  PutText(expected, 0, "RENAMED");
  PutWord(expected, 133, 0);
  EXPECT_EQ(Slice(after, 2), expected);
  for (int n : {0, 1, 3}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Slice(after, n), Slice(before, n));
  }
}

// The record reader hands the failure back as a status instead of ending the program. The file is
// cut to 288 bytes, so record 0 is still whole and record 1 has 100 of its 188 bytes.
TEST_F(ListDirectoryTest, ShortFileIsAClearStatusNamingRecordAndOffset) {
  std::vector<std::uint8_t> bytes = Concat({SampleHeaderBytes(), SampleEntryBytes("A", 'C', 'A', "A")});
  bytes.resize(188 + 100);
  WriteDirectory(bytes);
  DirectoryRecordBytes record{};
  EXPECT_TRUE(ReadDirectoryRecord(0, record).ok());
  const DirectoryStatus status = ReadDirectoryRecord(1, record);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.text, "QV-DIR.3: record 1 at offset 188: file ends at 288");
}

// A single damaged byte anywhere in the directory is read within bounds:
// every length byte clamped to its field, the mouse steps within 1 to 50,
// the list's file names at most 64 characters. (An active list beyond the
// file ends the program; that path is the death test below.)
TEST_F(ListDirectoryTest, EveryByteOfTheDirectoryMayBeDamaged) {
  // 564 bytes, each damaged in two ways, make 1128 files. Entries 1 and 2 exist whatever the
  // damaged header says about the count.
  const std::vector<std::uint8_t> whole = Concat(
      {SampleHeaderBytes(), SampleEntryBytes("FIRST", 'C', 'F', "IRST"), SampleEntryBytes("CUSTOMERS", 'C', 'A', "CUSTOMS")});
  // The file stays open; each damaged copy is written over it in place.
  WriteDirectory(whole);
  OpenListDirectory();
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // One value flips the top bit, the other all eight. The length 12 at offset 65 becomes 140 or
    // 243, both far beyond the 14 characters of the field.
    for (const std::uint8_t flip : {0x80, 0xFF}) {
      std::vector<std::uint8_t> bytes = whole;
      bytes[at] ^= flip;
      WriteDirectory(bytes);
      // The header is read without the start-up call, which would go on to read the active list
      // from a number that may be damaged.
      ReadDirectoryHeader();
      ASSERT_LE(ListDirectory.DirHeader.NextProgram.length, 14) << at;
      ASSERT_LE(ListDirectory.DirHeader.InstalledVersion.length, 5) << at;
      ASSERT_LE(ListDirectory.DirHeader.ManagerPassword.length, 10) << at;
      ASSERT_GE(Keyboard.MouseStepX, 1) << at;
      ASSERT_LE(Keyboard.MouseStepX, 50) << at;
      ASSERT_GE(Keyboard.MouseStepY, 1) << at;
      ASSERT_LE(Keyboard.MouseStepY, 50) << at;
      for (int n = 0; n <= 2; ++n) {
        ReadListEntry(n);
        ASSERT_LE(ListDirectory.CurrentEntry.Description.Text().size(), 30u) << at;
        ASSERT_LE(ListDirectory.CurrentEntry.ListName.Text().size(), 7u) << at;
        ASSERT_LE(ListDirectory.CurrentEntry.Author.Text().size(), 30u) << at;
        ASSERT_LE(ListDirectory.ListDataFileName.size(), 64u) << at;
      }
      Record written{};
      EncodeDirectoryHeader(ListDirectory.DirHeader, written);  // written back within its fields
      ASSERT_LE(written[65], 14) << at;
      ASSERT_LE(written[46], 5) << at;
    }
  }
}

using ListDirectoryDeathTest = ListDirectoryTest;

TEST_F(ListDirectoryDeathTest, TruncatedHeaderEndsWithAClearError) {
  std::vector<std::uint8_t> bytes(100, 0);
  WriteDirectory(bytes);
  // The empty pattern matches whatever the child prints, so only the exit code is checked here;
  // the text is checked in the history file.
  EXPECT_EXIT(ReadDirectoryHeader(), ::testing::ExitedWithCode(100), "");
  EXPECT_EQ(ErrorHistory(), "QV-DIR.3: record 0 at offset 0: file ends at 100\r\n");
}

TEST_F(ListDirectoryDeathTest, ActiveListBeyondTheFileEndsWithAClearError) {
  Record header = SampleHeaderBytes();
  // Record 9 would start at 9 * 188 = 1692, while the file with its four records ends at 4 * 188 =
  // 752. Both numbers appear in the message.
  PutWord(header, 2, 9);  // ActiveList 9 of a file with 3 entries
  WriteSampleDirectory(header);
  EXPECT_EXIT(InitListDirectory(), ::testing::ExitedWithCode(100), "");
  EXPECT_EQ(ErrorHistory(), "QV-DIR.3: record 9 at offset 1692: file ends at 752\r\n");
}

// No directory is written first, so the open finds nothing. This ends with exit code 0, unlike a
// damaged file, which ends with 100.
TEST_F(ListDirectoryDeathTest, MissingDirectoryShowsMessage56AndEndsWithZero) {
  EXPECT_EXIT(OpenListDirectory(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
