// Labels in presort order from sack files laid out byte by byte: break
// labels and presort specials for each class, restarts, sack ranges, the
// presort selection by level and by site, the pause between packs, the
// counts for the documentation and damaged sack files.
#include "common/output/presortlabels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printertable.h"
#include "common/listdata/sequence.h"
#include "common/output/labelrun.h"
#include "common/output/presortselect.h"
#include "common/output/sackreader.h"
#include "common/screen/progress.h"
#include "tests/common/listdata/printer_fixture.h"
#include "tests/support/golden.h"
#include "tests/common/output/presort_fixture.h"
#include "tests/support/child_process.h"

namespace {

using namespace presort_fixture;

// Where the lines of the label's items stand.
constexpr int kSpecialRow = 5;

// Fixture for one small list of ten people whose pieces fill three sacks. The units under test
// keep their state in globals, so SetUp resets them, builds the list and writes the sack files; a
// test then calls BeginPresort, MakeLabel and Run in that order and compares the text of the disk
// file the labels went to.
class PresortLabelTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    InitProgressUnit();
    InitOutputDestination();
    InitLabelRun();
    InitPresortLabels();
    InitPresortSelection();
    InitSackOrder();
    ResetSequence();
    // These globals are assigned by hand because a test may leave them changed: a hook, a ZIP
    // table or a zone table from one test would otherwise alter the counts and passes of the next.
    LabelUnit.LabelRunHooks = LabelRunHookTable{};
    LabelUnit.CalculationPass = false;
    LabelUnit.OutputSuppressed = false;
    LabelUnit.LabelSequenceCounter = 1;
    Sequence.ZipTables = ZipTranslationTables{};
    PresortPrint.PresortTables = PresortPrintTables{};
    SackOrder.UniqueZipTable.fill(0);
    UsePeopleList(kRecordLength);
    // The returned field numbers are kept, since MakeLabel needs them to lock the same fields into
    // the label grid.
    name_ = AddLayoutField("Name", FieldType::TextField, kNameAt, kNameLength);
    street_ = AddLayoutField("Street", FieldType::DeliveryAddressField, kStreetAt, kStreetLength);
    city_ = AddLayoutField("City", FieldType::CityField, kCityAt, kCityLength);
    state_ = AddLayoutField("State", FieldType::StateField, kStateAt, kStateLength);
    zip_ = AddLayoutField("Zip", FieldType::ZipCodeField, kZipAt, kZipLength);
    (void)AddLayoutField("Route", FieldType::CarrierRouteField, kRouteAt, kRouteLength);
    (void)AddLayoutField("County", FieldType::InCountyField, kCountyAt, kCountyLength);
    // Runs after the last field is added, because it works on the record screen that the calls
    // above have just filled.
    LocatePostalFields(Screens.RecordScreen);

    // The file is made, filled and closed, then opened again, so the run reads records that went
    // through a complete write.
    ASSERT_TRUE(MakeDataFile(ListDatabase.ListDataFile, "C:APEOPLE.DAT", kRecordLength));
    for (const Person& p : kPeople) AddRecord(ListDatabase.ListDataFile, PersonRecord(p));
    CloseDataFile(ListDatabase.ListDataFile);
    ASSERT_TRUE(OpenDataFile(ListDatabase.ListDataFile, "C:APEOPLE.DAT", kRecordLength));
    Destination.DestinationName = "C:LABELS.TXT";
    // An order value is the record number of a sack's first record. Sack 2 has two packs and so
    // takes records 1 and 2, which puts the start of sack 3 at record 3 and gives 0, 1, 3.
    WriteSackFiles(ThreeSacks(), {0, 1, 3});
    AssignSackPointerFiles(ListDirectory.ListBasePath);
  }
  // Closes the files and frees the screen fields before the base class takes down the environment
  // they were set up in.
  void TearDown() override {
    CloseSackPointerFiles();
    CloseOutputDestination();
    CloseDataFile(ListDatabase.ListDataFile);
    FreeScreenFields(LabelUnit.ActiveLabelHeader, 0);
    FreeScreenFields(Screens.RecordScreen, 0);
    ResetPostalFields();
    PrinterTest::TearDown();
  }

  // Rewrites the three files the sack reader works from. The pack pointer file gets the full list
  // of pieces each time, so a test that wants a shorter or altered one must write APEOPLE.PPF
  // after this call.
  void WriteSackFiles(const std::vector<std::uint8_t>& sacks, const std::vector<std::int32_t>& order) {
    WriteWorkFile("APEOPLE.SCK", sacks);
    WriteWorkFile("APEOPLE.PPF", PackPointers({std::begin(kPieceRecords), std::end(kPieceRecords)}));
    WriteWorkFile("APEOPLE.ORD", OrderValues(order));
  }

  // The defaults give one label across, the endorsement on the first piece of a pack, and no pause
  // or stack. Tests fill the members by position, so {5, 1, 0, 0, "  1"} means five across,
  // endorse 1, no mark, no pause and a stack height of one; reordering the members would silently
  // change those tests.
  struct Shape {
    int across = 1;
    std::uint8_t endorse = 1;
    std::uint8_t mark = 0;
    std::uint8_t pause = 0;
    const char* stack = "";
  };
  // The presort label, 40 wide with a gap of 4 and 6 lines:
  //   1  the pack's endorsement
  //   2  Name                          | gap: separator
  //   3  Street                        | gap: marker
  //   4  City, ST Zip
  //   5  S1 P1 sack/pack number, pack code, sack code
  void MakeLabel(const Shape& shape) {
    // Builds the label in an edit state and then saves and loads it into the active label header,
    // which is what the run prints from. The format and both geometries are set before an item is
    // locked, because the items are placed on the grid they describe.
    LabelEditState edit;
    edit.format.Title = "Presort Labels";
    edit.format.PrinterNumber = static_cast<std::uint8_t>(kSlotDiskFile);
    edit.format.LabelsAcross = static_cast<std::int16_t>(shape.across);
    edit.format.LabelGap = 4;
    edit.format.LabelMargin = 1;
    edit.format.LayoutNumber = 0;
    // Switches the break labels on; the "Follows" texts the tests look for come from them.
    edit.format.DummyLabels = 'Y';
    edit.format.EndorsePiece = shape.endorse;
    edit.format.SackPackNumberPiece = 3;
    edit.format.PackCountPiece = 1;
    edit.format.SackCountPiece = 2;
    edit.format.PieceMarkPiece = 1;
    edit.format.MarkCharacter = shape.mark;
    edit.format.PauseFactor = shape.pause;
    edit.format.StackHeight = shape.stack;
    SetLabelGeometry(edit.format, 40, 6);
    SetGridGeometry(edit);
    LockSpecialIntoGrid(edit, SpecialItemText(edit, kPlaceEndorsement), {1, 1});
    LockFieldIntoGrid(edit, name_, kNameLength, {1, 2});
    LockFieldIntoGrid(edit, street_, kStreetLength, {1, 3});
    // The columns on this row follow from the field lengths: the comma stands right after the
    // city, the state two columns later, which leaves one blank, and the ZIP three columns after
    // the state, room for two letters and a blank.
    LockFieldIntoGrid(edit, city_, kCityLength, {1, 4});
    (void)TypeConstantCharacter(edit, {kCityLength + 1, 4}, ',');
    LockFieldIntoGrid(edit, state_, kStateLength, {kCityLength + 3, 4});
    LockFieldIntoGrid(edit, zip_, kZipLength, {kCityLength + 6, 4});
    LockSpecialIntoGrid(edit, SpecialItemText(edit, kPlaceSackPackNumber), {1, kSpecialRow});
    LockSpecialIntoGrid(edit, SpecialItemText(edit, kPlacePiecesMark), {20, kSpecialRow});
    LockSpecialIntoGrid(edit, SpecialItemText(edit, kPlaceSackMark), {25, kSpecialRow});
    // The label is 40 wide including the gap of 4, so columns 37 to 40 are the gap and the
    // separator at 37 and the marker at 38 stay clear of the address.
    LockSpecialIntoGrid(edit, std::string(1, static_cast<char>(kSeparatorMark)), {37, 2});
    LockSpecialIntoGrid(edit, std::string(1, static_cast<char>(kMarkerSpecial)), {38, 3});
    // A fatal assertion can only stand in a function that returns void, which is why this helper
    // hands nothing back.
    ASSERT_TRUE(SaveAndLoadLabel(edit, LabelUnit.ActiveLabelHeader));
  }

  // Function codes 5, 6 and 7 stand for First, Second and Third Class. The presort flag is set
  // after InitLabelRun so that the reset cannot clear it, and SetPresortLevelNames supplies the
  // class title that Run puts in its heading.
  void BeginPresort(int function_code, PresortSummary summary = {}) {
    InitLabelRun();
    LabelRun.presort.presort_run = true;
    SetPresortLevelNames(function_code, summary);
  }
  std::string Output() const { return ReadBinaryFile(home_->Work("LABELS.TXT")); }
  // Prints pieces first to last, numbered from 1 in mailing order across the sacks, and returns
  // the text. The old output file is removed beforehand so that what is read back belongs to this
  // run alone, which matters to tests that call Run several times.
  std::string Run(long first = 1, long last = 10) {
    std::filesystem::remove(home_->Work("LABELS.TXT"));
    RunLabelPrinting(PresortLabels.class_title + " Sequence Label ", first, last, 1);
    return Output();
  }
  // The names printed, in order.
  static std::vector<std::string> Names(const std::string& sheet) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < sheet.size()) {
      // Finds the name that occurs earliest at or after the current place and then goes on behind
      // it. npos is the largest value of its type, so it serves as the starting best, and a name
      // that is not found can never compare as smaller.
      std::size_t best = std::string::npos;
      std::string found;
      for (const Person& p : kPeople) {
        const std::size_t k = sheet.find(p.name, at);
        if (k < best) {
          best = k;
          found = p.name;
        }
      }
      if (best == std::string::npos) break;
      names.push_back(found);
      at = best + found.size();
    }
    return names;
  }
  // Counts the places where the text begins, moving on one character after each hit. Searching
  // with a single leading asterisk still counts a printed "*****5-DIGIT 10001" once, since only
  // the last asterisk is directly followed by the 5.
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  int name_ = 0, street_ = 0, city_ = 0, state_ = 0, zip_ = 0;
};

// Runs the same three sacks through each class and through the package-based form of First Class.
// The order of the pieces and the level counts must not depend on the class; the container word
// and the golden file do.
TEST_F(PresortLabelTest, EachClassPrintsThePiecesInMailingOrderWithBreakLabels) {
  struct Case {
    int function_code;
    bool package_based;
    const char* golden;
    const char* container;
  };
  const Case cases[] = {
      {5, false, "labels/presort-first-class.txt", "Tray "},
      {6, false, "labels/presort-second-class.txt", "Sack "},
      {7, false, "labels/presort-third-class.txt", "Sack "},
      {5, true, "labels/presort-first-class-package-based.txt", "Tray "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    PresortSummary summary;
    summary.PackageBased = c.package_based ? 1 : 0;
    BeginPresort(c.function_code, summary);
    MakeLabel({});
    const std::string out = Run();
    EXPECT_TRUE(LabelRun.run_completed);
    // Break labels are printed but not counted: the sheet also holds three "Follows" labels, yet
    // the run reports only the ten pieces.
    EXPECT_EQ(LabelRun.labels_printed, 10);
    // The order comes from the pack pointer file and not from the list, so BEN HOLT, record 2 of
    // the list, is printed before ADA KING, record 1.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED", "FAY LUND",
                                                    "EVA ROSS", "GUS WARD", "HAL PAGE", "IDA COLE", "JON VEGA"}));
    for (int sack = 1; sack <= 3; ++sack) {
      EXPECT_NE(out.find(std::string(c.container) + std::to_string(sack) + " Follows"), std::string::npos) << sack;
    }
    EXPECT_NE(out.find("*****5-DIGIT 10001"), std::string::npos);
    EXPECT_NE(out.find("S2 P2"), std::string::npos);
    // Sack 1 has level 3 and four pieces, sack 2 level 4 and four pieces, sack 3 level 8 and two.
    // Each level therefore counts one sack, and level 4 counts four pieces although they lie in
    // two packs.
    EXPECT_EQ(PresortLabels.SacksByLevel[3], 1);
    EXPECT_EQ(PresortLabels.SacksByLevel[4], 1);
    EXPECT_EQ(PresortLabels.SacksByLevel[8], 1);
    EXPECT_EQ(PresortLabels.PiecesByLevel[4], 4);
    ExpectMatchesGolden(out, c.golden);
  }
}

TEST_F(PresortLabelTest, LevelNamesFollowTheKindOfPresort) {
  PresortSummary summary;
  summary.PackageBased = 1;
  SetPresortLevelNames(5, summary);
  EXPECT_EQ(PresortLabels.class_title, "First Class Presort");
  EXPECT_EQ(PresortLevels.SackLevelNames[0].name, "MXD AADC");
  EXPECT_EQ(PresortLevels.SackLevelNames[0].code, "WKG");
  EXPECT_EQ(PresortLevels.PackLevelCodes[6], "WKG");
  // The summary is cleared first so that the package-based flag of the case above does not carry
  // over into the one for flats.
  summary = {};
  summary.FlatSize = 1;
  SetPresortLevelNames(6, summary);
  EXPECT_EQ(PresortLevels.SackLevelNames[12].name, "SDC");
  EXPECT_EQ(PresortLevels.SackLevelNames[0].name, "Residual PCS");
  // Sets the plain Third Class tables. ReplaceLevelCodes then overwrites the codes in these same
  // tables, so it has to come after the last check of a real code.
  SetPresortLevelNames(7, {});
  EXPECT_EQ(PresortLevels.SackLevelNames[11].code, "UNQ");
  // A marker of '*' makes every code "***".
  ReplaceLevelCodes('*');
  EXPECT_EQ(PresortLevels.SackLevelNames[3].code, "***");
  EXPECT_EQ(PresortLevels.PackLevelCodes[2], "***");
}

// Piece numbers run on over the sacks: sack 1 holds 1 to 4, sack 2 holds 5 to 8 and sack 3 holds 9
// and 10. A restart has to pass over whole sacks and part of a pack and still keep the sack
// numbers and the sack counts of a full run.
TEST_F(PresortLabelTest, ARestartAtPieceSPrintsPieceSFirst) {
  MakeLabel({});
  struct Case {
    long first;
    const char* first_name;
    bool break_first;  // the run starts with the break label of its sack
    const char* note;
  };
  const Case cases[] = {
      {6, "EVA ROSS", false, "piece 6, the middle of sack 2's first pack"},
      {5, "FAY LUND", true, "piece 5, the first of sack 2: sack 1 is passed over"},
      {2, "ADA KING", false, "piece 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    BeginPresort(7);
    MakeLabel({});
    const std::string out = Run(c.first, 10);
    ASSERT_FALSE(Names(out).empty());
    EXPECT_EQ(Names(out).front(), c.first_name);
    // Pieces first to 10 are 11 - first names; a restart at 6 gives five.
    EXPECT_EQ(static_cast<long>(Names(out).size()), 11 - c.first);
    // A text that is not found gives npos, which is larger than any real place, so the comparison
    // is false when sack 2 has no break label. With a restart at piece 2 the label does exist but
    // follows ADA KING, which gives false as well.
    EXPECT_EQ(out.find("Sack 2 Follows") < out.find(c.first_name), c.break_first);
    EXPECT_NE(out.find("Sack 3 Follows"), std::string::npos);
    // Every sack counts, the passed-over ones too.
    EXPECT_EQ(PresortLabels.SacksByLevel[3] + PresortLabels.SacksByLevel[4] + PresortLabels.SacksByLevel[8], 3);
    // The sacks passed over still take their numbers, so the last sack is number 3 wherever the
    // run began.
    EXPECT_EQ(LabelRun.presort.sack_number, 3);
  }
  // The first printed piece of a restart in the middle of a pack carries
  // the pack's marks: its endorsement and its pack code.
  BeginPresort(7);
  MakeLabel({});
  const std::string out = Run(6, 10);
  // EVA ROSS is the second piece of her pack and would carry no endorsement in a full run with
  // this label. The endorsement row stands above the name row, so the search goes backwards from
  // the name.
  const std::size_t eva = out.find("EVA ROSS");
  ASSERT_NE(eva, std::string::npos);
  EXPECT_NE(out.rfind("5-DIGIT 10105", eva), std::string::npos);
}

TEST_F(PresortLabelTest, SackRangesStartAndStopWhereAsked) {
  struct Case {
    // The four values are first sack, first pack, last sack and last pack. A pack of 0 sets no
    // limit within the sack, while a last pack above 0 reaches into the sack after the last one:
    // {1, 0, 1, 1} prints sack 1 and then pack 1 of sack 2.
    PresortRangeState range;
    std::vector<std::string> names;
    const char* note;
  };
  const Case cases[] = {
      {{2, 0, 2, 0}, {"FAY LUND", "EVA ROSS", "GUS WARD", "HAL PAGE"}, "sack 2 alone"},
      {{2, 2, LONG_MAX, 0}, {"GUS WARD", "HAL PAGE", "IDA COLE", "JON VEGA"}, "from sack 2 pack 2"},
      {{1, 0, 1, 1}, {"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED", "FAY LUND", "EVA ROSS"},
       "sack 1, then sack 2 up to its pack 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    BeginPresort(7);
    MakeLabel({});
    // The range is a global the run reads, so each case sets all four values and none depends on
    // the case before it.
    PresortRange = c.range;
    const std::string out = Run();
    EXPECT_EQ(Names(out), c.names);
    // No break label for a sack that prints nothing.
    EXPECT_EQ(out.find("Sack 3 Follows") != std::string::npos, c.names.back() == "JON VEGA");
  }
}

// The levels of the three sacks answer to different letters: 5 takes sack 1, 3 takes sack 2 and R
// takes sack 3. N matches none of them, and the run must then print no piece and count zero
// labels.
TEST_F(PresortLabelTest, SelectionByLevelPrintsExactlyThoseSacks) {
  struct Case {
    const char* selection;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"5", {"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED"}},
      {"3R", {"FAY LUND", "EVA ROSS", "GUS WARD", "HAL PAGE", "IDA COLE", "JON VEGA"}},
      {"R", {"IDA COLE", "JON VEGA"}},
      {"N", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    BeginPresort(7);
    MakeLabel({});
    SetPresortSelection(c.selection);
    const std::string out = Run();
    EXPECT_EQ(Names(out), c.names);
    EXPECT_EQ(LabelRun.labels_printed, static_cast<long>(c.names.size()));
  }
}

TEST_F(PresortLabelTest, SelectionBySitePrintsEachSiteItsPass) {
  // Prefixes 100 and 101 in SCF 5, 303 in SCF 7, 606 in SCF 9.
  Sequence.ZipTables.Scf[99] = 5;
  // This table is indexed by prefix minus one, so prefix 101 stands at 100 and prefix 606 at 605.
  Sequence.ZipTables.Scf[100] = 5;
  Sequence.ZipTables.Scf[302] = 7;
  Sequence.ZipTables.Scf[605] = 9;
  // The table is filled in memory here and not read from a file, so the flag that says it is
  // loaded must be set by hand.
  Sequence.ZipTables.Loaded = true;
  struct Case {
    const char* sites;
    std::vector<std::vector<std::string>> passes;
    const char* note;
  };
  const Case cases[] = {
      {"100", {{"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED", "FAY LUND", "EVA ROSS", "GUS WARD", "HAL PAGE"}},
       "one site: the mixed states sack stays out"},
      {"100 0",
       {{"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED", "FAY LUND", "EVA ROSS", "GUS WARD", "HAL PAGE", "IDA COLE",
         "JON VEGA"}},
       "the rest rides with the site before it"},
      {"0 100",
       {{"IDA COLE", "JON VEGA"},
        {"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED", "FAY LUND", "EVA ROSS", "GUS WARD", "HAL PAGE"}},
       "the rest first: its pass ends with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The site list has to be on disk before the selection "S" is set, since that call reads it.
    // Site 100 also brings in the sack for prefix 101, because both prefixes belong to SCF 5.
    WriteWorkFile("OVDEST.SCF", std::vector<std::uint8_t>(c.sites, c.sites + std::strlen(c.sites)));
    BeginPresort(7);
    MakeLabel({});
    SetPresortSelection("S");
    ASSERT_TRUE(PresortSelect.scf_entry);
    EXPECT_EQ(PresortSelect.caption, "Select: SCF");
    std::vector<std::vector<std::string>> passes;
    // Goes back to the first site, after which each successful step selects one site for one run.
    // The limit of five ends the loop should the sites never run out, so a failure shows as wrong
    // passes and not as a hang.
    RestartDestinationSites();
    while (NextDestinationSite() && passes.size() < 5) passes.push_back(Names(Run()));
    EXPECT_EQ(passes, c.passes);
  }
}

TEST_F(PresortLabelTest, EndorsementOnEveryPieceWithY) {
  BeginPresort(7);
  MakeLabel({1, 'Y'});
  const std::string out = Run();
  // The counts follow the packs: 4 + 2 + 2 + 2 makes the ten pieces, each with its own pack's
  // endorsement.
  EXPECT_EQ(Count(out, "*5-DIGIT 10001"), 4);
  EXPECT_EQ(Count(out, "*5-DIGIT 10105"), 2);
  EXPECT_EQ(Count(out, "*3-DIGIT 101"), 2);
  EXPECT_EQ(Count(out, "*MIXED STATES"), 2);
  // The first piece of a pack only, with 1.
  BeginPresort(7);
  // Frees the fields of the first label before MakeLabel loads the second one into the same
  // header.
  FreeScreenFields(LabelUnit.ActiveLabelHeader, 0);
  MakeLabel({1, 1});
  EXPECT_EQ(Count(Run(), "*5-DIGIT 10001"), 1);
}

// Stands outside the fixture because the hook is a plain function that receives no test object. It
// keeps its values until it is cleared, so the test empties it before the run.
std::vector<bool> stack_marked;
// Notes the stack mark of the label just placed. The position counts from 1 and the marks from 0,
// hence the minus one.
void NoteStackMark() {
  // The row is still open for all but the last label across (the break
  // label takes the first place of the first row).
  if (LabelRun.position > 0 && LabelRun.position < LabelRun.across) {
    stack_marked.push_back(LabelRun.stack_marks[static_cast<std::size_t>(LabelRun.position - 1)]);
  }
}

TEST_F(PresortLabelTest, AStackEndsOnlyWhereMoreThanFourPiecesOfThePackRemain) {
  // One sack of one 5-digit pack of ten pieces, five labels across, a
  // stack of one piece: pieces 1 to 5 may end a stack, 6 to 10 may not.
  // Seen: pieces 1 to 3, 5 to 8 and 10 (4 and 9 fill their rows).
  WriteSackFiles(SackRecord(2, 3, 1, 10, 10, 0, 10001), {0});
  // After piece 5 five pieces of the pack remain, more than four, so a stack may end there; after
  // piece 6 only four remain. Of the eight pieces seen, 1, 2, 3 and 5 are marked and 6, 7, 8 and
  // 10 are not.
  BeginPresort(7);
  MakeLabel({5, 1, 0, 0, "  1"});
  stack_marked.clear();
  // Set just before the run; SetUp puts an empty hook table back for the next test.
  LabelUnit.LabelRunHooks.ApplyFieldChanges = NoteStackMark;
  (void)Run();
  EXPECT_EQ(stack_marked, (std::vector<bool>{true, true, true, true, false, false, false, false}));
}

TEST_F(PresortLabelTest, F10AtThePrinterPauseCancelsAfterThePack) {
  BeginPresort(7);
  // PauseFactor 1: wait for a key after each pack's last label.
  MakeLabel({1, 1, 0, 1});
  // The keys must be in place before the run starts. The only key answers the first pause, after
  // the four pieces of sack 1's single pack, so the pack is complete when the run ends.
  KeysFromFile("F10");
  const std::string out = Run();
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED"}));
}

TEST_F(PresortLabelTest, DamagedSackFilesAreReportedAndNotUsed) {
  struct Case {
    std::vector<std::uint8_t> sacks;
    std::vector<std::int32_t> order;
    std::size_t pack_records;
    std::vector<std::string> names;
    const char* note;
  };
  // A wrong order value costs only its own sack, and sack 3 is still printed. A short pointer file
  // ends the run at the pack it cannot fill: with seven pointers, pack 2 of sack 2 has piece 7 but
  // not piece 8, and neither is printed.
  const Case cases[] = {
      {ThreeSacks(), {0, 9, 3}, 10, {"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED", "IDA COLE", "JON VEGA"},
       "an order value beyond the sack file"},
      {ThreeSacks(), {0, 2, 3}, 10, {"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED", "IDA COLE", "JON VEGA"},
       "an order value that is not a sack's first record"},
      {ThreeSacks(), {0, 1, 3}, 7, {"BEN HOLT", "ADA KING", "DOT MOSS", "CAL REED", "FAY LUND", "EVA ROSS"},
       "a pack pointer file cut short: the run stops there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    WriteSackFiles(c.sacks, c.order);
    // Written over the full pointer file that WriteSackFiles has just made, so the order of these
    // two steps matters. With 10 records the content is the same as before.
    std::vector<std::uint32_t> pieces(std::begin(kPieceRecords), std::begin(kPieceRecords) + c.pack_records);
    WriteWorkFile("APEOPLE.PPF", PackPointers(pieces));
    BeginPresort(7);
    MakeLabel({});
    KeysFromFile("Return");
    const std::string out = Run();
    EXPECT_EQ(Names(out), c.names);
    EXPECT_TRUE(SackReader.damage_reported);
  }
  // A piece whose list record the data file does not hold.
  WriteSackFiles(ThreeSacks(), {0});
  // The third pointer names record 77 of a list of ten. The two pieces before it are printed, and
  // the run stops there without going on to the valid fourth pointer.
  WriteWorkFile("APEOPLE.PPF", PackPointers({2, 1, 77, 3}));
  BeginPresort(7);
  MakeLabel({});
  KeysFromFile("Return");
  EXPECT_EQ(Names(Run()), (std::vector<std::string>{"BEN HOLT", "ADA KING"}));
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_TRUE(SackReader.damage_reported);
}

// Without the order file the reader does not open at all, even though the sack file and the pack
// pointer file are there.
TEST_F(PresortLabelTest, MissingSackFilesPrintNothing) {
  std::filesystem::remove(home_->Work("APEOPLE.ORD"));
  BeginPresort(7);
  MakeLabel({});
  KeysFromFile("Return");
  EXPECT_TRUE(Names(Run()).empty());
  EXPECT_FALSE(SackReader.open);
}

TEST_F(PresortLabelTest, SecondClassCountsAndTheNoZoneReport) {
  PresortPrint.PresortTables.ZonesPresent = true;
  // Unlike the SCF table, this one is indexed by the prefix itself.
  PresortPrint.PresortTables.ZoneByPrefix[100] = 1;   // prefix 101 and 606 have no zone
  PresortPrint.PresortTables.ZoneByPrefix[303] = 12;  // not a zone: reported, counted as none
  BeginPresort(6);
  MakeLabel({});
  KeysFromFile("Return");
  (void)Run();
  const SecondClassCountSet& c = PresortLabels.SecondClassCounts;
  // ADA KING is in-county (5-digit pack of sack level 3: category 2).
  EXPECT_EQ(c.in_county[0][2][kAllPieces] + c.in_county[1][2][kAllPieces], 1);
  // Outside: three more of the 5-digit sack and the two of the 5-digit pack
  // of sack 2 are in a sack of level 4, so category 0 then.
  EXPECT_EQ(c.outside[2][kAllPieces], 3);
  // These are the four pieces of sack 2 and the two of sack 3. With ADA KING in the county and
  // three others in category 2, that accounts for the ten pieces.
  EXPECT_EQ(c.outside[0][kAllPieces], 6);
  // Both halves of the zone table are added up, so the check does not depend on which half a piece
  // falls into. ADA KING has prefix 100 too but is counted in the county, which leaves three
  // pieces for zone 1.
  EXPECT_EQ(c.zone[1][1] + c.zone[0][1], 3);
  EXPECT_EQ(c.zone[1][0] + c.zone[0][0], 6);
  // The report gives list record numbers in mailing order, which is why 6 comes before 5. Its six
  // rows are the same six pieces counted above without a zone, including prefix 303 with its
  // unusable table value.
  const std::vector<std::uint8_t> nzn = ReadWorkFile("APEOPLE.NZN");
  EXPECT_EQ(std::string(nzn.begin(), nzn.end()),
            "  Rec #   ZIP Code\r\n"
            "===================\r\n"
            "       6   101\r\n"
            "       5   101\r\n"
            "       7   101\r\n"
            "       8   101\r\n"
            "       9   303\r\n"
            "      10   606\r\n");
  EXPECT_TRUE(PresortLabels.table_damage_reported);
}

TEST_F(PresortLabelTest, ThirdClassDestinationCountsByTier) {
  Sequence.ZipTables.Scf[99] = 5;
  Sequence.ZipTables.Scf[100] = 5;
  Sequence.ZipTables.Scf[302] = 7;
  Sequence.ZipTables.Scf[605] = 600;  // beyond the 473 rows: reported, not counted
  // Here the index is the prefix itself, while the SCF table above uses the prefix minus one.
  Sequence.ZipTables.Bmc[100] = 2;
  Sequence.ZipTables.Bmc[101] = 2;
  Sequence.ZipTables.Bmc[303] = 3;
  Sequence.ZipTables.Loaded = true;
  // The run adds into rows that must already exist, so both tables are given their full size with
  // zero counts first.
  Sequence.ScfDestinationTotals.assign(kScfCountRows, DestinationCountRow{});
  Sequence.BmcDestinationTotals.assign(kBmcCountRows, DestinationCountRow{});
  BeginPresort(7);
  MakeLabel({});
  KeysFromFile("Return");
  (void)Run();
  // Sack level 3 is tier 2, level 4 tier 3, level 8 tier 4.
  EXPECT_EQ(Sequence.ScfDestinationTotals[5], (DestinationCountRow{0, 4, 4, 0}));
  // Sack 3 has two pieces, but only IDA COLE with prefix 303 is counted here. JON VEGA's prefix
  // 606 leads to row 600, which is refused and reported.
  EXPECT_EQ(Sequence.ScfDestinationTotals[7], (DestinationCountRow{0, 0, 0, 1}));
  EXPECT_EQ(Sequence.BmcDestinationTotals[2], (DestinationCountRow{0, 4, 4, 0}));
  EXPECT_EQ(Sequence.BmcDestinationTotals[3], (DestinationCountRow{0, 0, 0, 1}));
  EXPECT_TRUE(PresortLabels.table_damage_reported);
}

// Writes an order file for each of the four output orders from one sack file and reads the sacks
// back through the reader. No selection is set, so no sack is held back.
TEST_F(PresortLabelTest, TheReaderFollowsEachSackOrder) {
  // Six sacks of a Third Class presort (the order file page's example).
  std::vector<std::uint8_t> file;
  // Seven records make six sacks: the third, with zeros as its third and fourth values, is the
  // second pack of the sack with key 10000 and does not come out as a sack of its own.
  for (const auto& r : {SackRecord(2, 3, 1, 1, 1, 0, 10005), SackRecord(3, 4, 2, 2, 1, 1, 10000),
                        SackRecord(3, 4, 0, 0, 1, 2, 10000), SackRecord(1, 1, 1, 1, 1, 3, 10003),
                        SackRecord(6, 8, 1, 1, 1, 4, 10201), SackRecord(0, 9, 1, 1, 1, 5, 0),
                        SackRecord(4, 6, 1, 1, 1, 6, 10100)}) {
    file.insert(file.end(), r.begin(), r.end());
  }
  WriteWorkFile("APEOPLE.SCK", file);
  // The table has two bytes for each prefix, so prefix 100 starts at 200 and prefix 101 at 202.
  // Prefix 102 keeps zero.
  std::vector<std::uint8_t> table(2000, 0);
  table[200] = 30;  // prefix 100
  table[202] = 5;   // prefix 101
  WriteWorkFile("ov-blktb.bmc", table);
  struct Case {
    int order;
    std::vector<std::int32_t> zip_keys;
    // Left empty where the case does not check the groups. In order 3 the three keys of prefix 100
    // form one group, 10100 the next, and 0 and 10201 share the last.
    std::vector<bool> opens_group;
  };
  const Case cases[] = {
      {1, {10003, 10005, 10000, 10100, 10201, 0}, {}},
      {2, {10000, 10003, 10005, 10100, 0, 10201}, {}},
      {3, {10003, 10000, 10005, 10100, 0, 10201}, {true, false, false, true, true, false}},
      {4, {10100, 0, 10201, 10003, 10000, 10005}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    SackOrderJob job;
    job.SackFile = "APEOPLE.SCK";
    job.OrderFile = "APEOPLE.ORD";
    job.BmcReportFile = "APEOPLE.bmc";
    job.OutputOrder = c.order;
    // Replaces the order file that SetUp wrote, so it must be done before the reader opens its
    // files; they are closed again at the end of each case for the same reason.
    ASSERT_EQ(WriteSackOrderFile(job).Result, SackOrderResult::Written);
    ASSERT_TRUE(OpenSackPointerFiles());
    std::vector<std::int32_t> keys;
    std::vector<bool> groups;
    SackPointerRecord sack;
    bool end = false;
    while (ReadNextSelectedSack(sack, end) && !end) {
      keys.push_back(sack.ZipKey);
      groups.push_back(SackReader.opens_bmc_group);
      // Cleared once noted, so that a later true can only come from reading that later sack.
      SackReader.opens_bmc_group = false;
    }
    CloseSackPointerFiles();
    EXPECT_EQ(keys, c.zip_keys);
    if (!c.opens_group.empty()) {
      EXPECT_EQ(groups, c.opens_group);
    }
  }
}

}  // namespace

// --- the sample list's own presort -------------------------------------------------------------

// The suite installed on a fresh data home; the sample presort list
// presorted by OV-BULKA itself from a script, once per class, and its
// labels printed from the presort's files with the list's own 3-up label
// (break labels switched on) to a disk file.
class SamplePresortTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    InitProgressUnit();
    InitOutputDestination();
    InitPresortLabels();
    InitPresortSelection();
    InitSackOrder();
    ResetSequence();
    LabelUnit.LabelRunHooks = LabelRunHookTable{};
    Sequence.ZipTables = ZipTranslationTables{};
    PresortPrint.PresortTables = PresortPrintTables{};
    programs_ = home_->root() + "/programs";
    std::filesystem::create_directories(programs_);
    // The links gather the programs in one directory that is handed to the launcher. The name
    // ov-labrp leads to a program from the test directory, since the labels are printed by this
    // process itself through RunLabelPrinting.
    std::filesystem::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-main", programs_ + "/ov-main");
    std::filesystem::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-bulka", programs_ + "/ov-bulka");
    std::filesystem::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_dir_snapshot", programs_ + "/ov-labrp");
    // The first start of the launcher installs the suite into C:\ORVENDA.
    std::filesystem::remove_all(home_->Work(""));
  }
  void TearDown() override {
    CloseSackPointerFiles();
    CloseOutputDestination();
    CloseDataFile(ListDatabase.ListDataFile);
    FreeScreenFields(LabelUnit.ActiveLabelHeader, 0);
    FreeScreenFields(Screens.RecordScreen, 0);
    ResetPostalFields();
    PrinterTest::TearDown();
  }

  // [MAIN] chooses the presort list and presorts it; [PRESORT] takes the
  // parameters as they stand.
  void Presort(const std::string& type) {
    const std::string script = home_->root() + "/RUN.SCP";
    std::filesystem::remove(home_->Work("RUN.SCP"));
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before the child starts. Binary mode keeps the line ends exactly as written.
    std::ofstream(script, std::ios::binary)
        << "[MAIN]\r\nDO CHANGE=1\r\nDO LABELS PRESORT=" << type << "\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n";
    const std::string keys = home_->root() + "/keys.txt";
    std::ofstream(keys) << "\n";
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda", "RUN.SCP"};
    run.cwd = home_->root();
    run.timeout_s = 240;
    run.env = {{"ORVENDA_HEADLESS", "1"}, {"ORVENDA_PROGRAM_DIR", programs_}, {"ORVENDA_VIDEO", std::nullopt},
               {"ORVENDA_KEYS", keys},    {"ORVENDA_HOME", home_->root()}};
    const ChildResult r = RunChildProgram(run);
    // The time limit is checked before the status, and the order file last, because a clean exit
    // alone does not show that the presort wrote its files.
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(home_->Work("0PRESORT.ORD")));
  }

  // The list, its layout and its label as the label program loads them.
  void LoadSampleList() {
    // Called once for each class in the same process, so it first lets go of the file, label and
    // layout that the previous class left loaded.
    CloseDataFile(ListDatabase.ListDataFile);
    FreeScreenFields(LabelUnit.ActiveLabelHeader, 0);
    FreeScreenFields(Screens.RecordScreen, 0);
    // The directory entry is filled in by hand. Group character, name and drive have to agree with
    // the paths below: drive C, group 0 and PRESORT give C:0PRESORT, the stem of the presort's own
    // files.
    ListDirectory.CurrentEntry = ListEntry{};
    ListDirectory.CurrentEntry.DataDrive = 'C';
    ListDirectory.CurrentEntry.GroupChar = '0';
    ListDirectory.CurrentEntry.ListName.Set("PRESORT");
    ListDirectory.CurrentEntry.RecordLength = kSampleRecordLength;
    ListDirectory.ListDataFileName = "C:0PRESORT";
    ListDirectory.ListDataExtension = ".DAT";
    ListDirectory.ListBasePath = "C:0PRESORT";
    ListDatabase.ListDataFile = DataFile{};
    Screens.RecordScreen = DefinitionHeader{};
    ASSERT_TRUE(LoadListLayout(Screens.RecordScreen, kSampleLayout));
    LocatePostalFields(Screens.RecordScreen);
    ASSERT_TRUE(OpenDataFile(ListDatabase.ListDataFile, "C:0PRESORT.DAT", kSampleRecordLength));
    ASSERT_TRUE(LoadLabelFormat(LabelUnit.ActiveLabelHeader, kSampleLabel));
    // Only the printer and the break labels are changed; the rest of the list's own label goes
    // back as it was read, so the golden files show its real layout.
    LabelFormat format = ReadLabelFormat(LabelUnit.ActiveLabelHeader);
    format.PrinterNumber = static_cast<std::uint8_t>(kSlotDiskFile);
    format.DummyLabels = 'Y';
    WriteLabelFormat(format, LabelUnit.ActiveLabelHeader);
    Destination.DestinationName = "C:LABELS.TXT";
    AssignSackPointerFiles(ListDirectory.ListBasePath);
  }

  static constexpr int kSampleRecordLength = 108;
  static constexpr int kSampleLayout = 6;
  static constexpr int kSampleLabel = 4;
  std::string programs_;
};

// For each class the steps depend on each other: the presort writes the files, the list is loaded,
// the summary is read for the level names, and only then are the labels run.
TEST_F(SamplePresortTest, EachClassPrintsTheSamplePresortInPresortOrder) {
  if (!std::filesystem::exists(std::string(ORVENDA_BIN_DIR) + "/ov-bulka")) GTEST_SKIP() << "ov-bulka is not built";
  struct Case {
    const char* type;
    int function_code;
    const char* golden;
  };
  const Case cases[] = {
      {"1-NON", 5, "labels/sample-presort-first-class.txt"},
      {"2-NON", 6, "labels/sample-presort-second-class.txt"},
      {"3-NON", 7, "labels/sample-presort-third-class.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Presort(c.type);
    LoadSampleList();
    PresortSummary summary;
    ASSERT_TRUE(ReadPresortSummaryFile(ListDirectory.ListBasePath, summary));
    InitLabelRun();
    LabelRun.presort.presort_run = true;
    SetPresortLevelNames(c.function_code, summary);
    // The pointer file has three bytes for each piece, so its size gives the number of the last
    // piece to print.
    const long pieces = static_cast<long>(ReadWorkFile("0PRESORT.PPF").size() / 3);
    const std::vector<std::uint8_t> order = ReadWorkFile("0PRESORT.ORD");
    std::filesystem::remove(home_->Work("LABELS.TXT"));
    RunLabelPrinting(PresortLabels.class_title + " Sequence Label ", 1, pieces, 1);
    EXPECT_TRUE(LabelRun.run_completed);
    EXPECT_EQ(LabelRun.labels_printed, pieces);
    const std::string out = ReadBinaryFile(home_->Work("LABELS.TXT"));
    // One break label for every sack of the order file, numbered in turn.
    long sacks = 0;
    // An order value has four bytes with the lowest first, so the top bit of the fourth byte is
    // the sign. Negative values are not sacks and must not be counted, as they get no break label.
    for (std::size_t at = 0; at + 4 <= order.size(); at += 4) {
      if ((order[at + 3] & 0x80) == 0) ++sacks;
    }
    EXPECT_GT(sacks, 3);
    const std::string container = c.function_code == 5 ? "Tray " : "Sack ";
    // The break label of the last sack must be there and one numbered higher must not. The
    // container word in front keeps "Sack 4" from matching inside "Sack 14".
    EXPECT_NE(out.find(container + std::to_string(sacks) + " Follows"), std::string::npos);
    EXPECT_EQ(out.find(container + std::to_string(sacks + 1) + " Follows"), std::string::npos);
    long counted = 0;
    for (std::int32_t n : PresortLabels.PiecesByLevel) counted += n;
    EXPECT_EQ(counted, pieces);
    ExpectMatchesGolden(out, c.golden);
  }
}
