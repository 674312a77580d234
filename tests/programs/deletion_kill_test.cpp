// Deleting a list whose layout becomes unused, killed at each of its file
// operations in turn (ORVENDA_TEST_KILL_AT_FILE_OP): after every kill the
// next start finds each remaining list usable. It opens, its layout reads
// and fits its records, its label definition belongs to its layout, and
// the presort list presorts; no work file is left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/screen/definitions.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

const std::string kLauncher = std::string(ORVENDA_BIN_DIR) + "/orvenda";
const std::string kPresort = std::string(ORVENDA_BIN_DIR) + "/ov-bulka";
const std::string kSnapshot = std::string(ORVENDA_TEST_BIN_DIR) + "/fx_dir_snapshot";

// Delete list 2 (the maintenance list, the only one of layout 1), confirm,
// take message 30, confirm the layout's deletion; then leave the menus.
constexpr const char* kDeleteKeys = "H A Down Return Y Return Y F10 F10 F10";
constexpr const char* kPresortScript =
    "[MAIN]\r\nDO CHANGE=1\r\nDO LABELS PRESORT=3-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n";

// A round of the test restores the saved installation, launches the deletion with a kill set, then
// lets ExpectEveryListUsable start the suite once more and inspect what is on disk.
class DeletionKill : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kPresort)) GTEST_SKIP() << "ov-bulka is not built";
    // The work folder is removed so that the test's first launch has to install the suite itself.
    fs::remove_all(home_.Work(""));
    fs::create_directories(programs_);
    fs::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-main", programs_ + "/ov-main");
    fs::create_symlink(kPresort, programs_ + "/ov-bulka");
    // The snapshot fixture stands in for these two programs.
    for (const char* program : {"ov-labrp", "ov-lbdef"}) fs::create_symlink(kSnapshot, programs_ + "/" + program);
  }

  // With kill_at 0 no kill is requested; with 7 the variable becomes "ov-main:7", which names the
  // program to be killed as well as the operation.
  ChildResult Launch(const std::vector<std::string>& arguments, const std::string& keys, long kill_at = 0) {
    const std::string key_file = home_.root() + "/keys.txt";
    // The temporary stream closes at the end of the statement, so the keys are on disk before the
    // child starts.
    std::ofstream(key_file, std::ios::trunc) << keys << "\n";
    ChildRun run;
    run.argv = {kLauncher};
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    run.env = {{"ORVENDA_HEADLESS", "1"},
               {"ORVENDA_PROGRAM_DIR", programs_},
               {"ORVENDA_VIDEO", std::nullopt},
               {"ORVENDA_KEYS", key_file},
               {"ORVENDA_HOME", home_.root()},
               {"FX_SNAPSHOT_NEXT", ""},
               {"ORVENDA_TEST_KILL_AT_FILE_OP", kill_at > 0 ? std::optional("ov-main:" + std::to_string(kill_at))
                                                           : std::nullopt}};
    run.cwd = home_.root();
    run.timeout_s = 240;
    ChildResult result = RunChildProgram(run);
    // An ASSERT cannot be used here, since it returns without a value and this method returns a
    // result.
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  // The kill is recognised by the text in the child's error output, not by its exit status.
  static bool Killed(const ChildResult& r) { return r.err.find("stopped by signal 9") != std::string::npos; }

  void SaveInstallation() {
    // The old copy must go first: fs::copy without an overwrite option fails on files that exist
    // already.
    fs::remove_all(template_);
    fs::copy(home_.Work(""), template_, fs::copy_options::recursive);
  }
  void RestoreInstallation() {
    fs::remove_all(home_.Work(""));
    fs::copy(template_, home_.Work(""), fs::copy_options::recursive);
  }

  // Every list of the directory as the next start leaves it.
  void ExpectEveryListUsable(int lists_before) {
    std::ofstream(home_.root() + "/PRESORT.SCP", std::ios::trunc) << kPresortScript;
    // With the old output removed, the size check below can be met only by a file that this start
    // wrote.
    fs::remove(home_.Work("0PRESORT.PRE"));
    // No kill is set for this launch, so it is the undisturbed next start, and any repair it makes
    // is done before the checks.
    const ChildResult r = Launch({"PRESORT.SCP"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(home_.Work("0PRESORT.PRE")), 512u) << "the presort list presorts";

    // The child changed the files from outside, so this process sets up its settings, drives and
    // directory again rather than relying on what it read in an earlier round.
    ReloadSettings();
    InitDosDrives();
    (void)SetCurrentDrive('C');
    (void)ChangeDirectory("C:\\ORVENDA");
    CloseListDirectory();
    ReadDirectoryHeader();
    // A kill may fall before or after the list is taken out of the directory, so with 2 lists
    // before, both 1 and 2 are valid counts.
    ASSERT_GE(ListDirectory.DirHeader.ListCount, lists_before - 1);
    ASSERT_LE(ListDirectory.DirHeader.ListCount, lists_before);
    for (int n = 1; n <= ListDirectory.DirHeader.ListCount; ++n) {
      SCOPED_TRACE("list " + std::to_string(n));
      ReadListEntry(n);
      const ListEntry entry = ListDirectory.CurrentEntry;
      EXPECT_TRUE(fs::exists(home_.Work(std::string(1, entry.GroupChar) + entry.ListName.Text() + ".DAT")));
      DefinitionHeader layout;
      ASSERT_TRUE(LoadListLayout(layout, entry.LayoutNumber)) << "layout " << entry.LayoutNumber;
      EXPECT_EQ(layout.LayoutNumber, entry.LayoutNumber);
      FreeScreenFields(layout, 0);
      // A negative number means the list has no label definition. LoadScreen takes the number
      // negated, so label 4 is asked for as -4.
      if (entry.LabelDefinition >= 0) {
        DefinitionHeader label;
        ASSERT_EQ(LoadScreen(label, -entry.LabelDefinition, "QV86.LAB", "QV86FLD.LAB"), LoadScreenStatus::Loaded);
        EXPECT_EQ(label.LayoutNumber, entry.LayoutNumber) << "the label belongs to the list's layout";
        FreeScreenFields(label, 0);
      }
    }
    CloseListDirectory();
    for (const auto& file : fs::directory_iterator(home_.Work(""))) {
      const std::string name = file.path().filename().string();
      EXPECT_EQ(name.find(".orvtmp-"), std::string::npos) << name;
      // rfind with position 0 matches only at the start of the name, so this rejects names that
      // begin with QVUNIT.
      EXPECT_NE(name.rfind("QVUNIT", 0), 0u) << name;
    }
  }

  // home_ must stay declared first: members are initialised in order of declaration, and the two
  // paths below are built from its root.
  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
  std::string template_ = home_.root() + "/template";
};

TEST_F(DeletionKill, EveryRemainingListIsUsableAfterAKillAtAnyFileOperation) {
  ASSERT_EQ(Launch({}, "F10").status, 0) << "the first start installs the suite";
  ReloadSettings();
  InitDosDrives();
  CloseListDirectory();
  ReadDirectoryHeader();
  const int lists = ListDirectory.DirHeader.ListCount;
  CloseListDirectory();
  // kDeleteKeys picks the list by its place in the menu, so the test holds only for this starting
  // set.
  ASSERT_EQ(lists, 2);
  // A layout takes 125 bytes in this file, so the size gives the count; the last round expects it
  // to be one less.
  const std::uintmax_t layouts = fs::file_size(home_.Work("QV86.LAY")) / 125;
  SaveInstallation();

  int kills = 0;
  // The kill point moves on by one each round until a run finishes before reaching it. With 20
  // operations, rounds 1 to 20 are killed and round 21 gets through; 400 is just an upper bound.
  for (long n = 1; n < 400; ++n) {
    SCOPED_TRACE("killed before file operation " + std::to_string(n));
    RestoreInstallation();
    const ChildResult r = Launch({}, kDeleteKeys, n);
    const bool killed = Killed(r);
    // An ASSERT that fails inside the helper leaves only the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(ExpectEveryListUsable(lists));
    if (!killed) {
      // The run got through: the list and its layout are gone.
      EXPECT_EQ(ListDirectory.DirHeader.ListCount, 1);
      EXPECT_EQ(fs::file_size(home_.Work("QV86.LAY")), (layouts - 1) * 125);
      break;
    }
    ++kills;
  }
  // If the kill never took effect, the first round would get through and pass all the checks
  // above; this count makes such a run fail.
  EXPECT_GT(kills, 10) << "the deletion's file operations were reached";
}

}  // namespace
