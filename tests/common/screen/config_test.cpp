/*
 * Checks that a small text file is read into the global Config and that a new drive list can be
 * written back to it. Tests put raw bytes on the host disk, call LoadConfiguration, then look at
 * Config or the directory helpers; the rewrite tests go on to compare the file byte for byte.
 * Config outlives a single test, so each test loads before it reads.
 */
#include "common/screen/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/temp_home.h"

namespace {

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Binary mode keeps CR LF and Ctrl-Z exactly as given. The temporary stream closes at the end of
  // the statement, so the bytes are written out before a load follows.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// PATH set for one test and put back afterwards.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    // Copied at once, because the setenv below may invalidate the pointer from getenv.
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (old_) setenv("PATH", old_->c_str(), 1);
    else unsetenv("PATH");
  }

 private:
  // Empty when PATH was unset, which is not the same as PATH set to an empty string.
  std::optional<std::string> old_;
};

class ConfigTest : public ::testing::Test {
 protected:
  TempHome home;
  // Keeps a configuration file on the machine's real PATH from being picked up by a test.
  ScopedPath path{"/nonexistent-orvenda-path"};

  void WriteConfig(const std::string& bytes) { WriteHostFile(home.Work("ORVNDA.CFG"), bytes); }
};

TEST_F(ConfigTest, NoFileGivesTheDefaults) {
  LoadConfiguration();
  EXPECT_EQ(DataDirectoryPath(), "C:\\ORVENDA");
  EXPECT_EQ(Config.DataDrives, "");
  EXPECT_EQ(Config.NetworkPrefix, "");
  EXPECT_EQ(DataDirectoryFile("ovcaps.tbl"), "C:\\ORVENDA\\ovcaps.tbl");
}

TEST_F(ConfigTest, ReadsTheFourLines) {
  const std::string dir61 = "\\" + std::string(60, 'D');
  const std::string drives30 = "cdefghijklmnopqrstuvwxyzabcdef";
  // 9 characters of server name and backslashes plus 61 P make 70; the cut at 60 leaves 51 P.
  const std::string prefix70 = "\\\\SERVER\\" + std::string(61, 'P');
  struct Case {
    std::string file;
    std::string drive, directory, drives, prefix;
    const char* note;
  };
  // Two characters on the first line let the rest be read; three or none leave the defaults. After
  // that a missing line is empty, not a default: H: alone gives an empty directory. In the Ctrl-Z
  // row the hex escape ends before H, which is no hex digit, so H is text after the end mark and
  // must not become a drive.
  const Case cases[] = {
      {"d:\r\n\\LISTS\r\n", "D:", "\\LISTS", "", "", "lower-case drive is upper-cased"},
      {"dx\r\n\\LISTS\r\n", "D:", "\\LISTS", "", "", "second character becomes a colon"},
      {"D:\\\r\n\\LISTS\r\nCDE\r\n\\\\NET\\\r\n", "C:", "\\ORVENDA", "", "",
       "a first line of 3 characters stops with every default"},
      {"\r\n\\LISTS\r\n", "C:", "\\ORVENDA", "", "", "an empty first line stops too"},
      {"E:\r\n\\Data\\Lists\r\n", "E:", "\\Data\\Lists", "", "", "two lines; directory case kept"},
      {"C:\r\n\\ORVENDA\r\ncde\r\n", "C:", "\\ORVENDA", "CDE", "", "drive list upper-cased"},
      {"C:\r\n\\ORVENDA\r\n" + drives30 + "\r\nNET\r\n", "C:", "\\ORVENDA", "CDEFGHIJKLMNOPQRSTUV",
       "NET", "a 30-character drive line gives 20; the next line is the next line"},
      {"C:\r\n" + dir61 + "\r\nCD\r\n", "C:", dir61, "CD", "", "a 61-character directory is kept whole"},
      {"C:\r\n" + dir61 + "XYZ\r\nCD\r\n", "C:", dir61, "CD", "", "a longer directory is cut at 61"},
      {"C:\r\n\\ORVENDA\r\nC\r\n" + prefix70 + "\r\n", "C:", "\\ORVENDA", "C", prefix70.substr(0, 60),
       "the prefix holds 60"},
      {"F:\n\\UNIX\nfg\n\\\\S\\V\n", "F:", "\\UNIX", "FG", "\\\\S\\V", "lines ended by LF alone"},
      {"G:\r\n\\CPM\r\n\x1AH\r\n", "G:", "\\CPM", "", "", "Ctrl-Z ends the file"},
      {"H:", "H:", "", "", "", "a missing line reads as empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Each row overwrites the same file and Config, so leftovers would show: D: from the second
    // row must be C: again after the third.
    WriteConfig(c.file);
    LoadConfiguration();
    EXPECT_EQ(Config.DataDrive, c.drive);
    EXPECT_EQ(Config.DataDirectory, c.directory);
    EXPECT_EQ(Config.DataDrives, c.drives);
    EXPECT_EQ(Config.NetworkPrefix, c.prefix);
  }
}

TEST_F(ConfigTest, ReloadingStartsFromTheDefaults) {
  WriteConfig("D:\r\n\\X\r\nDE\r\nNET\r\n");
  LoadConfiguration();
  std::filesystem::remove(home.Work("ORVNDA.CFG"));
  LoadConfiguration();
  EXPECT_EQ(DataDirectoryPath(), "C:\\ORVENDA");
  EXPECT_EQ(Config.DataDrives, "");
  EXPECT_EQ(Config.NetworkPrefix, "");
}

TEST_F(ConfigTest, FoundAlongPathOutsideTheDrives) {
  const std::string first = home.root() + "/bin1";
  const std::string second = home.root() + "/bin2";
  // The first directory exists but holds no file, so the search has to go on to the second.
  std::filesystem::create_directories(first);
  WriteHostFile(second + "/ORVNDA.CFG", "E:\r\n\\FROMPATH\r\nE\r\n");
  ScopedPath along(first + ":" + second);
  LoadConfiguration();
  EXPECT_EQ(DataDirectoryPath(), "E:\\FROMPATH");
  EXPECT_EQ(Config.DataDrives, "E");
  EXPECT_EQ(Config.ConfigFilePath, second + "/ORVNDA.CFG");
}

TEST_F(ConfigTest, TheCurrentDirectoryComesBeforePath) {
  const std::string dir = home.root() + "/bin";
  WriteHostFile(dir + "/ORVNDA.CFG", "E:\r\n\\FROMPATH\r\n");
  WriteConfig("D:\r\n\\HERE\r\n");
  ScopedPath along(dir);
  LoadConfiguration();
  EXPECT_EQ(DataDirectoryPath(), "D:\\HERE");
}

TEST_F(ConfigTest, RewriteCarriesTheFourthLineOver) {
  WriteConfig("d:\r\n\\Lists\r\ncd\r\n\\\\SERVER\\SHARE\\\r\n");
  LoadConfiguration();
  ASSERT_EQ(RewriteConfiguration("cdef"), 0);
  EXPECT_EQ(Config.DataDrives, "CDEF");
  // The drive letter is written back in upper case, the directory keeps its case and the fourth
  // line keeps its final backslash.
  EXPECT_EQ(ReadHostFile(home.Work("ORVNDA.CFG")), "D:\r\n\\Lists\r\nCDEF\r\n\\\\SERVER\\SHARE\\\r\n");
  LoadConfiguration();
  EXPECT_EQ(Config.NetworkPrefix, "\\\\SERVER\\SHARE\\");
}

TEST_F(ConfigTest, RewriteOfAThreeLineFileWritesThreeLines) {
  WriteConfig("C:\r\n\\ORVENDA\r\nC\r\n");
  LoadConfiguration();
  ASSERT_EQ(RewriteConfiguration("CE"), 0);
  EXPECT_EQ(ReadHostFile(home.Work("ORVNDA.CFG")), "C:\r\n\\ORVENDA\r\nCE\r\n");
}

TEST_F(ConfigTest, RewriteGoesToTheFileFoundOnPath) {
  const std::string dir = home.root() + "/bin";
  WriteHostFile(dir + "/ORVNDA.CFG", "E:\r\n\\ORV\r\nE\r\n");
  ScopedPath along(dir);
  LoadConfiguration();
  ASSERT_EQ(RewriteConfiguration("EF"), 0);
  EXPECT_EQ(ReadHostFile(dir + "/ORVNDA.CFG"), "E:\r\n\\ORV\r\nEF\r\n");
  // A copy here would win over the PATH file at the next load.
  EXPECT_FALSE(std::filesystem::exists(home.Work("ORVNDA.CFG")));
}

}  // namespace
