// INST-QV run as an operator runs it, headless with a key file, from copies
// of the build's loader disks in drives A: and B: into an empty home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

const std::string kInstaller = std::string(ORVENDA_BIN_DIR) + "/inst-qv";
const fs::path kLoaderDir = fs::path(ORVENDA_SHARE_DIR).parent_path().parent_path() / "loader";

// QV-DIR.3 offsets as the list directory's format lays them out.
constexpr std::size_t kRecord = 188;
constexpr std::size_t kVersionAt = 46;
constexpr std::size_t kListNameAt = 33;  // in a list entry

int Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}
std::string Text(const std::string& bytes, std::size_t at) {
  return bytes.substr(at + 1, static_cast<std::uint8_t>(bytes[at]));
}

class InstallerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(home_.root() + "/c/ORVENDA");
    fs::copy(kLoaderDir / "A", home_.root() + "/a", fs::copy_options::recursive);
    fs::copy(kLoaderDir / "B", home_.root() + "/b", fs::copy_options::recursive);
  }
  ChildResult Install(const std::string& keys) {
    const std::string key_file = home_.root() + "/keys.txt";
    std::ofstream(key_file) << keys << "\n";
    return RunChildProgram({{kInstaller},
                            {{"ORVENDA_HOME", home_.root()},
                             {"ORVENDA_HEADLESS", "1"},
                             {"ORVENDA_KEYS", key_file},
                             {"ORVENDA_VIDEO", std::nullopt}},
                            home_.root()});
  }
  std::string Work(const std::string& name) const { return ReadHostText(home_.Work(name)); }
  TempHome home_;
};

TEST_F(InstallerRun, FirstInstallationFromTheLoaderDisks) {
  // The directory dialog, loader disk 2, "Installation Complete".
  ChildResult run = Install("Return Return Return");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string dir = Work("QV-DIR.3");
  ASSERT_EQ(dir.size(), 3 * kRecord);
  EXPECT_EQ(Word(dir, 0), 2);
  EXPECT_EQ(Word(dir, 2), 1);
  EXPECT_EQ(Text(dir, kVersionAt), "7.35d");
  EXPECT_EQ(Text(dir, kRecord + kListNameAt), "PRESORT");
  EXPECT_EQ(Text(dir, 2 * kRecord + kListNameAt), "MAINT");
  EXPECT_EQ(dir[110], 'C');  // the last hard drive
  for (const char* name : {"QV-ERROR.MSG", "OV.MNU", "0PRESORT.DAT", "0MAINT.ID3", "QV86.LAY"}) {
    EXPECT_EQ(Work(name), ReadHostText(std::string(ORVENDA_SHARE_DIR) + "/" + name)) << name;
  }
  // No configuration for the default directory; the installer's own files
  // and the work folders stay out.
  for (const fs::directory_entry& entry : fs::directory_iterator(home_.root() + "/c/ORVENDA")) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name, "ORVNDA.CFG");
    EXPECT_NE(name, "INSTALL");
    EXPECT_FALSE(name.starts_with(".unpack")) << name;
  }
}

TEST_F(InstallerRun, UpdateKeepsTheOperatorsFilesAndAddsNoSampleLists) {
  ASSERT_EQ(Install("Return Return Return").status, 0);
  std::ofstream(home_.Work("QV86.LAY"), std::ios::trunc) << "the operator's layouts";
  std::ofstream(home_.Work("0PRESORT.DAT"), std::ios::trunc) << "the operator's list";
  std::string dir = Work("QV-DIR.3");
  dir[0] = 1;  // one list left
  std::ofstream(home_.Work("QV-DIR.3"), std::ios::binary | std::ios::trunc) << dir;
  fs::remove(home_.Work("OV.MNU"));

  // No dialog over an installed suite: loader disk 2, then the end.
  ChildResult run = Install("Return Return");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Work("QV86.LAY"), "the operator's layouts");
  EXPECT_EQ(Work("0PRESORT.DAT"), "the operator's list");
  EXPECT_EQ(Word(Work("QV-DIR.3"), 0), 1);
  EXPECT_EQ(Work("OV.MNU"), ReadHostText(std::string(ORVENDA_SHARE_DIR) + "/OV.MNU"));
}

TEST_F(InstallerRun, DamagedArchiveStopsTheInstallation) {
  const std::string archive = home_.root() + "/a/ORVENDA.LZH";
  std::string bytes = ReadHostText(archive);
  bytes[bytes.size() / 2] ^= 0x55;  // inside a stored file's bytes
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  // The dialog, then the message about the archive, and nothing more: a
  // run that went on would wait for keys the file does not hold.
  ChildResult run = Install("Return Return");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(home_.Work("QV-ERROR.MSG")));
  for (const fs::directory_entry& entry : fs::directory_iterator(home_.root() + "/c/ORVENDA")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".unpack"));
  }
}

TEST_F(InstallerRun, OtherDirectoryGetsItsConfiguration) {
  // Ctrl-Y clears the field; the drive question keeps the fixed drive C.
  ChildResult run = Install("Ctrl-Y \"c:\\mail\" Return Return Return Return");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string config = ReadHostText(home_.root() + "/c/MAIL/ORVNDA.CFG");
  EXPECT_EQ(config.substr(0, config.find_first_of("\r\n")), "C:");
  EXPECT_NE(config.find("\\MAIL"), std::string::npos) << config;
  EXPECT_TRUE(fs::exists(home_.root() + "/c/MAIL/QV-DIR.3"));
  EXPECT_FALSE(fs::exists(home_.root() + "/c/ORVENDA/QV-DIR.3"));
}

TEST_F(InstallerRun, EscInTheDialogWritesNothing) {
  ChildResult run = Install("Esc");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(home_.root() + "/c/ORVENDA/QV-DIR.3"));
}

}  // namespace
