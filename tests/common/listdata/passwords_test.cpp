/*
 * Checks how passwords become salted digests in fixed-width list and directory fields, how the
 * six-digit master password is kept in a setting, and how the operator is asked for them. The
 * digest tests call the functions directly, and the master password tests go through the settings
 * file under a temporary home. The question tests write their message and directory files first,
 * put passwords into the global directory header and list entry, and then run a check in a child
 * process that reads its keys from a file. The child's result is 0 when the wanted outcome came
 * about.
 */
#include "common/listdata/passwords.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/windows.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "tests/common/listdata/keyed_child.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

// The loop variable must be unsigned: a plain char such as a0h may be negative, and the shift
// would then index before the digit table. As it stands, a0h gives digits[10] and digits[0], "a0".
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// A field is filled exactly: for width 10, one marker byte, 4 salt bytes and 5 digest bytes. With
// the salt held fixed, "SECRET" and "secret  " give the same bytes, so case and trailing blanks
// are dropped before hashing. An empty password gives no bytes, not a digest of nothing.
TEST(PasswordDigest, FieldBytesFollowTheLayout) {
  // Marker 01h, the salt, then the first bytes of PBKDF2-HMAC-SHA256 with
  // 20000 rounds of the upper-cased password (values from Python's hashlib).
  struct Case {
    const char* password;
    std::size_t width;
    std::string salt;
    const char* expected_hex;
    const char* note;
  };
  const Case cases[] = {
      {"SECRET", 10, std::string("\x01\x02\x03\x04", 4), "01218f0efe574b2862c2", "string[10]: 4 salt, 5 digest bytes"},
      {"secret  ", 10, std::string("\x01\x02\x03\x04", 4), "01218f0efe574b2862c2", "typed in lower case with blanks"},
      {"REPORT", 8, std::string("\x09\x08\x07", 3), "0109080737ed8b08", "string[8]: 3 salt, 4 digest bytes"},
      {"", 10, std::string("\x01\x02\x03\x04", 4), "", "no password: an empty field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Hex(MakePasswordDigestWithSalt(c.password, c.width, c.salt)), c.expected_hex);
  }
}

TEST(PasswordDigest, StoredFieldNeverHoldsTheText) {
  StringField<10> first{}, second{};
  StorePassword(first, "MAILROOM");
  StorePassword(second, "MAILROOM");
  // The stored length says nothing about the password: eight letters were typed, yet the field is
  // full at 10.
  EXPECT_EQ(first.length, 10);
  EXPECT_EQ(static_cast<std::uint8_t>(first.chars[0]), kPasswordDigestMarker);
  EXPECT_EQ(first.Text().find("MAIL"), std::string::npos);
  EXPECT_NE(first.Text(), second.Text()) << "each digest has its own salt";
  struct Case {
    const char* typed;
    bool matches;
  };
  // Both fields must accept the same answers although their bytes differ, so the comparison has to
  // take the salt out of the field it is given. The near misses, one letter short and one too
  // many, show that the whole password counts.
  const Case cases[] = {{"MAILROOM", true}, {"mailroom", true}, {"MAILROOM  ", true},
                        {"MAILROO", false}, {"MAILROOMS", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(PasswordMatches(first, c.typed), c.matches);
    EXPECT_EQ(PasswordMatches(second, c.typed), c.matches);
  }
  // Storing an empty password clears the field. An empty answer doesn't match a cleared field, so
  // callers have to ask PasswordIsSet first to learn that no password is needed.
  StorePassword(first, "");
  EXPECT_FALSE(PasswordIsSet(first));
  EXPECT_FALSE(PasswordMatches(first, ""));
}

// Set puts plain text into the field without the marker byte, as StorePassword would not. Such a
// field is still compared as text, without regard to case but over its full length: "OLDPAS"
// fails.
TEST(PasswordDigest, FieldsWrittenBeforeDigestsStillCompare) {
  StringField<10> old{};
  old.Set("OLDPASS");
  EXPECT_TRUE(PasswordMatches(old, "oldpass"));
  EXPECT_FALSE(PasswordMatches(old, "OLDPAS"));
}

// Settings are written under a temporary home built for the test at hand. The first test relies on
// this, since it expects no master password at the start.
class MasterPasswordTest : public ::testing::Test {
 protected:
  TempHome home_;
};

TEST_F(MasterPasswordTest, NoneUntilSetAndKeptAsADigest) {
  EXPECT_FALSE(MasterPasswordSet());
  EXPECT_FALSE(MasterPasswordMatches("000000"));
  EXPECT_FALSE(MasterPasswordMatches(""));
  // Too short, too long, a letter among the digits, and empty: the master password is exactly six
  // digits. A refused value must leave the setting unset, which is checked after the loop.
  const char* refused[] = {"12345", "1234567", "12345A", ""};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(SetMasterPassword(text));
  }
  EXPECT_FALSE(MasterPasswordSet());
  ASSERT_TRUE(SetMasterPassword("654321"));
  EXPECT_TRUE(MasterPasswordMatches("654321"));
  EXPECT_FALSE(MasterPasswordMatches("654320"));
  // The raw file is read, not the setting, so that the digits would be found wherever they had
  // been written.
  const std::string ini = ReadHostText(OrvendaSettingsPath());
  EXPECT_EQ(ini.find("654321"), std::string::npos);
  // rfind with start position 0 can match at the very beginning alone, so this is a "starts with"
  // test.
  EXPECT_EQ(GetSetting("security", "MASTER_PASSWORD").rfind("scrypt:16:8:2:", 0), 0u);
  // The mask keeps the nine read, write and execute bits; what is left must be read and write for
  // the owner, 0600.
  EXPECT_EQ(std::filesystem::status(OrvendaSettingsPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "a file holding the digest is the owner's alone";
  // A setting that is no digest opens nothing.
  ASSERT_TRUE(PutSetting("security", "MASTER_PASSWORD", "654321"));
  EXPECT_FALSE(MasterPasswordMatches("654321"));
}

TEST_F(MasterPasswordTest, SettingsOfTheOlderFastDigestStillOpenAndAreReplaced) {
  // The 10-byte field digest of 135790 with the salt 01 02 03 04, as the
  // setting was written before the slow digest.
  const std::string field = MakePasswordDigestWithSalt("135790", 10, "\x01\x02\x03\x04");
  // Ten field bytes become 20 hex digits, the form in which the setting held the older digest.
  std::string hex;
  for (unsigned char c : field) hex += fmt::format("{:02x}", c);
  ASSERT_EQ(hex.size(), 20u);
  ASSERT_TRUE(PutSetting("security", "MASTER_PASSWORD", hex));
  EXPECT_TRUE(MasterPasswordSet());
  // The wrong answer has to come first, while the old form is still there. A right answer has a
  // side effect: MasterPasswordMatches rewrites the setting in the slow form.
  EXPECT_FALSE(MasterPasswordMatches("135791"));
  EXPECT_EQ(GetSetting("security", "MASTER_PASSWORD"), hex) << "a wrong answer changes nothing";
  EXPECT_TRUE(MasterPasswordMatches("135790"));
  EXPECT_EQ(GetSetting("security", "MASTER_PASSWORD").rfind("scrypt:", 0), 0u) << "replaced by the slow form";
  // This second match reads the setting rewritten by the match before it, so it proves that the
  // new digest belongs to the same password.
  EXPECT_TRUE(MasterPasswordMatches("135790"));
}

TEST_F(MasterPasswordTest, DamagedSlowDigestsOpenNothing) {
  // The intact digest is matched first, so the refusals below come from the damage and not from a
  // digest that was no good to begin with.
  const std::string good = MakeMasterPasswordDigest("246802");
  ASSERT_TRUE(MasterDigestMatches(good, "246802"));
  // What follows the three numbers is kept, so the cases can change the numbers alone, shorten the
  // rest by one digit, or put "zz" where hex digits belong. The last case replaces the final two
  // digits: an ending in 0 becomes "11" and another becomes "00", so the last digit is certain to
  // differ.
  const std::string tail = good.substr(std::string("scrypt:16:8:2:").size());
  const std::string cases[] = {
      "scrypt:30:8:1:" + tail,  // would take 128 GiB: refused before any work
      "scrypt:16:99:1:" + tail,
      "scrypt:16:8:9:" + tail,
      "scrypt:16:8:2:" + tail.substr(1),
      "scrypt:16:8:2:zz" + tail.substr(2),
      "scrypt:16:8:" + tail,  // a part missing
      "bcrypt:16:8:1:" + tail,
      good.substr(0, good.size() - 2) + (good.back() == '0' ? "11" : "00"),
  };
  for (const std::string& setting : cases) {
    SCOPED_TRACE(setting);
    EXPECT_FALSE(MasterDigestMatches(setting, "246802"));
  }
  EXPECT_FALSE(MasterDigestMatches(good, "24680"));
  // Five digits give an empty string instead of a digest, so a caller can tell refusal by empty().
  EXPECT_TRUE(MakeMasterPasswordDigest("24680").empty());
  EXPECT_NE(MakeMasterPasswordDigest("246802"), good) << "a fresh salt each time";
}

// --- the questions -----------------------------------------------------------------------
// The messages answer only to keys of their own, so a wrong message, or one
// too many, leaves the key file out of step and the child ends early:
// 24 takes a letter A-P, 25 takes X, Y or N, 51 takes "/", 55 Y or N.
// Passwords typed use only Q to W, which answer none of them.
std::vector<std::uint8_t> MessageRecord(std::string_view line, int answer_set) {
  // Layout of a message record: the length in byte 20, the text from byte 21, the answer set in
  // the last byte, 173. The text therefore has room for 152 characters, and no check is made here.
  std::vector<std::uint8_t> record(174, 0);
  record[20] = static_cast<std::uint8_t>(line.size());
  std::copy(line.begin(), line.end(), record.begin() + 21);
  record[173] = static_cast<std::uint8_t>(answer_set);
  return record;
}

class PasswordQuestionTest : public ::testing::Test {
 protected:
  // ListDirectory and RunFlags are globals that outlive a fixture, so they are put back here. A
  // test starts with the list password "TUV" and no manager password.
  void SetUp() override {
    // Message n sits at (n - 1) * 174, so 24 starts at byte 23 * 174 = 4002. The file ends with
    // message 55, and the records not named below stay zero.
    std::vector<std::uint8_t> file(174 * 55, 0);
    const struct {
      int n;
      const char* line;
      int set;
    } messages[] = {{24, "Invalid Password", 10}, {25, "Access Denied", 9}, {51, "Wrong Manager Password", 12},
                    {55, "New Manager Password: ^", 2}};
    for (const auto& m : messages) {
      const std::vector<std::uint8_t> record = MessageRecord(m.line, m.set);
      std::copy(record.begin(), record.end(), file.begin() + (m.n - 1) * 174);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // child opens it.
    std::ofstream(home_.Work("QV-ERROR.MSG"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::ofstream(home_.Work("QV-DIR.3"), std::ios::binary) << std::string(188 * 2, '\0');
    ListDirectory.DirHeader = DirectoryHeader{};
    ListDirectory.CurrentEntry = ListEntry{};
    StorePassword(ListDirectory.CurrentEntry.ListPassword, "TUV");
    RunFlags.BatchRunActive = false;
  }

  // The leading :: is needed, as the plain name would find this member again. The body is a bare
  // function pointer and takes what it needs from the globals set beforehand.
  int RunWithKeys(const std::string& keys, int (*body)()) {
    return ::RunWithKeys(home_.root() + "/keys.txt", keys, body);
  }

  TempHome home_;
};

// The bodies return 0 for the wanted outcome, so a question needs one body for refusal and another
// for acceptance.
int ListPasswordRefused() { return CheckListPassword() ? 1 : 0; }
int ListPasswordAccepted() { return CheckListPassword() ? 0 : 1; }
int ManagerPasswordRefused() { return CheckManagerPassword() ? 1 : 0; }
int ManagerPasswordAccepted() { return CheckManagerPassword() ? 0 : 1; }

// The letters a and b answer message 24 after the first two wrong passwords, and x answers message
// 25 after the third, which ends the question.
TEST_F(PasswordQuestionTest, ThreeWrongListPasswordsGiveMessages24_24_25) {
  EXPECT_EQ(RunWithKeys("\"QQQ\" Return a \"RRR\" Return b \"SSS\" Return x", ListPasswordRefused), 0);
}

// List, manager and master passwords are set at the same time, so a case shows one being accepted
// while the others are there as well.
TEST_F(PasswordQuestionTest, ListPasswordAcceptsListManagerAndMasterPasswords) {
  StorePassword(ListDirectory.DirHeader.ManagerPassword, "WWW");
  ASSERT_TRUE(SetMasterPassword("135790"));
  struct Case {
    const char* keys;
    const char* note;
  };
  const Case cases[] = {
      {"\"TUV\" Return", "the list password"},
      {"\"tuv\" Return", "in lower case"},
      {"\"QQQ\" Return a \"TUV\" Return", "on the second try"},
      {"\"WWW\" Return", "the manager password"},
      {"\"135790\" Return", "the master password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(RunWithKeys(c.keys, ListPasswordAccepted), 0);
  }
}

TEST_F(PasswordQuestionTest, NoQuestionWithoutAPasswordAndF10GivesUp) {
  ListDirectory.CurrentEntry.ListPassword.Set("");
  EXPECT_EQ(RunWithKeys("", ListPasswordAccepted), 0) << "nothing is asked";
  StorePassword(ListDirectory.CurrentEntry.ListPassword, "TUV");
  EXPECT_EQ(RunWithKeys("F10", ListPasswordRefused), 0) << "F10: no message, no choice";
}

TEST_F(PasswordQuestionTest, ManagerPassword) {
  EXPECT_EQ(RunWithKeys("", ManagerPasswordAccepted), 0) << "none set: true at once";
  StorePassword(ListDirectory.DirHeader.ManagerPassword, "WWW");
  ASSERT_TRUE(SetMasterPassword("135790"));
  EXPECT_EQ(RunWithKeys("\"WWW\" Return", ManagerPasswordAccepted), 0);
  EXPECT_EQ(RunWithKeys("\"135790\" Return", ManagerPasswordAccepted), 0);
  // Unlike the list password, the manager password gets a single try: one wrong answer, message 51
  // answered by "/", and the result is false.
  EXPECT_EQ(RunWithKeys("\"TUV\" Return /", ManagerPasswordRefused), 0) << "a list password is no manager password";
  EXPECT_EQ(RunWithKeys("Return", ManagerPasswordRefused), 0) << "an empty answer: no message";
}

// The change is checked inside the body, in the process that made it. The test then looks at what
// reached the directory file.
int NewManagerPasswordStored() {
  ChangeManagerPassword();
  return PasswordMatches(ListDirectory.DirHeader.ManagerPassword, "TUV") ? 0 : 1;
}

TEST_F(PasswordQuestionTest, NewManagerPasswordIsTypedTwiceAndStoredAsADigest) {
  // Two different answers first (message 24), then the same twice and "Y".
  EXPECT_EQ(RunWithKeys("\"TUV\" Return \"TUW\" Return a \"TUV\" Return \"TUV\" Return y", NewManagerPasswordStored), 0);
  const std::string directory = ReadHostText(home_.Work("QV-DIR.3"));
  // The field takes bytes 52 to 62: one length byte and ten characters, hence at least 63.
  ASSERT_GE(directory.size(), 63u);
  EXPECT_EQ(static_cast<std::uint8_t>(directory[52]), 10) << "string[10] at offset 52, full";
  EXPECT_EQ(static_cast<std::uint8_t>(directory[53]), kPasswordDigestMarker);
  EXPECT_EQ(directory.find("TUV"), std::string::npos);
}

}  // namespace
