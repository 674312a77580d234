/*
 * Checks how a setting is found and stored: the environment variable named after section and key
 * comes first, then the file's entry, then the built-in default, then the caller's fallback. Most
 * tests work on an orvenda.ini in a temporary home and call ReloadSettings to have the file read
 * again. The last test covers where the settings, data and logs live when ORVENDA_HOME is set and
 * when it is not.
 */
#include "platform/settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


TEST(Settings, FirstRunWritesTheDocumentedDefaults) {
  TempHome home;
  EXPECT_EQ(OrvendaSettingsPath(), home.root() + "/orvenda.ini");
  // The file must already be on disk here, although no setting has been asked for.
  const std::string text = Slurp(OrvendaSettingsPath());
  // Entries with a leading semicolon are documented but commented out, so they count as unset and
  // the LPT1 lookup below gives the fallback.
  for (const char* expected : {"[drives]", "A = a", "B = b", "C = c", "REMOVABLE", "B_CAPACITY_KBYTES = 1440",
                               "[ems]", "KBYTES = 8192", "[printers]", ";LPT1 =", "[tape]", "[security]",
                               ";MASTER_PASSWORD =", "[zip]", "ORVENDA_EMS_KBYTES"}) {
    SCOPED_TRACE(expected);
    EXPECT_NE(text.find(expected), std::string::npos);
  }
  // Section and key are matched without regard to case.
  EXPECT_EQ(GetSetting("DRIVES", "c"), "c");
  EXPECT_EQ(GetSettingNumber("ems", "kbytes", 0), 8192);
  EXPECT_EQ(GetSetting("printers", "LPT1", "fallback"), "fallback") << "documented but unset";
  EXPECT_EQ(GetSetting("nosuch", "KEY", "fb"), "fb");
}

TEST(Settings, FileEntriesEnvironmentAndFallbacks) {
  TempHome home;
  std::ofstream(OrvendaSettingsPath(), std::ios::binary)
      << "; hand-edited\r\n[Drives]\r\n  c = lists  \r\nA =\r\n[ems]\r\nkbytes = lots\r\n[printers]\r\nLPT2=/dev/usb/lp0\r\n";
  // The file was written behind the module's back, so values read earlier have to be dropped.
  ReloadSettings();
  EXPECT_EQ(GetSetting("drives", "C"), "lists") << "CR LF lines, blanks and case";
  EXPECT_EQ(GetSetting("drives", "A", "fb"), "") << "an entry set empty stays empty";
  EXPECT_EQ(GetSetting("drives", "B"), "b") << "built-in default for a missing entry";
  // An entry that is not a number gives the caller's fallback, not the built-in 8192.
  EXPECT_EQ(GetSettingNumber("ems", "KBYTES", 77), 77) << "not a number";
  EXPECT_EQ(GetSetting("printers", "LPT2"), "/dev/usb/lp0");
  {
    // The variable counts without a reload, and once the block ends the file's entry applies
    // again.
    ScopedEnv env("ORVENDA_EMS_KBYTES", "1024");
    EXPECT_EQ(GetSettingNumber("ems", "KBYTES", 0), 1024);
    ScopedEnv env2("ORVENDA_DRIVES_B_CAPACITY_KBYTES", "720");
    EXPECT_EQ(GetSettingNumber("drives", "b_capacity_kbytes", 0), 720);
  }
  EXPECT_EQ(GetSettingNumber("ems", "KBYTES", 77), 77);
}

TEST(Settings, PutSettingRewritesTheFileKeepingItsComments) {
  TempHome home;
  // Three different edits: an entry that stood commented out, one that replaces a value, and one
  // whose section does not exist yet.
  ASSERT_TRUE(PutSetting("security", "MASTER_PASSWORD", "digest123"));
  ASSERT_TRUE(PutSetting("ems", "KBYTES", "2048"));
  ASSERT_TRUE(PutSetting("newsection", "KEY", "value"));
  // The file holds one entry to a line, so a line feed in a key or value would split it into two
  // lines.
  EXPECT_FALSE(PutSetting("ems", "BAD\nKEY", "x"));
  EXPECT_FALSE(PutSetting("ems", "KEY", "two\nlines"));
  // Makes the checks below read what reached the file, not what is still in memory.
  ReloadSettings();
  EXPECT_EQ(GetSetting("security", "MASTER_PASSWORD"), "digest123");
  EXPECT_EQ(GetSettingNumber("ems", "KBYTES", 0), 2048);
  EXPECT_EQ(GetSetting("NEWSECTION", "key"), "value");
  const std::string text = Slurp(OrvendaSettingsPath());
  EXPECT_NE(text.find("; Expanded memory"), std::string::npos);
  EXPECT_EQ(text.find("KBYTES = 8192"), std::string::npos) << "the old value is replaced, not repeated";
  // The new entry sits in its section, before the next header.
  EXPECT_LT(text.find("MASTER_PASSWORD = digest123"), text.find("[zip]"));
  // No temporary file of the rewriting may stay behind beside the settings.
  for (const auto& entry : fs::directory_iterator(home.root())) {
    EXPECT_EQ(entry.path().filename().string().find(".orvtmp"), std::string::npos);
  }
}

TEST(Settings, PlacesFollowOrvendaHomeElseXdg) {
  // With ORVENDA_HOME set, the XDG places would not be consulted, so it has to be unset for the
  // first half.
  ScopedEnv home_env("ORVENDA_HOME", nullptr);
  ScopedEnv user_home("HOME", "/home/tester");
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ScopedEnv state("XDG_STATE_HOME", nullptr);
  EXPECT_EQ(OrvendaSettingsPath(), "/home/tester/.config/orvenda/orvenda.ini");
  EXPECT_EQ(OrvendaHomeDirectory(), "/home/tester/.local/share/orvenda");
  EXPECT_EQ(OrvendaLogDirectory(), "/home/tester/.local/state/orvenda");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/config");
    // The XDG convention has relative paths ignored, so the data directory stays at its default
    // under HOME.
    ScopedEnv relative("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(OrvendaSettingsPath(), "/xdg/config/orvenda/orvenda.ini");
    EXPECT_EQ(OrvendaHomeDirectory(), "/home/tester/.local/share/orvenda");
  }
  {
    // Unlike the XDG variables, a relative ORVENDA_HOME is accepted: it is joined to the current
    // directory and loses its trailing slash.
    ScopedEnv relative("ORVENDA_HOME", "rel/home/");
    EXPECT_EQ(OrvendaHomeDirectory(), (fs::current_path() / "rel/home").string()) << "made absolute";
  }
  // HOME is still set, yet settings, data and logs now lie together under this one directory.
  ScopedEnv portable("ORVENDA_HOME", "/opt/orvenda-data");
  EXPECT_EQ(OrvendaSettingsPath(), "/opt/orvenda-data/orvenda.ini");
  EXPECT_EQ(OrvendaHomeDirectory(), "/opt/orvenda-data");
  EXPECT_EQ(OrvendaLogDirectory(), "/opt/orvenda-data/log");
}

}  // namespace
