/*
 * Checks which records a selection set lets through, and how such sets are saved, listed,
 * reloaded, chosen and described. The fixture puts four input fields on the global record screen,
 * and the tests turn these into criteria inside a set header. Once a set is put in force it lives
 * in the global Selection, and records written one at a time into the global record buffer are
 * judged against it. Sampling and limits count records as they go by, so a pass starts by
 * resetting the counters and then loads the records in ascending order. The remaining tests work
 * on the set files in the work directory, on the batch parameter, or on the screen around the
 * directory dialog.
 */
#include "common/listdata/selectionsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/datafile.h"
#include "common/listdata/dbase.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/selection.h"
#include "common/screen/keybar.h"
#include "tests/common/listdata/layout_fixtures.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/common/screen/wait_snapshots.h"

namespace {

// Offsets count from 1, so LoadRecord subtracts 1 to get a buffer index. The fields touch: 11 + 20
// = 31, 31 + 15 = 46, 46 + 2 = 48. A changed width therefore moves all the fields after it, and
// must be changed in SetUp as well.
enum Position : int {
  kName = 11,   // text, 20
  kCity = 31,   // text, 15
  kState = 46,  // state, 2
  kZip = 48,    // ZIP code, 5
};
// The expected counts in the tests (33, 67, 25, 50) are worked out from this number.
constexpr int kRecords = 100;

// Low byte first. The caller must make sure that at + 1 lies inside the vector, which the tests do
// by asserting the file size first.
unsigned Get16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
// The top byte is made unsigned before its shift, as a byte of 128 or more moved up 24 bits would
// not fit a signed int. The value 500 is stored as F4 01 00 00 and comes back as 244 + 256.
int Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<int>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<unsigned>(b[at + 3]) << 24));
}

class SelectionSetsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The old ring is released before the header is overwritten, because the header holds the
    // pointer to it.
    FreeScreenFields(Screens.RecordScreen, 0);
    Screens.RecordScreen = DefinitionHeader{};
    // Labels and inputs alternate, as on a real entry screen, so Field has to skip the labels when
    // it looks for an offset.
    const std::vector<DefinitionField> items = {
        Label("Name"),  InputField(FieldType::TextField, kName, 20),
        Label("City"),  InputField(FieldType::TextField, kCity, 15),
        Label("State"), InputField(FieldType::StateField, kState, 2),
        Label("Zip"),   InputField(FieldType::ZipCodeField, kZip, 5),
    };
    for (const DefinitionField& item : items) AppendScreenField(Screens.RecordScreen, item);
    ListDirectory.CurrentEntry = ListEntry{};
    // NewSet copies this number into its sets, and the save test lists the directory for layout 4,
    // so the two must agree.
    ListDirectory.CurrentEntry.LayoutNumber = 4;
    ListDirectory.CurrentListNumber = 0;
    ClearSelection();
    SelectionOptions.ShowHiddenRecords = false;
    // A fixed seed keeps a random draw from depending on which tests ran before.
    SeedSelectionRandom(12345);
  }
  // The selection, the loaded set and the screen are globals or fixture state that outlive a test
  // body stopped by a failed ASSERT, so they are released here and not at the end of the tests.
  void TearDown() override {
    ClearSelection();
    FreeScreenFields(set_, 0);
    FreeScreenFields(Screens.RecordScreen, 0);
    Screens.RecordScreen = DefinitionHeader{};
    ScreenTest::TearDown();
  }

  // Walks the ring of the record screen for the input field at this offset. The result is
  // dereferenced at once, so position must be one that SetUp put there.
  static const DefinitionField& Field(int position) {
    return *WalkFieldRing(Screens.RecordScreen.FieldRing,
                          [position](DefinitionField* f) { return IsInputField(*f) && f->RecordOffset == position; });
  }

  // Record n of the 100-record fixture in RecordBuffer: active, with a
  // name, a city (ALBANY for odd numbers, BOSTON for even), a state and ZIP.
  static void LoadRecord(int n, std::uint32_t status = kRecordActive) {
    ListDatabase.RecordBuffer.fill(' ');
    // The ten bytes before the first field are binary, not text, so they are zeroed after the
    // blank fill.
    std::memset(ListDatabase.RecordBuffer.data(), 0, 10);
    // The status takes three bytes, high byte first: 0x000005 becomes 00 00 05. Bits above the
    // 24th are dropped.
    ListDatabase.RecordBuffer[0] = static_cast<std::uint8_t>(status >> 16);
    ListDatabase.RecordBuffer[1] = static_cast<std::uint8_t>(status >> 8);
    ListDatabase.RecordBuffer[2] = static_cast<std::uint8_t>(status);
    auto put = [](int position, const std::string& text) {
      // No terminator is copied; the blanks from the fill pad the field. The length is not checked
      // against the field, so the text must fit: "NAME 100" takes 8 of 20.
      std::memcpy(ListDatabase.RecordBuffer.data() + position - 1, text.data(), text.size());
    };
    // The remainders by 2, 3 and 5 vary city, state and ZIP independently. Record 1 is ALBANY, NY,
    // 12207; record 30, divisible by all three, is BOSTON, MA, 02108.
    put(kName, "NAME " + std::to_string(n));
    put(kCity, n % 2 ? "ALBANY" : "BOSTON");
    put(kState, n % 3 ? "NY" : "MA");
    put(kZip, n % 5 ? "12207" : "02108");
    ListDatabase.CurrentRecordNumber = static_cast<std::uint32_t>(n);
  }

  // The record numbers of the fixture that pass the selection in force.
  static std::vector<int> PassingRecords() {
    // Without the reset, a second pass would go on from the sampling position and the output count
    // of the one before.
    ResetSelectionCounters();
    std::vector<int> passed;
    for (int n = 1; n <= kRecords; ++n) {
      LoadRecord(n);
      if (RecordPassesSelection()) passed.push_back(n);
    }
    return passed;
  }

  // Gives a set with no criteria yet. The layout is read from the current list entry, so that
  // entry must be set up first. Criteria added later belong to the caller until the set is freed
  // or moved into the selection.
  DefinitionHeader NewSet(std::string_view name) {
    DefinitionHeader set = ZeroDefinitionHeader();
    set.FirstField = -1;
    set.Title = std::string(name);
    set.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
    return set;
  }

  // Receives sets read back from file. TearDown frees its ring, so a test that moves the set away
  // must give this a fresh header.
  DefinitionHeader set_;
};

TEST_F(SelectionSetsTest, SamplingGivesItsCountsOver100Records) {
  struct Case {
    int every;
    bool all_but;
    int limit;
    std::vector<int> first;  // the first records output
    std::size_t count;
    const char* note;
  };
  // Every 3rd of 100 gives 33 records, the last being 99, and its complement gives the other 67.
  // An interval of 0 means no sampling, which leaves the limit to act alone; an interval of 1
  // takes each record.
  const Case cases[] = {
      {3, false, 0, {3, 6, 9}, 33, "every 3rd"},
      {3, true, 0, {1, 2, 4, 5, 7}, 67, "all but every 3rd"},
      {2, false, 5, {2, 4, 6, 8, 10}, 5, "every 2nd up to 5 records"},
      {0, false, 10, {1, 2, 3}, 10, "a limit of 10 alone"},
      {1, false, 0, {1, 2, 3}, 100, "every record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DefinitionHeader set = NewSet("SAMPLE");
    SetSelectionSampling(set, c.every, c.all_but, false);
    if (c.limit > 0) {
      SetSelectionOutputLimit(set, c.limit);
      // Index 5 of the block at offset 119 is byte 124, the same byte the save test reads from the
      // file.
      set.KindFields119[5] = 1;  // LimitsOn
    }
    // The -1 says that the set has no record in the set file; a set loaded from file passes its
    // record number here.
    UseSelectionSet(std::move(set), -1, "SAMPLE");
    const std::vector<int> passed = PassingRecords();
    EXPECT_EQ(passed.size(), c.count);
    // Has to stop the test, since the range built below would run past the end if fewer records
    // had passed.
    ASSERT_GE(passed.size(), c.first.size());
    EXPECT_EQ(std::vector<int>(passed.begin(), passed.begin() + static_cast<std::ptrdiff_t>(c.first.size())), c.first);
  }
}

TEST_F(SelectionSetsTest, RandomSamplingIsReproducibleFromItsSeed) {
  // One complete run: a new set, the seed, then a pass. Seeding comes after the set is put in
  // force, so the pass starts from the seed itself.
  auto run = [this](std::uint32_t seed) {
    DefinitionHeader set = NewSet("RANDOM");
    SetSelectionSampling(set, 4, false, true);
    // Random sampling is kept as a negative interval, so 1 in 4 reads back as -4.
    EXPECT_EQ(SelectionSampleEvery(set), -4);
    UseSelectionSet(std::move(set), -1, "RANDOM");
    SeedSelectionRandom(seed);
    return PassingRecords();
  };
  const std::vector<int> first = run(12345);
  EXPECT_EQ(run(12345), first);
  EXPECT_NE(run(777), first);
  // About one in four of 100 records.
  EXPECT_GE(first.size(), 12u);
  // The expected count is 25 with a standard deviation of about 4.3, so 12 to 40 allows some three
  // deviations either way. The fixed seed keeps the outcome the same from run to run.
  EXPECT_LE(first.size(), 40u);
}

// The order shows in the result. The criterion leaves the 50 odd records, and every 2nd of those
// is 3, 7, 11 and so on, 25 in all. Sampling first would leave the even records, which are all
// BOSTON, and nothing would pass.
TEST_F(SelectionSetsTest, CriteriaComeBeforeSampling) {
  DefinitionHeader set = NewSet("ALBANY EVERY 2ND");
  ASSERT_NE(NewCriterion(set, Field(kCity), kSelectEqual, "ALBANY", false, false), nullptr);
  SetSelectionSampling(set, 2, false, false);
  UseSelectionSet(std::move(set), -1, "X");
  // Odd records pass the criterion; every 2nd of them is output.
  const std::vector<int> expected = {3, 7, 11, 15, 19};
  const std::vector<int> passed = PassingRecords();
  ASSERT_EQ(passed.size(), 25u);
  EXPECT_EQ(std::vector<int>(passed.begin(), passed.begin() + 5), expected);
}

TEST_F(SelectionSetsTest, RecordStatusDecidesFirst) {
  struct Case {
    std::uint32_t status;
    bool include_hidden;
    bool show_hidden;
    bool passes;
    const char* note;
  };
  // The last two rows allow hidden records in both ways and are still refused: a status that is a
  // free-list link means deleted, and no option overrides that.
  const Case cases[] = {
      {kRecordActive, false, false, true, "active"},
      {kRecordHidden, false, false, false, "hidden"},
      {kRecordHidden, true, false, true, "hidden, the set includes hidden records"},
      {kRecordHidden, false, true, true, "hidden, the program shows hidden records"},
      {0x000005, true, true, false, "deleted: a free-list link"},
      {0xFFFFFF, true, true, false, "deleted: the end of the free list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DefinitionHeader set = NewSet("ANY");
    if (c.include_hidden) {
      // The empty value must not act as a test on the city: record 1 holds ALBANY and still has to
      // pass.
      ASSERT_NE(NewCriterion(set, Field(kCity), kSelectIncludeHidden, "", false, true), nullptr);
      SetSelectionIncludesHidden(set, true);
    }
    UseSelectionSet(std::move(set), -1, "ANY");
    // Set after the selection is in force, which works because the option is consulted when a
    // record is judged.
    SelectionOptions.ShowHiddenRecords = c.show_hidden;
    LoadRecord(1, c.status);
    EXPECT_EQ(RecordPassesSelection(), c.passes);
  }
  // Without any selection the status still decides.
  ClearSelection();
  // The last case left this on, and the hidden record below would then pass.
  SelectionOptions.ShowHiddenRecords = false;
  LoadRecord(1, kRecordHidden);
  EXPECT_FALSE(RecordPassesSelection());
  LoadRecord(1, kRecordActive);
  EXPECT_TRUE(RecordPassesSelection());
}

// In such a list the first byte of a record is its deletion mark, not part of a status, so
// LoadRecord is not used. Whether a record is hidden is kept outside the record, under its number.
TEST_F(SelectionSetsTest, TableListRecordsAreDeletedByTheirMarkAndHiddenByTheHiddenFile) {
  ListDirectory.CurrentEntry.DbaseList = 1;
  ListDirectory.ListBasePath = "C:ACUST";
  // Hides record 2 for the whole test. The rows for records 1 and 2 have the same buffer contents
  // and differ by number alone.
  ASSERT_EQ(SetDbfRecordHidden(ListDirectory.ListBasePath, 2, true), 0);
  struct Case {
    std::uint32_t n;
    char mark;
    bool show_hidden;
    bool passes;
    const char* note;
  };
  const Case cases[] = {
      {1, ' ', false, true, "live"},
      {2, ' ', false, false, "hidden"},
      {2, ' ', true, true, "hidden, shown"},
      {3, '*', true, false, "deleted: never"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    SelectionOptions.ShowHiddenRecords = c.show_hidden;
    ListDatabase.RecordBuffer.fill(' ');
    ListDatabase.RecordBuffer[0] = static_cast<std::uint8_t>(c.mark);
    // The link between the buffer and the hidden file; with a wrong number the hidden state of
    // another record would be taken.
    ListDatabase.CurrentRecordNumber = c.n;
    EXPECT_EQ(RecordPassesSelection(), c.passes);
  }
  ListDirectory.CurrentEntry.DbaseList = 0;
}

TEST_F(SelectionSetsTest, JoinedSetsCombineFromLeftToRight) {
  // A: city ALBANY; B: state MA; C: ZIP 02108. Record 1 is ALBANY, NY,
  // 12207: A holds, B and C do not. (A OR B) AND C refuses it; A OR (B AND C)
  // would take it.
  auto make = [this](int position, std::string_view value) {
    DefinitionHeader set = NewSet("J");
    (void)NewCriterion(set, Field(position), kSelectEqual, value, false, false);
    return set;
  };
  // A connector joins its set to the result of the sets before it, so the first one is left at its
  // default.
  std::vector<JoinedSet> joined(3);
  joined[0].Set = make(kCity, "ALBANY");
  joined[1].Set = make(kState, "MA");
  joined[1].Connector = SetConnector::Or;
  joined[2].Set = make(kZip, "02108");
  joined[2].Connector = SetConnector::And;
  // The joined sets have no common name of their own, so the selection goes by "Multiple".
  UseJoinedSets(std::move(joined));
  EXPECT_EQ(Selection.Name, "Multiple");
  LoadRecord(1);
  EXPECT_FALSE(RecordPassesSelection());
  LoadRecord(5);  // ALBANY, NY, 02108: (true OR false) AND true
  EXPECT_TRUE(RecordPassesSelection());
  LoadRecord(30);  // BOSTON, MA, 02108
  EXPECT_TRUE(RecordPassesSelection());
  LoadRecord(2);  // BOSTON, NY, 12207
  EXPECT_FALSE(RecordPassesSelection());
}

TEST_F(SelectionSetsTest, SetsAreSavedAndReloaded) {
  DefinitionHeader boston = NewSet("BOSTON CUSTOMERS");
  // Entered in lower case, but read back as BOSTON further down. The final true is what returns as
  // AutoAdvance 1 on this node, the OR to the next criterion.
  ASSERT_NE(NewCriterion(boston, Field(kCity), kSelectEqual, "boston", false, true), nullptr);
  // A range takes two nodes, one for each bound, so this set has three nodes from two criteria.
  // The upper bound is the text of the second of the pair.
  ASSERT_NE(NewRangeCriterion(boston, Field(kZip), "02100", "02199", false, false), nullptr);
  SetSelectionSampling(boston, 3, true, false);
  SetSelectionOutputLimit(boston, 500);
  SetSelectionIncludesHidden(boston, true);
  // Starts at -1 for a set not yet on file; a successful save puts the new record number here,
  // counted from 0.
  int record = -1;
  ASSERT_TRUE(SaveSelectionSet(boston, record));
  EXPECT_EQ(record, 0);
  FreeScreenFields(boston, 0);

  DefinitionHeader albany = NewSet("ALBANY");
  ASSERT_NE(NewCriterion(albany, Field(kCity), kSelectEqual, "ALBANY", false, false), nullptr);
  int second = -1;
  ASSERT_TRUE(SaveSelectionSet(albany, second));
  EXPECT_EQ(second, 1);
  FreeScreenFields(albany, 0);

  DefinitionHeader other = NewSet("OTHER LAYOUT");
  // A set for another layout, which the directory of layout 4 has to leave out although it is in
  // the same file.
  other.LayoutNumber = 2;
  ASSERT_NE(NewCriterion(other, Field(kCity), kSelectEqual, "X", false, false), nullptr);
  int third = -1;
  ASSERT_TRUE(SaveSelectionSet(other, third));
  FreeScreenFields(other, 0);

  // The header's kind fields where the format puts them.
  const std::vector<std::uint8_t> headers = ReadWorkFile("QV86.SEL");
  ASSERT_EQ(headers.size(), 3u * 125);
  // The title starts with its length byte, and BOSTON CUSTOMERS has 16 characters.
  EXPECT_EQ(headers[0], 16) << "Title string[60]: BOSTON CUSTOMERS";
  EXPECT_EQ(Get32(headers, 31), 500) << "OutputLimit";
  EXPECT_EQ(headers[60], 'Y') << "IncludesHidden";
  EXPECT_EQ(headers[91], 0) << "Deleted";
  EXPECT_EQ(Get16(headers, 117), 4u) << "LayoutNumber";
  EXPECT_EQ(Get16(headers, 120), 3u) << "SampleEvery";
  EXPECT_EQ(headers[122], 1) << "SampleAllBut";
  EXPECT_EQ(headers[123], 1) << "SamplingOn";
  EXPECT_EQ(headers[124], 1) << "LimitsOn";
  EXPECT_EQ(ReadWorkFile("QV86FLD.SEL").size(), 5u * 106) << "three criteria nodes, then one for each other set";

  // Entries come sorted by name, not in file order: ALBANY is first but has record 1. A place in
  // the directory must therefore not be used as a record number.
  const std::vector<SelectionSetEntry> sets = ReadSelectionDirectory(4);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].Name, "ALBANY");
  EXPECT_EQ(sets[0].Record, 1);
  EXPECT_EQ(sets[1].Name, "BOSTON CUSTOMERS");

  ASSERT_TRUE(LoadSelectionSet(0, set_));
  EXPECT_EQ(set_.Title, "BOSTON CUSTOMERS");
  EXPECT_EQ(SelectionOutputLimit(set_), 500);
  EXPECT_TRUE(SelectionIncludesHidden(set_));
  EXPECT_EQ(SelectionSampleEvery(set_), 3);
  EXPECT_TRUE(SelectionSampleAllBut(set_));
  EXPECT_EQ(ScreenFieldCount(set_), 3);
  EXPECT_EQ(set_.FieldRing->Text, "BOSTON");
  EXPECT_EQ(set_.FieldRing->Mask, kSelectEqual);
  EXPECT_EQ(set_.FieldRing->AutoAdvance, 1) << "joined by OR";
  EXPECT_EQ(set_.FieldRing->Next->Mask, kSelectRange);
  EXPECT_EQ(set_.FieldRing->Next->Next->Text, "02199");

  // In force: hidden records pass, the limit is taken.
  UseSelectionSet(std::move(set_), 0, "BOSTON CUSTOMERS");
  // The ring now belongs to the selection. A fresh header keeps TearDown from freeing it a second
  // time.
  set_ = DefinitionHeader{};
  EXPECT_TRUE(Selection.SelectHidden);
  EXPECT_EQ(Selection.Limit, 500);

  // Takes a record number, so 1 is ALBANY, and BOSTON CUSTOMERS keeps its record 0.
  ASSERT_TRUE(DeleteSelectionSet(1));
  const std::vector<SelectionSetEntry> after = ReadSelectionDirectory(4);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Record, 0);
}

// An output limit alone does not make a set worth a record. The refused save leaves the record
// number at -1 and puts no nodes in the field file.
TEST_F(SelectionSetsTest, SetWithoutCriteriaIsNotSaved) {
  DefinitionHeader empty = NewSet("NOTHING");
  SetSelectionOutputLimit(empty, 5);
  int record = -1;
  EXPECT_FALSE(SaveSelectionSet(empty, record));
  EXPECT_EQ(record, -1);
  EXPECT_TRUE(ReadWorkFile("QV86FLD.SEL").empty());
}

TEST_F(SelectionSetsTest, DamagedSetFileIsNotTrusted) {
  DefinitionHeader set = NewSet("CHAIN");
  ASSERT_NE(NewCriterion(set, Field(kCity), kSelectEqual, "X", false, false), nullptr);
  int record = -1;
  ASSERT_TRUE(SaveSelectionSet(set, record));
  FreeScreenFields(set, 0);
  // The header's first criterion points past the field file.
  std::vector<std::uint8_t> headers = ReadWorkFile("QV86.SEL");
  // One criterion was saved, so the field file has a single node of 106 bytes and number 50 lies
  // well beyond its end.
  headers[70] = 50;
  WriteWorkFile("QV86.SEL", headers);
  EXPECT_FALSE(LoadSelectionSet(0, set_));
  // A refused load must leave no part of a ring behind, as the header is used again below and
  // freed in TearDown.
  EXPECT_EQ(set_.FieldRing, nullptr);
  EXPECT_FALSE(LoadSelectionSet(7, set_)) << "no such record";
}

TEST_F(SelectionSetsTest, BatchChoiceAndSearch) {
  const std::vector<SelectionSetEntry> sets = {{"ALBANY", 3}, {"BOSTON AREA", 0}, {"BOSTON CITY", 5}};
  struct Case {
    const char* value;
    int index;
    const char* note;
  };
  // Numbers count from 1 while the result counts from 0, and it is a place in the list, not a
  // record: "2" gives 1, the entry with record 0. Names match in either case, and a final * asks
  // for a prefix. A result of -1 covers both "no selection" and "not found", so the caller cannot
  // tell them apart.
  const Case cases[] = {
      {"0", -1, "0: no selection"},  {"", -1, "empty: no selection"},
      {"2", 1, "the 2nd set"},        {"3", 2, "the last set"},
      {"4", -1, "beyond the directory"},
      {"ALBANY", 0, "a name"},        {"boston*", 1, "the first name starting so"},
      {"BOSTON", -1, "no wildcard: the whole name"}, {"CHICAGO", -1, "not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(BatchSelectionChoice(sets, c.value), c.index);
  }
}

TEST_F(SelectionSetsTest, BatchRunTakesTheSelectValue) {
  DefinitionHeader set = NewSet("ALBANY");
  ASSERT_NE(NewCriterion(set, Field(kCity), kSelectEqual, "ALBANY", false, false), nullptr);
  int record = -1;
  ASSERT_TRUE(SaveSelectionSet(set, record));
  FreeScreenFields(set, 0);
  RunFlags.BatchRunActive = true;
  // With the batch flag on, the dialog takes its answer from this value and needs no keys. "1" is
  // the first directory entry, which here also has record 0.
  Batch.SelectParam = "1";
  EXPECT_TRUE(RunSelectionDialog());
  EXPECT_TRUE(Selection.Active);
  EXPECT_EQ(Selection.Name, "ALBANY");
  EXPECT_EQ(ListDirectory.CurrentEntry.SelectionSet, 0);
  // ALBANY is the city of the odd records, half of the 100.
  EXPECT_EQ(PassingRecords().size(), 50u);
  Batch.SelectParam = "0";
  EXPECT_TRUE(RunSelectionDialog());
  EXPECT_FALSE(Selection.Active);
  EXPECT_EQ(PassingRecords().size(), 100u);
  // The flag is global and would make a later dialog run as batch.
  RunFlags.BatchRunActive = false;
}

// The directory left with F9 (no selection) gives back the whole screen,
// the columns right of it too; the set files' names on row 23 lie in the
// selection name's own field, which the name covers whole.
TEST_F(SelectionSetsTest, DirectoryLeftWithNoSelectionGivesBackTheScreen) {
  for (const char* name : {"ALBANY", "BOSTON"}) {
    DefinitionHeader set = NewSet(name);
    ASSERT_NE(NewCriterion(set, Field(kCity), kSelectEqual, name, false, false), nullptr);
    int record = -1;
    ASSERT_TRUE(SaveSelectionSet(set, record));
    FreeScreenFields(set, 0);
  }
  // The dialog draws from these files, so they must be in the work directory before the key bar
  // file is opened and the dialog runs.
  for (const char* name : {"ORVND.SCR", "ORVNDFLD.SCR", "QV-ERROR.MSG", "OV.MNU", "QV-MASK.TBL"}) {
    std::filesystem::copy_file(std::string(ORVENDA_SHARE_DIR) + "/" + name, home_->Work(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  ASSERT_EQ(OpenKeyBarFile(), 0);
  struct Case {
    const char* keys;
    const char* note;
  };
  const Case cases[] = {
      {"F9", "F9: no selection"},
      {"F6 F2 F9", "multiple mode begun, left with nothing chosen, then no selection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The pattern is laid down again for each case and copied before the dialog opens, so that
    // anything left behind shows as a difference.
    FillPattern();
    const std::vector<std::uint8_t> before = VisiblePage();
    // The keys are queued beforehand, because the dialog does not return until they have led it to
    // its end.
    KeysFromFile(c.keys);
    TakeSnapshotsAtWaits();
    EXPECT_TRUE(RunSelectionDialog());
    StopSnapshots();
    EXPECT_FALSE(Selection.Active);
    // Proves that the dialog did wait for a key. Had it returned at once, the untouched screen
    // would pass the comparison below for the wrong reason.
    ASSERT_FALSE(WaitSnapshots.Screens.empty());
    if (std::string(c.keys).starts_with("F6")) {
      EXPECT_TRUE(std::any_of(WaitSnapshots.Screens.begin(), WaitSnapshots.Screens.end(), [](const std::string& screen) {
        return screen.find("Multiple Selection Set Mode") != std::string::npos;
      })) << "multiple mode was on";
      // The wait for F9, after F2 left the mode: the directory is still open.
      const auto last_open = std::find_if(WaitSnapshots.Screens.rbegin(), WaitSnapshots.Screens.rend(), [](const std::string& screen) {
        return screen.find("Directory of Selection Sets") != std::string::npos;
      });
      // Must stop the test, as the iterator is dereferenced next.
      ASSERT_NE(last_open, WaitSnapshots.Screens.rend());
      EXPECT_EQ(last_open->find("Multiple Selection Set Mode"), std::string::npos) << "its note goes with it\n"
                                                                                 << *last_open;
    }
    // Row 24 carries the clock of the snapshots.
    const std::vector<std::uint8_t> after = VisiblePage();
    for (int row = 1; row <= 23; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const std::size_t at = static_cast<std::size_t>(CellOffset(column, row));
        // A cell is two bytes, character and attribute, and both must come back. ASSERT ends the
        // test at the first wrong cell, where EXPECT could report up to 23 * 80 = 1840 of them.
        ASSERT_TRUE(before[at] == after[at] && before[at + 1] == after[at + 1]) << "column " << column << " row " << row;
      }
    }
  }
  FillPattern();
  // Read before the name is drawn: the name's field starts at column 2, so the pattern in column 1
  // has to survive.
  const std::uint8_t column1 = VideoSegment()[CellOffset(1, 23)];
  InitSelection();
  ShowSelectionName();
  EXPECT_EQ(VideoSegment()[CellOffset(1, 23)], column1) << "column 1 keeps what was there";
  EXPECT_EQ(RowBytes(23, 2, 29).find("QV86"), std::string::npos) << RowBytes(23);
}

// The limit comes first, then the sampling, then the criteria, all indented by eight blanks. The
// sampling number is padded on the left, which accounts for the gap before 7th.
TEST_F(SelectionSetsTest, SummaryLines) {
  DefinitionHeader set = NewSet("S");
  ASSERT_NE(NewCriterion(set, Field(kCity), kSelectEqual, "ALBANY", false, false), nullptr);
  SetSelectionOutputLimit(set, 250);
  SetSelectionSampling(set, 7, true, false);
  const std::vector<std::string> lines = SelectionSummaryLines(set);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "        Output limited to 250 records");
  EXPECT_EQ(lines[1], "        Select all except every    7th item in set");
  EXPECT_EQ(lines[2].substr(0, 8), "        ");
  // Replaces the earlier sampling, so the line stays at index 1. Random sampling is held as a
  // negative interval, but the text shows plain 9.
  SetSelectionSampling(set, 9, false, true);
  EXPECT_EQ(SelectionSummaryLines(set)[1], "        Random Sampling Factor( 1 in 9)");
  // This set was never put in force, so its ring is still the test's to free.
  FreeScreenFields(set, 0);
}

}  // namespace
