// List management in a real terminal: the suite runs through the launcher
// in a tmux pane (send-keys in, capture-pane out). A new list is made and
// its header changed and given a password; three wrong passwords give
// messages 24, 24 and 25; the list's password and the master password both
// choose it. The list is then deleted from OV-MAIN's utility menu with the
// manager password, and its files are gone while the other lists' files
// remain. Skipped without tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/passwords.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

const std::string kLauncher = std::string(ORVENDA_BIN_DIR) + "/orvenda";

constexpr std::size_t kRecord = 188;
constexpr std::size_t kListCountAt = 0;
constexpr std::size_t kPasswordAt = 41;  // string[10] of a list entry

int Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}
std::string Text(const std::string& bytes, std::size_t at) {
  return bytes.substr(at + 1, static_cast<std::uint8_t>(bytes[at]));
}

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

class ListManagementInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = FindTmux();
    if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kLauncher)) GTEST_SKIP() << "orvenda is not built";
    // The first start installs the suite (with its two sample lists) and
    // leaves at once.
    const ChildResult installed = InstallSuite(home_, kLauncher);
    ASSERT_EQ(installed.status, 0) << installed.err;
    ASSERT_TRUE(fs::exists(home_.Work("QV-DIR.3")));
    // The manager password WWW and the master password 135790, as the
    // installation keeps them: digests only.
    ASSERT_EQ(DosFileExists("C:QV-DIR.3"), true);
    ReadDirectoryHeader();
    StorePassword(ListDirectory.DirHeader.ManagerPassword, "WWW");
    WriteDirectoryHeader();
    CloseListDirectory();
    ReloadSettings();
    ASSERT_TRUE(SetMasterPassword("135790"));
  }

  std::string Directory() const { return ReadHostText(home_.Work("QV-DIR.3")); }

  // Waits for a text, failing with the screen when it does not come.
  void Expect(TmuxPane& pane, const std::string& text, const char* what) {
    ASSERT_TRUE(pane.WaitFor(text)) << what << "\n" << pane.Screen();
  }

  TempHome home_;
  std::string tmux_;
};

TEST_F(ListManagementInTmux, CreateProtectChooseAndDeleteAList) {
  {
    TmuxPane pane(tmux_, "lists");
    ASSERT_TRUE(pane.Start(kLauncher, home_.Work("")));
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Main Menu", "the main menu"));

    // A new list: description, the default drive, group T, name MUXLIST.
    pane.Send("B", true);
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Directory of Defined Lists", "the chooser"));
    pane.Send("F3");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "List Information", "the entry dialog"));
    pane.Send("Tmux Test List", true);
    pane.Send("Enter");
    pane.Send("Enter");
    pane.Send("T", true);
    pane.Send("Enter");
    pane.Send("muxlist", true);
    pane.Send("F2");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "OV-DBILD is not installed", "a new list goes to the layout builder"));
    pane.Send("Enter");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Main Menu", "back at the main menu"));
    std::string directory = Directory();
    ASSERT_EQ(Word(directory, kListCountAt), 3);
    EXPECT_EQ(Text(directory, 3 * kRecord), "Tmux Test List");

    // Its header changed, with the manager password, and a list password.
    pane.Send("B", true);
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "C Tmux Test List", "the new list in the chooser"));
    pane.Send("F7");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Change Header Info", "the change menu"));
    pane.Send("Enter");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Enter Manager Password", "the manager password first"));
    pane.Send("www", true);
    pane.Send("Enter");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "List Information", "the dialog in change mode"));
    pane.Send("C-y");
    pane.Send("Tmux List Renamed", true);
    pane.Send("Enter");
    pane.Send("Enter");
    pane.Send("tuv", true);
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Password         : ***", "the password typed hidden"));
    EXPECT_EQ(pane.Screen().find("tuv"), std::string::npos);
    pane.Send("F2");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "C Tmux List Renamed", "the changed header in the chooser"));
    directory = Directory();
    const std::string password = directory.substr(3 * kRecord + kPasswordAt, 11);
    EXPECT_EQ(static_cast<std::uint8_t>(password[0]), 10);
    EXPECT_EQ(static_cast<std::uint8_t>(password[1]), kPasswordDigestMarker);
    EXPECT_EQ(directory.find("TUV"), std::string::npos) << "no password in the clear";

    // Three wrong passwords: 24, 24, 25, and the list is not chosen.
    const char* wrong[] = {"qqq", "rrr", "sss"};
    const char* messages[] = {"Message No 24", "Message No 24", "Message No 25"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(wrong[i]);
      if (i == 0) pane.Send("F2");
      ASSERT_NO_FATAL_FAILURE(Expect(pane, "Enter Password", "the password question"));
      pane.Send(wrong[i], true);
      pane.Send("Enter");
      ASSERT_NO_FATAL_FAILURE(Expect(pane, messages[i], "the message of a wrong password"));
      pane.Send("Enter");
    }
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "F10 Quit", "still in the chooser"));
    EXPECT_EQ(pane.Screen().find("OV-DBILD"), std::string::npos);

    // The list password and the master password both choose it (a list
    // without layout then goes to the layout builder).
    for (const char* good : {"tuv", "135790"}) {
      SCOPED_TRACE(good);
      if (std::string(good) != "tuv") {
        pane.Send("B", true);
        ASSERT_NO_FATAL_FAILURE(Expect(pane, "Directory of Defined Lists", "the chooser"));
      }
      pane.Send("F2");
      ASSERT_NO_FATAL_FAILURE(Expect(pane, "Enter Password", "the password question"));
      pane.Send(good, true);
      pane.Send("Enter");
      ASSERT_NO_FATAL_FAILURE(Expect(pane, "OV-DBILD is not installed", "the list was chosen"));
      pane.Send("Enter");
      ASSERT_NO_FATAL_FAILURE(Expect(pane, "Main Menu", "back at the main menu"));
    }
    pane.Send("J", true);  // Leave Orvenda
    EXPECT_TRUE(pane.WaitForEnd()) << pane.Screen();
  }

  // The list's files, and files of other lists and a name that only
  // starts like it.
  const std::vector<std::string> own = {"TMUXLIST.DAT", "TMUXLIST.ID1", "TMUXLIST.INF", "TMUXLIST.P01",
                                        "TMUXLIST.2C0", "TMUXLIST.BMC", "TMUXLIST.AAD"};
  for (const std::string& name : own) std::ofstream(home_.Work(name)) << "x";
  std::ofstream(home_.Work("TMUXLIS.DAT")) << "x";
  std::set<std::string> before = FilesIn(home_.Work(""));

  {
    TmuxPane pane(tmux_, "delete");
    ASSERT_TRUE(pane.Start(kLauncher, home_.Work("")));
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Main Menu", "the main menu"));
    pane.Send("H", true);  // Utilities
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Utility Menu", "the utility menu"));
    pane.Send("A", true);  // Delete A List
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Enter Manager Password", "deleting needs the manager password"));
    pane.Send("www", true);
    pane.Send("Enter");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Delete List Function", "the chooser in delete mode"));
    pane.Send("C", true);
    pane.Send("F2");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Enter Password", "the list's own password"));
    pane.Send("tuv", true);
    pane.Send("Enter");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Message No 29", "the confirmation"));
    pane.Send("y", true);
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "LIST HAS BEEN DELETED!", "message 30"));
    pane.Send("Enter");
    ASSERT_NO_FATAL_FAILURE(Expect(pane, "Main Menu", "back at the main menu"));
    pane.Send("J", true);  // Leave Orvenda
    EXPECT_TRUE(pane.WaitForEnd()) << pane.Screen();
  }

  for (const std::string& name : own) before.erase(name);
  std::set<std::string> after = FilesIn(home_.Work(""));
  after.erase("ERROR.HST");
  before.erase("ERROR.HST");
  EXPECT_EQ(after, before) << "exactly the list's files are gone";
  EXPECT_TRUE(after.count("TMUXLIS.DAT"));
  EXPECT_TRUE(after.count("0PRESORT.DAT"));
  EXPECT_TRUE(after.count("0MAINT.DAT"));
  EXPECT_EQ(Word(Directory(), kListCountAt), 2);
}

}  // namespace
