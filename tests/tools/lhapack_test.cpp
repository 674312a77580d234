// The loader disks of the build and the archive writer that makes them,
// read back by Debian's lha, which shares no code with the writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;

// Goes two folders up from the share folder and down into loader: build/share/x would give
// build/loader. A trailing slash on the macro would use up one of the two steps.
const fs::path kLoaderDir = fs::path(ORVENDA_SHARE_DIR).parent_path().parent_path() / "loader";

// Gives each test an empty folder of its own for input files, archives and extracted copies, and
// removes it with all its contents afterwards.
class LhaPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvenda-lhapack-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  ChildResult Lha(const std::string& options, const fs::path& archive) {
    return RunChildProgram({{"/usr/bin/lha", options, archive.string()}, {}, dir_.string()});
  }
  fs::path dir_;
};

TEST_F(LhaPackTest, StoredEntriesExtractByteForByte) {
  std::string binary;
  // 7 and 256 share no factor, so every byte value turns up within the first 256 steps, zero and
  // the line-end characters included. A writer or reader that treated the data as text would
  // change it.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7 % 256);
  Write("QV-ERROR.MSG", binary);
  Write("ov-print.tbl", "printer table\r\n");
  // An entry of no bytes still needs its own header in the archive.
  Write("EMPTY.DAT", "");
  const fs::path archive = dir_ / "DISK.LZH";
  ChildResult packed = RunChildProgram({{std::string(ORVENDA_BIN_DIR) + "/orv-lhapack", archive.string(),
                                         (dir_ / "QV-ERROR.MSG").string(), (dir_ / "ov-print.tbl").string(),
                                         (dir_ / "EMPTY.DAT").string()}, {}, {}});
  ASSERT_EQ(packed.status, 0) << packed.err;

  // Lets lha check the archive itself before anything is extracted, so a damaged entry is told
  // apart from a wrong name.
  ChildResult tested = Lha("-t", archive);
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  ChildResult listed = Lha("-l", archive);
  EXPECT_NE(listed.out.find("3000"), std::string::npos) << listed.out;

  fs::create_directory(dir_ / "out");
  // Extracts quietly into the folder after "w=", which keeps the results away from the input files
  // in dir_.
  ChildResult extracted = Lha("-xqw=" + (dir_ / "out").string(), archive);
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // Names stand in upper case in the archive; lha gives all-capital names
  // back in lower case.
  EXPECT_EQ(ReadHostText((dir_ / "out" / "qv-error.msg").string()), binary);
  EXPECT_EQ(ReadHostText((dir_ / "out" / "ov-print.tbl").string()), "printer table\r\n");
  // There is no content to compare, so the file must exist and have length 0.
  EXPECT_TRUE(fs::exists(dir_ / "out" / "empty.dat"));
  EXPECT_EQ(fs::file_size(dir_ / "out" / "empty.dat"), 0u);
}

TEST_F(LhaPackTest, MissingFileIsRefusedAndNoArchiveIsLeft) {
  const fs::path archive = dir_ / "DISK.LZH";
  ChildResult packed = RunChildProgram(
      {{std::string(ORVENDA_BIN_DIR) + "/orv-lhapack", archive.string(), (dir_ / "NOFILE").string()}, {}, {}});
  EXPECT_EQ(packed.status, 1);
  // A failed run must not leave a partial archive that a later step could take for a finished
  // disk.
  EXPECT_FALSE(fs::exists(archive));
}

// Looks at the disks the build has already made, so the loader folder must be there before this
// test runs; dir_ only takes the extracted copies.
TEST_F(LhaPackTest, BuildMakesTwoLoaderDisksOfTheSuitesFiles) {
  // The comparison is exact, with both CR LF line ends.
  EXPECT_EQ(ReadHostText((kLoaderDir / "A" / "INSTALL").string()), "MAIN\r\n2\r\n");
  EXPECT_TRUE(fs::exists(kLoaderDir / "B" / "0002"));
  EXPECT_TRUE(fs::exists(kLoaderDir / "A" / "QV86.LAY"));
  for (const char* archive : {"A/ORVENDA.LZH", "B/SAMPLES.LZH"}) {
    ChildResult tested = Lha("-t", kLoaderDir / archive);
    EXPECT_EQ(tested.status, 0) << archive << tested.out << tested.err;
  }
  fs::create_directory(dir_ / "out");
  ASSERT_EQ(Lha("-xqw=" + (dir_ / "out").string(), kLoaderDir / "A" / "ORVENDA.LZH").status, 0);
  // One entry is compared with its source in the share folder, under the lower-case name lha gives
  // it.
  EXPECT_EQ(ReadHostText((dir_ / "out" / "qv-error.msg").string()),
            ReadHostText(std::string(ORVENDA_SHARE_DIR) + "/QV-ERROR.MSG"));
  // The list directory is the installer's own work, on no disk.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "qv-dir.3"));
}

}  // namespace
