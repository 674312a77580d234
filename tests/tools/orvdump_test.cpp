// orvdump, run as an operator runs it, on files built here byte by byte
// from their record tables: each dump is compared with its golden text
// under tests/data/orvdump/ (ORVENDA_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/child_process.h"
#include "tests/support/table_bytes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRecord = 188;

void PutSegment(Bytes& b, std::size_t entry, int index, int segment, int field, int length, int kind) {
  const std::size_t at = entry + 87 + 12 * (index - 1) + 4 * (segment - 1);
  PutWord(b, at, field);
  b[at + 2] = static_cast<std::uint8_t>(length);
  b[at + 3] = static_cast<std::uint8_t>(kind);
}

// A directory of two lists, as an installation with a sample list and a
// dBASE table has it, with a password set on the header and the first list.
Bytes SmallDirectory() {
  Bytes b(3 * kRecord, 0);
  PutWord(b, 0, 2);                 // ListCount
  PutWord(b, 2, 1);                 // ActiveList
  PutText(b, 46, "7.35d");          // InstalledVersion
  PutText(b, 52, "\x01digest");     // ManagerPassword: shown only as set
  b[64] = 1;                        // InsertMode
  PutText(b, 65, "OV-LABRP.EXE");   // NextProgram
  b[80] = 8;                        // MouseStepX
  b[81] = 16;                       // MouseStepY
  b[109] = 'B';                     // LastFloppyDrive
  b[110] = 'C';                     // LastHardDrive
  b[114] = 1;                       // ScriptActive
  b[115] = 3;                       // ScriptLine
  b[131] = 0x01;                    // PrinterSlotMap: slot 1 model 1 on port 1
  b[132] = 0x01;
  b[144] = '^';                     // NameSplitChar
  const std::uint8_t tray[6] = {0x85, 0, 0, 0, 0, 0x40};  // MaxTraySize 24.0
  std::memcpy(b.data() + 151, tray, 6);
  PutWord(b, 157, 4);               // EmsHandles
  b[159] = 'C';                     // SortDrive
  PutWord(b, 162, 945);             // OriginZip3

  const std::size_t e1 = kRecord;
  PutText(b, e1 + 0, "SAMPLE CUSTOMERS");
  b[e1 + 31] = 'C';
  b[e1 + 32] = 'A';
  PutText(b, e1 + 33, "CUSTOMS");
  PutText(b, e1 + 41, "\x01digest");
  PutWord(b, e1 + 52, 33000);       // CreatedDay
  PutText(b, e1 + 54, "ORVENDA");
  PutSegment(b, e1, 1, 1, 9, 5, 0);     // ZIP
  PutSegment(b, e1, 2, 1, 2, 10, 1);    // last name, Soundex
  PutSegment(b, e1, 3, 1, 4, 20, 255);  // street key
  PutWord(b, e1 + 123, 0);          // LayoutNumber
  PutWord(b, e1 + 127, 2);          // LabelDefinition
  PutWord(b, e1 + 129, -1);
  PutWord(b, e1 + 131, -1);
  PutWord(b, e1 + 133, 0);          // FunctionCode: labels
  PutBigEndian3(b, e1 + 135, 1234);       // RecordCount
  PutBigEndian3(b, e1 + 138, 7);          // DeletedCount
  PutWord(b, e1 + 141, 250);        // RecordLength
  PutWord(b, e1 + 143, 31);         // TotalKeyLength
  PutWord(b, e1 + 145, 3);          // IndexCount
  b[e1 + 148] = 1;                  // ZipOrderIndex
  PutWord(b, e1 + 157, -1);
  PutBigEndian3(b, e1 + 163, 2);          // HiddenCount
  PutWord(b, e1 + 167, -1);
  b[e1 + 172] = 1;                  // ZipKeyIndex
  PutWord(b, e1 + 177, 1500);       // CounterValue

  const std::size_t e2 = 2 * kRecord;
  PutText(b, e2 + 0, "DONORS (DBASE)");
  b[e2 + 31] = 'D';
  b[e2 + 32] = 'D';
  PutText(b, e2 + 33, "ONORS");
  PutText(b, e2 + 54, "\\TABLES\\");
  PutWord(b, e2 + 123, 1);
  PutWord(b, e2 + 127, -1);
  PutWord(b, e2 + 133, -1);
  PutBigEndian3(b, e2 + 135, 80);
  PutWord(b, e2 + 141, 120);
  b[e2 + 173] = 1;                  // DbaseList
  PutWord(b, e2 + 174, 194);        // DbaseHeaderLength
  return b;
}

class OrvdumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvenda-orvdump-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static ChildResult Dump(const std::string& path) {
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvdump", path};
    return RunChildProgram(run);
  }

  std::string dir_;
};

TEST_F(OrvdumpTest, ListDirectoryFieldByField) {
  const ChildResult result = Dump(Write("QV-DIR.3", SmallDirectory()));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(result.out, "orvdump/qv-dir.txt");
  EXPECT_EQ(result.out.find("digest"), std::string::npos) << "passwords are never shown";
}

// A damaged directory shows as it lies on disk: a length byte beyond its
// field, a list count beyond the file, a partial last record.
TEST_F(OrvdumpTest, DamagedListDirectoryIsShownAsItLies) {
  Bytes bytes = SmallDirectory();
  PutWord(bytes, 0, 5);        // ListCount beyond the two entries
  bytes[kRecord + 33] = 200;   // ListName length byte beyond string[7]
  bytes.resize(2 * kRecord + 100);
  const ChildResult result = Dump(Write("qv-dir.3", bytes));
  ASSERT_EQ(result.status, 0) << result.err;
  ExpectMatchesGolden(result.out, "orvdump/qv-dir-damaged.txt");
}

TEST_F(OrvdumpTest, VideoSegmentAndHandOverBlock) {
  Bytes segment(4096, 0);
  const std::string row1 = "BYE";
  for (std::size_t i = 0; i < 80 * 25; ++i) {
    segment[2 * i] = ' ';
    segment[2 * i + 1] = 0x07;
  }
  for (std::size_t i = 0; i < row1.size(); ++i) segment[2 * i] = static_cast<std::uint8_t>(row1[i]);
  segment[2 * 80] = 0xC9;  // a double frame corner, shown as the box character
  segment[2 * 81] = 0xCD;
  segment[4000] = 11;
  std::memcpy(segment.data() + 4001, "OV-MAIN.EXE", 11);
  const ChildResult video = Dump(Write("video.seg", segment));
  ASSERT_EQ(video.status, 0) << video.err;
  ExpectMatchesGolden(video.out, "orvdump/video-segment.txt");

  Bytes block(20, 0);
  block[0] = 40;  // a length byte beyond the 14 characters a name may have
  std::memcpy(block.data() + 1, "OV-BULKA.EXE\x01\x02\x03\x04\x05\x06\x07", 19);
  const ChildResult lone = Dump(Write("block.bin", block));
  ASSERT_EQ(lone.status, 0) << lone.err;
  ExpectMatchesGolden(lone.out, "orvdump/hand-over-block.txt");
}

// A data file of 20-byte records: records 1, 3 and 5 live (3 hidden),
// 2 and 4 free with the free list 4, 2.
Bytes SmallDataFile() {
  Bytes b(6 * 20, 0);
  PutBigEndian3(b, 0, 4);   // FreeListHead
  PutBigEndian3(b, 3, 2);   // FreeRecordCount
  PutBigEndian3(b, 9, 6);   // StoredRecordTotal
  const char* texts[] = {"", "SMITH JOHN", "", "DOE JANE", "", "BROWN AL"};
  for (int n : {1, 3, 5}) {
    std::memset(b.data() + n * 20 + 10, ' ', 10);
    std::memcpy(b.data() + n * 20 + 10, texts[n], std::min<std::size_t>(10, std::strlen(texts[n])));
    PutWord(b, n * 20 + 4, (10 << 9) | (5 << 5) | 8);  // added 05/08/90
  }
  PutBigEndian3(b, 3 * 20, 0xFFFFFD);  // hidden
  b[3 * 20 + 3] = 'H';
  PutWord(b, 3 * 20 + 6, (45 << 9) | (12 << 5) | 31);  // changed 12/31/2025
  PutBigEndian3(b, 4 * 20, 2);         // free: next 2
  PutBigEndian3(b, 2 * 20, 0xFFFFFF);  // free: the end
  return b;
}

// An index of key length 5 (pages of 389 bytes): leaves 1 and 2 under the
// root 3, page 4 returned.
Bytes SmallIndexFile() {
  constexpr std::size_t kPage = 32 * (5 + 7) + 5;
  Bytes b(5 * kPage, 0);
  PutBigEndian3(b, 0, 4);  // FreeListHead
  PutBigEndian3(b, 3, 1);  // FreeRecordCount
  PutBigEndian3(b, 6, 3);  // StoredRootPage
  PutBigEndian3(b, 9, 5);  // StoredRecordTotal
  const auto item = [&](int page, int i, const std::string& key, std::uint32_t record, std::uint32_t child) {
    const std::size_t at = page * kPage + 5 + static_cast<std::size_t>(i) * 12;
    PutBigEndian3(b, at, record);
    PutBigEndian3(b, at + 3, child);
    PutText(b, at + 6, key);
  };
  b[1 * kPage] = 2;
  item(1, 0, "ADAMS", 7, 0);
  item(1, 1, "BROWN", 5, 0);
  b[2 * kPage] = 2;
  item(2, 0, "DOE", 3, 0);
  item(2, 1, "SMITH", 1, 0);
  b[3 * kPage] = 1;
  PutBigEndian3(b, 3 * kPage + 1, 1);  // leftmost child
  item(3, 0, "CLARK", 9, 2);
  PutBigEndian3(b, 4 * kPage, 0xFFFFFF);
  return b;
}

TEST_F(OrvdumpTest, ListDataAndIndexFilesRecordByRecord) {
  const ChildResult data = Dump(Write("ACUSTOMS.DAT", SmallDataFile()));
  ASSERT_EQ(data.status, 0) << data.err;
  ExpectMatchesGolden(data.out, "orvdump/list-dat.txt");
  const ChildResult index = Dump(Write("acustoms.id1", SmallIndexFile()));
  ASSERT_EQ(index.status, 0) << index.err;
  ExpectMatchesGolden(index.out, "orvdump/list-idn.txt");
}

// Damage is named where it lies and never followed: a free list in a loop
// and off its count, a record total that does not divide the file, an item
// count and a key length beyond their fields.
TEST_F(OrvdumpTest, DamagedListFilesAreShownAsTheyLie) {
  std::string text;
  Bytes looped = SmallDataFile();
  PutBigEndian3(looped, 2 * 20, 4);  // record 2 links back to 4
  const ChildResult loop = Dump(Write("LOOP.DAT", looped));
  ASSERT_EQ(loop.status, 0) << loop.err;
  text += loop.out;
  Bytes cut = SmallDataFile();
  cut.resize(cut.size() - 7);
  const ChildResult short_file = Dump(Write("CUT.DAT", cut));
  ASSERT_EQ(short_file.status, 0) << short_file.err;
  text += short_file.out;
  const ChildResult tiny = Dump(Write("TINY.DAT", Bytes(5, 0)));
  ASSERT_EQ(tiny.status, 0) << tiny.err;
  text += tiny.out;
  Bytes index = SmallIndexFile();
  constexpr std::size_t kPage = 389;
  index[2 * kPage] = 40;               // page 2: 40 items
  index[1 * kPage + 5 + 12 + 6] = 9;   // page 1, item 2: key length byte 9
  const ChildResult damaged = Dump(Write("X.ID2", index));
  ASSERT_EQ(damaged.status, 0) << damaged.err;
  text += damaged.out;
  ExpectMatchesGolden(text, "orvdump/list-damaged.txt");
}

TEST_F(OrvdumpTest, UnknownFilesAndBadCallsAreRefused) {
  const ChildResult unknown = Dump(Write("notes.txt", Bytes(77, 'x')));
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("not a format orvdump knows (77 bytes)"), std::string::npos) << unknown.err;

  const ChildResult missing = Dump(dir_ + "/NOFILE.DAT");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;

  ChildRun run;
  run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvdump"};
  const ChildResult usage = RunChildProgram(run);
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "usage: orvdump FILE\n");
}

}  // namespace
