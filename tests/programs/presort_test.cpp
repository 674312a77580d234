// OV-BULKA run headless through the launcher on synthetic postal tables:
// the worked examples of the presort over the bytes of .SCK and .PRE, the
// class minimums and the ZIP+4 share, parameter errors from a script and
// from the screen, and a cancel that leaves no presort files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/programs/presort_fixture.h"

namespace {

using namespace presort_test;

// Bytes of a file as hex pairs, 15 to a line (a .SCK record a line).
std::string HexLines(const std::string& bytes, std::size_t per_line) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    out += (i + 1) % per_line == 0 ? '\n' : ' ';
  }
  return out;
}

std::vector<Name> SameZip(int count, const std::string& zip) { return std::vector<Name>(static_cast<std::size_t>(count), Name{zip, "", 0}); }

std::int32_t I32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return static_cast<std::int32_t>(v);
}
int I16At(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8));
}

class PresortProgramTest : public ::testing::Test {
 protected:
  PresortHome home_;
};

TEST_F(PresortProgramTest, AFiveDigitPackOfAThousandPiecesMakesTwoEvenSacks) {
  // Third Class, no automation, one ZIP: one 5-digit pack of 1,000 pieces,
  // sack minimum 125 and maximum 730, packs of at most 250.
  home_.WriteList(SameZip(1000, "10001"), {.FunctionCode = 7, .RouteField = false});
  home_.WriteScript({"SET WEIGHT=1.00 THICKNESS=0.03 SACKTYPE=3 MINPACK=10 MAXPACK=250",
                     "SET MIN5=125 MAX5=730 MIN3=125 MAX3=730 MINS=125 MAXS=730 ORDER=1"});
  const ChildResult r = home_.Launch();
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  // 625 = 1000 / 2 + 125: portions of 250, 250 and 125, then 250 and 125.
  EXPECT_EQ(HexLines(ReadHostBytes(home_.ListFile(".SCK")), 15),
            "23 03 71 02 FA 00 00 00 00 00 00 11 27 00 00\n"
            "23 00 00 00 FA 00 00 00 00 00 FA 11 27 00 00\n"
            "23 00 00 00 7D 00 00 00 00 01 F4 11 27 00 00\n"
            "23 02 77 01 FA 00 00 00 00 02 71 11 27 00 00\n"
            "23 00 00 00 7D 00 00 00 00 03 6B 11 27 00 00\n");
  const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
  ASSERT_EQ(pre.size(), 512u);
  EXPECT_EQ(pre[0], 3) << "Third Class";
  EXPECT_EQ(I32At(pre, 10), 1000);
  EXPECT_EQ(I32At(pre, 14), 0);
  EXPECT_EQ(I16At(pre, 18), 10);
  EXPECT_EQ(I16At(pre, 20), 250);
  EXPECT_EQ(I16At(pre, 26), 125) << "5-digit minimum";
  EXPECT_EQ(I16At(pre, 36), 730) << "5-digit maximum";
  EXPECT_EQ(HexLines(pre.substr(43, 6), 6), "81 00 00 00 00 00\n") << "1.0 ounces";
  EXPECT_EQ(I32At(pre, 60), 2) << "5-digit tier sacks";
  EXPECT_EQ(I32At(pre, 64), 1000) << "5-digit tier pieces";
  EXPECT_EQ(home_.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-labrp"}));
}

TEST_F(PresortProgramTest, HundredNonUspsPiecesMakeOneSackRecordOf102) {
  std::vector<Name> names = SameZip(300, "10001");
  for (int i = 0; i < 100; ++i) names.push_back({i % 2 == 0 ? "99912" : "1234", "", 0});
  home_.WriteList(names, {.FunctionCode = 7, .RouteField = false});
  home_.WriteScript({"SET MINPACK=10 MAXPACK=250 MIN5=125 MAX5=730 MIN3=125 MAX3=730 MINS=125 MAXS=250"});
  const ChildResult r = home_.Launch();
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  const std::string sck = ReadHostBytes(home_.ListFile(".SCK"));
  ASSERT_GE(sck.size(), 15u);
  // Pieces div sacks + sacks + 1 = 100 + 1 + 1 in the sack count; the
  // portion holds the 100 pieces, after the 300 USPS pieces of .PPF.
  EXPECT_EQ(HexLines(sck.substr(sck.size() - 15), 15), "09 01 66 00 64 00 00 00 00 01 2C 00 00 00 00\n");
  EXPECT_EQ(ReadHostBytes(home_.ListFile(".PPF")).size(), 400u * 3);
  const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
  EXPECT_EQ(I32At(pre, 10), 300);
  EXPECT_EQ(I32At(pre, 14), 100);
  EXPECT_EQ(I32At(pre, 80), 100) << "the residual tier holds the non-USPS pieces";
}

// The class minimums after the sort: the message, or a presort.
TEST_F(PresortProgramTest, ClassMinimumsAskBeforePresortingTooFewPieces) {
  struct Case {
    int code;
    int names;
    std::string set_line;
    std::string keys;
    std::string message;  // on the screen the run leaves; empty: none, a presort is made
    const char* note;
  };
  const Case cases[] = {
      {5, 499, "SET WEIGHT=1.0", "", "First Class requires 500 pieces", "499 First Class pieces"},
      {5, 499, "SET WEIGHT=1.0", "N", "", "answered N: presorted anyway"},
      {5, 499, "SET WEIGHT=1.0 CONTINUE=Y", "", "", "CONTINUE=Y: no question"},
      {5, 500, "SET WEIGHT=1.0", "", "", "500 pieces are enough"},
      {7, 199, "SET WEIGHT=4.1", "", "", "199 pieces of 4.1 ounces weigh 50.9 pounds"},
      {7, 199, "SET WEIGHT=4.0", "", "For 3rd Class you need 200 pcs or 50 lbs", "49.75 pounds"},
      {7, 200, "SET WEIGHT=1.0", "", "", "200 pieces are enough"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    home_.WriteList(SameZip(c.names, "10001"), {.FunctionCode = c.code, .RouteField = false});
    home_.WriteScript({c.set_line});
    const ChildResult r = home_.Launch(c.keys);
    const std::string screen = home_.ScreenText();
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err << screen;
      const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
      ASSERT_EQ(pre.size(), 512u);
      EXPECT_EQ(I32At(pre, 10), c.names);
      EXPECT_EQ(ReadHostBytes(home_.ListFile(".PPF")).size(), static_cast<std::size_t>(c.names) * 3);
    } else {
      EXPECT_NE(screen.find("Message No 151"), std::string::npos) << screen;
      EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
      EXPECT_FALSE(fs::exists(home_.ListFile(".PRE")));
    }
    for (const char* extension : {".PRE", ".PPF", ".SCK", ".ORD"}) fs::remove(home_.ListFile(extension));
  }
}

// Automation needs 85 percent ZIP+4 pieces; the share is rounded up by
// 0.0005 before the test, so 84.96 percent passes and 84.94 does not.
TEST_F(PresortProgramTest, AutomationTakesAZipPlus4ShareOf8496Percent) {
  const auto list = [](int zip_plus4) {
    std::vector<Name> names;
    for (int i = 0; i < 5000; ++i) names.push_back({i < zip_plus4 ? "10001-1234" : "10001", "", 0});
    return names;
  };
  home_.WriteList(list(4248), {.FunctionCode = 13, .RouteField = false});  // Third Class, tray-based
  home_.WriteScript({"SET WEIGHT=1.0"});
  ChildResult r = home_.Launch();
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
  float share = 0;
  std::memcpy(&share, pre.data() + 172, 4);
  EXPECT_NEAR(share, 0.8501, 1e-6);
  EXPECT_EQ(pre[196], 1) << "tray-based automation kept";
  EXPECT_EQ(pre[180], 1) << "ZIP+4 counted";

  fs::remove(home_.ListFile(".PRE"));
  home_.WriteList(list(4247), {.FunctionCode = 13, .RouteField = false});
  r = home_.Launch();
  const std::string screen = home_.ScreenText();
  EXPECT_NE(screen.find("Message No 117"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Only 84.9 Percent"), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(home_.ListFile(".PRE")));
}

TEST_F(PresortProgramTest, AnAutomationCodeIsFoldedBackAndItsFlagsKept) {
  // 15: Second Class (6) with DMM M815, package-based 2-tier (+ 9).
  home_.WriteList(GeneratedList(2000), {.FunctionCode = 15});
  home_.WriteScript({"SET WEIGHT=1.0"});
  const ChildResult r = home_.Launch();
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  EXPECT_EQ(home_.FunctionCode(), 6);
  const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
  EXPECT_EQ(pre[0], 2);
  EXPECT_EQ(pre[51], 1) << "package-based";
  EXPECT_EQ(pre[182], 1) << "two-tier";
  EXPECT_EQ(pre[183], 0) << "barcoded";
  EXPECT_EQ(pre[205], 0) << "Second Class: no letter flag";
}

// A check that fails in a script run shows its message; the screen then
// waits for the operator (here: no more keys), and nothing is written.
TEST_F(PresortProgramTest, BadScriptParametersGetTheirMessages) {
  struct Case {
    int code;
    std::string set_line;
    std::string message;
    std::string text;
  };
  const Case cases[] = {
      {7, "SET WEIGHT=0", "Message No 67", "Piece Weight Must Be Greater Than 0"},
      {7, "SET THICKNESS=0", "Message No 67", "Piece Thickness Must Be Greater Than 0"},
      {7, "SET WEIGHT=16.5", "Message No 179", "16.0 Oz for 3rd Class Sorts"},
      {5, "SET WEIGHT=11.5", "Message No 179", "11.0 Oz for 1st Class Sorts"},
      {19, "SET WEIGHT=3.5", "Message No 179", "3.0 Oz for Package-Based Sorts"},
      {7, "SET MINPACK=127", "Message No 67", "Minimum Pack Size Must Be Between 1-127"},
      {7, "SET ORDER=5", "Message No 67", "Valid entries are 1,2,3 or 4"},
      {7, "SET MINPACK=10 MIN5=125 MAX5=130", "Message No 67", "5 Digit Max Must Be Greater Than 135"},
      {7, "SET MINPACK=2 MIN5=125 MAX5=600", "Message No 67", "5 Digit Max Must Be Less Than 511"},
      {7, "SET MINPACK=10 MAXPACK=10", "Message No 67", "Max Pack Size Must Be Greater Than 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set_line);
    home_.WriteList(SameZip(300, "10001"), {.FunctionCode = c.code, .RouteField = false});
    home_.WriteScript({c.set_line});
    const ChildResult r = home_.Launch();
    EXPECT_NE(r.status, 0);
    const std::string screen = home_.ScreenText();
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.text), std::string::npos) << screen;
    EXPECT_FALSE(fs::exists(home_.ListFile(".PRE")));
  }
}

TEST_F(PresortProgramTest, TheLimitsOfTheChecksAreAccepted) {
  home_.WriteList(SameZip(2000, "10001"), {.FunctionCode = 7, .RouteField = false});
  home_.WriteScript({"SET MINPACK=126 MAXPACK=300 MIN5=0 MAX5=730 MIN3=125 MAX3=730 MINS=125 MAXS=730"});
  const ChildResult r = home_.Launch();
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
  EXPECT_EQ(I16At(pre, 18), 126);
  // A 5-digit minimum of 0 makes no 5-digit packs: the pieces go into
  // 3-digit packs (pack level 3 in every sack record).
  const std::string sck = ReadHostBytes(home_.ListFile(".SCK"));
  ASSERT_FALSE(sck.empty());
  for (std::size_t at = 0; at < sck.size(); at += 15) EXPECT_EQ(static_cast<unsigned char>(sck[at]) >> 4, 3) << at;
}

// Typed on the screen: the weight field emptied and 0 typed, then F2.
TEST_F(PresortProgramTest, ABadWeightTypedOnTheScreenIsRefused) {
  home_.WriteList(SameZip(300, "10001"), {.FunctionCode = 7, .RouteField = false, .ScriptActive = false});
  const ChildResult r = home_.Launch("Return Del Del Del Del Del \"0\" F2");
  EXPECT_NE(r.status, 0);
  const std::string screen = home_.ScreenText();
  EXPECT_NE(screen.find("Message No 67"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Piece Weight Must Be Greater Than 0"), std::string::npos) << screen;
}

// The hand-over files and the work files the run may leave.
const char* const kRunFiles[] = {".PRE", ".PPF", ".SCK", ".ORD", ".$$$", ".NST", ".PCK", ".LFT", ".LZ4", ".AAD",
                                 ".$PF", ".$CK", ".$RD", ".$RE", ".001", ".PSL"};

TEST_F(PresortProgramTest, ACancelledPresortLeavesNoPresortFiles) {
  struct Case {
    std::string keys;
    const char* note;
  };
  // Selection: none (Return); the parameters accepted (F2); the list is
  // sorted (Return takes the default N).
  const Case cases[] = {
      {"Return F10 \"Y\"", "F10 at the parameter screen"},
      {"Return F2 Return F10 \"Y\"", "F10 at the end menu"},
      {"Return F2 F10", "F10 at the question whether the list is in ZIP order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // A complete presort from an earlier run stands there first.
    home_.WriteList(SameZip(300, "10001"), {.FunctionCode = 7, .RouteField = false});
    home_.WriteScript({"SET WEIGHT=1.0"});
    ASSERT_EQ(home_.Launch().status, 0);
    ASSERT_TRUE(fs::exists(home_.ListFile(".PRE")));
    home_.WriteList(SameZip(300, "10001"), {.FunctionCode = 7, .RouteField = false, .ScriptActive = false});
    const ChildResult r = home_.Launch(c.keys);
    EXPECT_EQ(r.status, 0) << r.err << home_.ScreenText();
    for (const char* extension : kRunFiles) EXPECT_FALSE(fs::exists(home_.ListFile(extension))) << extension;
    EXPECT_EQ(home_.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-main"})) << "back to OV-MAIN";
  }
}

// End-menu choice 9 packs the same sorted work file again; the files are
// those of a single run.
TEST_F(PresortProgramTest, RepackingGivesTheSameFilesAsOneRun) {
  const std::vector<Name> names = GeneratedList(3000);
  home_.WriteList(names, {.FunctionCode = 7, .RouteField = false, .ScriptActive = false});
  ASSERT_EQ(home_.Launch("Return F2 Return F2").status, 0) << home_.ScreenText();
  std::vector<std::string> once;
  for (const char* extension : {".PPF", ".SCK", ".ORD"}) once.push_back(ReadHostBytes(home_.ListFile(extension)));
  home_.WriteList(names, {.FunctionCode = 7, .RouteField = false, .ScriptActive = false});
  const ChildResult r = home_.Launch("Return F2 Return F9 F2 F2");
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  std::vector<std::string> twice;
  for (const char* extension : {".PPF", ".SCK", ".ORD"}) twice.push_back(ReadHostBytes(home_.ListFile(extension)));
  EXPECT_EQ(once, twice);
  EXPECT_FALSE(once[0].empty());
}

// A list already in ZIP order needs no sort and gives the sorted run's
// files; one out of order is caught and the script run ends.
TEST_F(PresortProgramTest, TheInOrderPathChecksTheOrder) {
  std::vector<Name> names;
  for (int zip = 10001; zip < 10061; ++zip) {
    for (int i = 0; i < 20; ++i) names.push_back({std::to_string(zip), "", 0});
  }
  home_.WriteList(names, {.FunctionCode = 7, .RouteField = false});
  home_.WriteScript({"SET SORT=N"});
  ASSERT_EQ(home_.Launch().status, 0) << home_.ScreenText();
  const std::string sorted = ReadHostBytes(home_.ListFile(".SCK")) + ReadHostBytes(home_.ListFile(".PPF"));
  home_.WriteScript({"SET SORT=Y"});
  ASSERT_EQ(home_.Launch().status, 0) << home_.ScreenText();
  EXPECT_EQ(ReadHostBytes(home_.ListFile(".SCK")) + ReadHostBytes(home_.ListFile(".PPF")), sorted);

  std::swap(names[5], names[500]);
  home_.WriteList(names, {.FunctionCode = 7, .RouteField = false});
  (void)home_.Launch();
  const std::string screen = home_.ScreenText();
  EXPECT_NE(screen.find("Message No 111"), std::string::npos) << screen;
  EXPECT_NE(screen.find("At Record 7"), std::string::npos) << screen;
  // Return to the message; the operator now chooses (no selection) and
  // leaves at the parameter screen: the script state is gone.
  home_.WriteList(names, {.FunctionCode = 7, .RouteField = false});
  const ChildResult r = home_.Launch("Return Return F10 \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err << home_.ScreenText();
  EXPECT_EQ(home_.ScriptActive(), 0) << "the script run ended";
}

// The screen's hints: 1.6 ounces in No 3 sacks give a sack maximum of
// 45 pounds / 1.6 = 450 and a minimum of 15 pounds / 1.6 = 150, lowered to
// 125 for Third Class; a thickness of 0.03 gives 200 pieces in six inches.
TEST_F(PresortProgramTest, TheParameterScreenWorksOutTheSackLimitsFromTheWeight) {
  home_.WriteList(SameZip(300, "10001"), {.FunctionCode = 7, .RouteField = false, .ScriptActive = false});
  (void)home_.Launch("Return Del Del Del Del Del \"1.6\" Down");
  const std::vector<std::string> screen = home_.Screen();
  const auto row_with = [&screen](const std::string& text) {
    for (const std::string& line : screen) {
      if (line.find(text) != std::string::npos) return line;
    }
    return std::string();
  };
  EXPECT_NE(row_with("Piece Weight").find("1.600"), std::string::npos) << row_with("Piece Weight");
  for (const char* level : {"5 Digit", "3 Digit", "State"}) {
    const std::string row = row_with(std::string(level) + " ");
    EXPECT_NE(row.find("  125       450"), std::string::npos) << row;
  }
  EXPECT_NE(row_with("Maximum Pack Size").find("200 pc - 6\" max"), std::string::npos);
  EXPECT_NE(row_with("Sack Type").find("3 No 3 (45 lbs)"), std::string::npos);
}

// OVSACKS.SET: F9 with no file writes all three records, the built-in sets
// for the other classes and the screen for this one; F8 loads the class's
// set, and First Class's sack type "T" is sack type 0 once taken over.
TEST_F(PresortProgramTest, ParameterSetsAreSavedAndLoaded) {
  home_.WriteList(SameZip(600, "10001"), {.FunctionCode = 5, .RouteField = false, .ScriptActive = false});
  (void)home_.Launch("Return F9 F10 \"Y\"");
  const std::string sets = ReadHostBytes(home_.Work("OVSACKS.SET"));
  ASSERT_EQ(sets.size(), 3u * 126);
  // Record 1, Second Class, as built in: WEIGHT "1.000" LETTER "N"
  // THICKNESS "0.03" LOWHI "L" SACKTYPE "1" DOCR "N" MAKESMALL "N"
  // MINPACK " 6" MAXPACK " 24", the levels "  24" and " 300", ORDER "1",
  // ORIGIN "N"; each field a length byte and 5 characters.
  std::string second;
  const auto field = [&second](const std::string& text) {
    second += static_cast<char>(text.size());
    second += text + std::string(5 - text.size(), '\0');
  };
  for (const char* text : {"1.000", "N", "0.03", "L", "1", "N", "N", " 6", " 24"}) field(text);
  for (int level = 0; level < 5; ++level) {
    field("  24");
    field(" 300");
  }
  field("1");
  field("N");
  EXPECT_EQ(sets.substr(126, 126), second);
  // Record 0, First Class, from the screen: the weight as shown, SACKTYPE
  // "1" (trays), the tray limits of 0.03 inch pieces.
  EXPECT_EQ(sets.substr(0, 6), std::string("\x05" "1.000"));
  EXPECT_EQ(sets.substr(4 * 6, 2), std::string("\x01" "1"));
  EXPECT_EQ(sets.substr(9 * 6, 6), std::string("\x05" "  525"));
  EXPECT_EQ(sets.substr(10 * 6, 6), std::string("\x05" "  700"));

  // The built-in First Class set loaded with F8, accepted, sorted, packed.
  fs::remove(home_.Work("OVSACKS.SET"));
  const ChildResult r = home_.Launch("Return F8 F2 Return F2");
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
  ASSERT_EQ(pre.size(), 512u);
  EXPECT_EQ(pre[49], 0) << "sack type T";
  EXPECT_EQ(I16At(pre, 22 + 4), 375) << "the set's 5-digit minimum";
  EXPECT_EQ(I16At(pre, 32 + 4), 500) << "the set's 5-digit maximum";
}

// High to low: the pieces of the highest ZIP code come first, each ZIP's
// pieces still in record order.
TEST_F(PresortProgramTest, HighToLowPacksStartAtTheHighestZip) {
  std::vector<Name> names;
  for (int i = 0; i < 300; ++i) names.push_back({i % 3 == 0 ? "10001" : i % 3 == 1 ? "10002" : "10003", "", 0});
  home_.WriteList(names, {.FunctionCode = 7, .RouteField = false});
  home_.WriteScript({"SET LOWHI=H MIN5=50 MAX5=730 MIN3=125 MAX3=730 MINS=125 MAXS=730"});
  const ChildResult r = home_.Launch();
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  const std::string ppf = ReadHostBytes(home_.ListFile(".PPF"));
  ASSERT_EQ(ppf.size(), 900u);
  // Records 3, 6, 9 ... hold 10003.
  EXPECT_EQ(HexLines(ppf.substr(0, 9), 9), "00 00 03 00 00 06 00 00 09\n");
  EXPECT_EQ(HexLines(ppf.substr(300, 9), 9), "00 00 02 00 00 05 00 00 08\n");
  const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
  EXPECT_EQ(I32At(pre, 60), 3) << "three 5-digit sacks";
}

// A run that dies (here: no keys left at the end menu) leaves no work file.
TEST_F(PresortProgramTest, ARunThatEndsEarlyTakesItsWorkFilesWithIt) {
  home_.WriteList(SameZip(300, "10001"), {.FunctionCode = 7, .RouteField = false, .ScriptActive = false});
  const ChildResult r = home_.Launch("Return F2 Return");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(home_.ScreenText().find("Re-Pack"), std::string::npos) << "stopped at the end menu";
  for (const char* extension : kRunFiles) EXPECT_FALSE(fs::exists(home_.ListFile(extension))) << extension;
}

// A presort that cannot start says why and leaves the list's last presort
// as it was.
TEST_F(PresortProgramTest, ADamagedPostalTableStopsThePresortBeforeItStarts) {
  home_.WriteList(SameZip(300, "10001"), {.FunctionCode = 7, .RouteField = false});
  home_.WriteScript({"SET WEIGHT=1.0"});
  ASSERT_EQ(home_.Launch().status, 0);
  const std::string summary = ReadHostBytes(home_.ListFile(".PRE"));
  ASSERT_EQ(summary.size(), 512u);
  // The launcher puts a missing shipped table back, so the table is damaged.
  WriteHostBytes(home_.Work("QV.SD3"), "QV");
  const ChildResult r = home_.Launch();
  const std::string screen = home_.ScreenText();
  EXPECT_NE(screen.find("Message No 144"), std::string::npos) << screen;
  EXPECT_NE(screen.find("QV.SD3 Is Missing Or Damaged"), std::string::npos) << screen;
  EXPECT_EQ(ReadHostBytes(home_.ListFile(".PRE")), summary);
}

// Pieces that join no pack: four in each of 60 prefixes, each prefix its
// own partition, too few for any pack. A residual of exactly the level-5
// maximum makes one sack; one piece more makes two, evenly filled.
TEST_F(PresortProgramTest, TheResidualIsSpreadEvenlyOverItsSacks) {
  struct Case {
    int extra;
    std::vector<int> sacks;  // pieces of each residual sack
  };
  for (const Case& c : {Case{0, {240}}, Case{1, {121, 120}}}) {
    SCOPED_TRACE(c.extra);
    std::vector<Name> names;
    for (int prefix = 100; prefix < 160; ++prefix) {
      for (int i = 0; i < 4; ++i) names.push_back({std::to_string(prefix * 100 + i), "", 0});
    }
    for (int i = 0; i < c.extra; ++i) names.push_back({"15999", "", 0});
    home_.WriteList(names, {.FunctionCode = 7, .RouteField = false});
    home_.WriteScript({"SET MINPACK=10 MAXPACK=250 MIN5=125 MAX5=730 MIN3=125 MAX3=730 MINS=125 MAXS=240"});
    const ChildResult r = home_.Launch();
    ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
    const std::string sck = ReadHostBytes(home_.ListFile(".SCK"));
    std::vector<int> sacks;
    for (std::size_t at = 0; at + 15 <= sck.size(); at += 15) {
      if (sck[at + 1] == 0) continue;
      EXPECT_EQ(static_cast<unsigned char>(sck[at]), 0x68) << "residual pieces (6) in a mixed-states sack (8)";
      sacks.push_back(I16At(sck, at + 2));
    }
    EXPECT_EQ(sacks, c.sacks);
  }
}

}  // namespace
