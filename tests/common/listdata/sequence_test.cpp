/*
 * Checks how a mailing list's records are put in processing order: by record number, through an
 * index, through a sort file of record numbers, or by postal key. The fixture builds a small list
 * on emulated drives and fills the global state that the sequence code reads, and two hooks
 * replace the operator's prompt and the record selection. Most tests set up a list, choose an
 * order or run a sort, and then compare the sort file or the records met on a walk from
 * BeginSequence through NextRecordInSequence to EndSequence. Because that state is global, SetUp
 * and TearDown have to reset whatever a test changes.
 */
#include "common/listdata/sequence.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/extsort.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/screen/config.h"
#include "common/screen/dosservices.h"
#include "common/screen/progress.h"
#include "tests/common/listdata/layout_fixtures.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// The test list's records (70 bytes): the 10-byte header, then
//   11-15 ZIP, 16-30 name, 31-36 date (YYMMDD), 37-66 street address.
constexpr int kRecordLength = 70;
// These positions count from 1, as field definitions do, so the ZIP at 11 begins at byte index 10,
// right after the 10-byte header.
constexpr int kZipAt = 11;
constexpr int kNameAt = 16;
constexpr int kDateAt = 31;
constexpr int kStreetAt = 37;

// Texts are plain and unpadded; RecordBytes fills short ones with blanks and cuts long ones at the
// field width. The defaults give an active record with no added date.
struct TestRecord {
  std::string zip;
  std::string name;
  std::string date;
  std::string street;
  std::uint32_t status = 0;     // 0 active, FFFFFDh hidden
  std::uint16_t added = 0;      // packed DOS date
};

// Blanks are laid down first, so that unset text fields read as empty, and the header is then
// overwritten. The status goes high byte first (FFFFFDh becomes FF FF FD), but the date goes low
// byte first.
std::vector<std::uint8_t> RecordBytes(const TestRecord& r) {
  std::vector<std::uint8_t> bytes(kRecordLength, ' ');
  bytes[0] = static_cast<std::uint8_t>(r.status >> 16);
  bytes[1] = static_cast<std::uint8_t>(r.status >> 8);
  bytes[2] = static_cast<std::uint8_t>(r.status);
  bytes[3] = 0;
  bytes[4] = static_cast<std::uint8_t>(r.added);
  bytes[5] = static_cast<std::uint8_t>(r.added >> 8);
  std::fill(bytes.begin() + 6, bytes.begin() + 10, 0);
  // Turns the one-based position into a byte index and stops at the shorter of the width and the
  // text, so an overlong text cannot run into the next field.
  const auto put = [&](int at, const std::string& text, int width) {
    for (int i = 0; i < width && i < static_cast<int>(text.size()); ++i) bytes[at - 1 + i] = text[i];
  };
  put(kZipAt, r.zip, 5);
  put(kNameAt, r.name, 15);
  put(kDateAt, r.date, 6);
  put(kStreetAt, r.street, 30);
  return bytes;
}

// DOS layout: the year since 1980 from bit 9, the month from bit 5, the day below. 2001-01-01
// gives 21 * 512 + 32 + 1 = 10785. Years before 1980 do not fit the format.
std::uint16_t PackedDate(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}

// The sort order file read as the format says: 32-bit little-endian record
// numbers, no header.
std::vector<std::uint32_t> SortFileEntries(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> entries;
  // Takes whole groups of four bytes; one to three bytes left at the end are dropped without an
  // error, so tests that care about the length compare the entry count.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    // The top byte is widened to unsigned before its shift, since a value of 80h or more moved up
    // 24 bits would not fit a signed int.
    entries.push_back(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                      (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
  }
  return entries;
}

// The inverse of SortFileEntries: low byte first, so entry 3 is written as 03 00 00 00.
std::vector<std::uint8_t> SortFileBytes(const std::vector<std::uint32_t>& entries) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t e : entries) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(e >> (8 * i)));
  }
  return bytes;
}

// The seams, driven by the tests.
std::deque<std::optional<std::string>> prompt_answers;  // nullopt: F10
// Left empty, it lets each active record pass. A test may also give it side effects, as the cancel
// test does.
std::function<bool(std::uint32_t)> selected;

// Plays the operator at a prompt. The true result stands for Return and false for F10, with the
// answer cleared. Once the queue is empty each prompt gets a bare Return, so a test that queues
// nothing takes the whole list as its range.
bool AnswerPrompt(std::string_view, std::string_view, int, std::string_view, std::string& answer) {
  if (prompt_answers.empty()) {
    answer.clear();
    return true;
  }
  // Copied by value, because the pop on the next line destroys the queued element.
  const std::optional<std::string> next = prompt_answers.front();
  prompt_answers.pop_front();
  answer = next.value_or("");
  return next.has_value();
}

// The activity test comes first, so deleted and hidden records are rejected before the test's own
// predicate sees their numbers.
bool SelectByNumber() { return RecordIsActive() && (!selected || selected(ListDatabase.CurrentRecordNumber)); }

// Gives each test the list TEST of group A on drive C, with four input fields on its record
// screen. The list has no data file until MakeList runs, which lets tests of names, menus and keys
// do without one.
class SequenceTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitProgressUnit();
    ResetSequence();
    // The whole table is replaced before the two hooks are set; the other way round, the
    // assignment would wipe them.
    Sequence.SequenceHooks = SequenceHookTable{};
    Sequence.SequenceHooks.PromptLine = AnswerPrompt;
    Sequence.SequenceHooks.RecordPassesSelection = SelectByNumber;
    prompt_answers.clear();
    selected = nullptr;
    Sequence.ZipTables = ZipTranslationTables{};
    ResetPostalFields();
    Sequence.UserSortKey = SortKeyDefinition{};
    Sequence.SortKeyLength = 0;
    // Some tests lower this limit to force work files, so it is put back both here and in
    // TearDown.
    ExternalSort.SortMemoryLimit = kDefaultSortMemoryLimit;
    ExternalSort.SortEmsAllowed = false;
    ResetHeap();
    ListDirectory.DirHeader = DirectoryHeader{};
    ListDirectory.CurrentEntry = ListEntry{};
    ListDirectory.CurrentEntry.DataDrive = 'C';
    ListDirectory.CurrentEntry.GroupChar = 'A';
    ListDirectory.CurrentEntry.ListName.Set("TEST");
    ListDirectory.CurrentEntry.RecordLength = kRecordLength;
    // Drive, group letter and list name joined. The files the tests write, such as ATEST.DAT,
    // ATEST.ID1 and ATEST.SRT, must keep this base name to be found.
    ListDirectory.ListDataFileName = "C:ATEST";
    ListDirectory.ListDataExtension = ".DAT";
    ListDirectory.ListBasePath = "C:ATEST";
    ListDatabase.ListDataFile = DataFile{};
    Batch = BatchParameters{};

    // The header is cleared before fields are added, since it holds the ring that AddField appends
    // to.
    Screens.RecordScreen = DefinitionHeader{};
    Screens.RecordScreen.Left = 2;
    Screens.RecordScreen.Top = 3;
    Screens.RecordScreen.Right = 78;
    Screens.RecordScreen.Bottom = 18;
    Screens.RecordScreen.FrameStyle = 5;
    zip_ = AddField("Zip:", FieldType::ZipCodeField, kZipAt, 5, 4);
    name_ = AddField("Name:", FieldType::TextField, kNameAt, 15, 5);
    date_ = AddField("Date:", FieldType::DateField, kDateAt, 6, 6);
    street_ = AddField("Street:", FieldType::DeliveryAddressField, kStreetAt, 30, 7);
  }
  // The sequence is ended and the data file closed before the base fixture is torn down. The
  // record header fields come off the ring before the remaining fields are freed, after which the
  // four field pointers must not be used.
  void TearDown() override {
    EndSequence();
    CloseDataFile(ListDatabase.ListDataFile);
    RemoveRecordHeaderFields();
    FreeScreenFields(Screens.RecordScreen, 0);
    ResetPostalFields();
    Sequence.SequenceHooks = SequenceHookTable{};
    ExternalSort.SortMemoryLimit = kDefaultSortMemoryLimit;
    ExternalSort.SortEmsAllowed = true;
    RunFlags.BatchRunActive = false;
    ScreenTest::TearDown();
  }

  // Appends two items, the label and then its input field, so four calls leave eight items on the
  // screen. The input field is returned because sort keys are built from it; the screen's ring
  // keeps the item.
  DefinitionField* AddField(const std::string& label, FieldType type, int position, int length, int row) {
    DefinitionField text = Label(label);
    text.Column = 2;
    text.Row = static_cast<std::uint8_t>(row);
    AppendScreenField(Screens.RecordScreen, text);
    DefinitionField input = InputField(type, position, length);
    input.Column = 12;
    input.Row = static_cast<std::uint8_t>(row);
    return AppendScreenField(Screens.RecordScreen, input);
  }

  // Writes the data file; deleted lists the record numbers given back.
  void MakeList(const std::vector<TestRecord>& records, const std::vector<std::uint32_t>& deleted = {}) {
    // A failed ASSERT leaves only this helper and not the calling test, which is also why the
    // helper returns void.
    ASSERT_TRUE(MakeDataFile(ListDatabase.ListDataFile, "C:ATEST.DAT", kRecordLength));
    for (const TestRecord& r : records) AddRecord(ListDatabase.ListDataFile, RecordBytes(r));
    // Deletions wait until all records are added, so that record number n stays the nth element of
    // the vector.
    for (std::uint32_t n : deleted) ASSERT_TRUE(DeleteRecord(ListDatabase.ListDataFile, n));
    CloseDataFile(ListDatabase.ListDataFile);
  }
  // Index 1 over the name, holding the given records.
  void MakeNameIndex(const std::vector<TestRecord>& records, const std::vector<std::uint32_t>& numbers) {
    // The segment names the second input field of the screen, the name, with its 15 characters.
    // The menu test uses {1, 5, 0} for the ZIP in the same way.
    ListDirectory.CurrentEntry.IndexDefinitions[0][0] = IndexSegment{2, 15, 0};
    IndexFile file;
    ASSERT_EQ(MakeIndexFile(file, "C:ATEST.ID1", 15, true), IndexStatus::kOk);
    // Record numbers count from 1, hence the n - 1. Two records may share a name, and both inserts
    // must then succeed.
    for (std::uint32_t n : numbers) {
      ASSERT_EQ(InsertIndexEntry(file, n, records[n - 1].name), IndexStatus::kOk);
    }
    ASSERT_EQ(CloseIndexFile(file), IndexStatus::kOk);
  }

  // Reads the whole range: the records delivered, and those skipped.
  struct Walk {
    std::vector<std::uint32_t> delivered;
    std::vector<std::uint32_t> skipped;
  };
  // Runs one full pass as a caller would: begin, ask for one position after another, end.
  // NextRecordInSequence returns true when the range is used up; otherwise skip tells whether the
  // current record is to be passed over.
  Walk WalkSequence() {
    Walk walk;
    EXPECT_TRUE(BeginSequence());
    bool skip = false;
    // Positions are places in the chosen order, not record numbers. The bound of 100000 steps
    // keeps a sequence that fails to report its end from hanging the test run.
    for (std::uint32_t position = Sequence.RangeStart; position < Sequence.RangeStart + 100000; ++position) {
      if (NextRecordInSequence(position, skip)) break;
      (skip ? walk.skipped : walk.delivered).push_back(ListDatabase.CurrentRecordNumber);
    }
    EndSequence();
    return walk;
  }

  // The user key over whole fields placed one after the other.
  void KeyOver(std::initializer_list<const DefinitionField*> fields) {
    SortKeyPositions positions{};
    int at = 0;
    for (const DefinitionField* field : fields) {
      // A record number takes eight positions whatever its field's own length says; positions past
      // the end of the ruler are dropped.
      const int length = field->FieldType == FieldTypeCode(FieldType::RecordNumberField) ? 8 : field->Length;
      for (int i = 0; i < length && at < kSortKeyPositions; ++i) positions[static_cast<std::size_t>(at++)] = field;
    }
    Sequence.UserSortKey = BuildSortKeySegments(positions, Screens.RecordScreen);
    Sequence.SortKeyLength = Sequence.UserSortKey.KeyLength;
    Sequence.UseSortFile = true;
  }

  // A record header pseudo field of the record screen (history on).
  DefinitionField* PseudoField(std::uint8_t type) {
    // The header fields are added to the ring only after this switch is set. Callers check the
    // result for null and take the fields off again with RemoveRecordHeaderFields, after which the
    // pointer is no longer to be used.
    Screens.RecordScreen.KindFields119[0] = 1;
    AddRecordHeaderFields();
    return WalkFieldRing(Screens.RecordScreen.FieldRing,
                         [type](DefinitionField* f) { return f->Kind == kInputItem && f->FieldType == type; });
  }

  DefinitionField* zip_ = nullptr;
  DefinitionField* name_ = nullptr;
  DefinitionField* date_ = nullptr;
  DefinitionField* street_ = nullptr;
};

// The ZIP and date are the same in all of them, and the names compare as text, so NAME10 sorts
// before NAME2.
std::vector<TestRecord> NumberedRecords(int count) {
  std::vector<TestRecord> records;
  for (int n = 1; n <= count; ++n) records.push_back({"10001", "NAME" + std::to_string(n), "900101", ""});
  return records;
}

TEST_F(SequenceTest, RecordOrderReadsTheRangeAndSkipsWhatFailsTheSelection) {
  std::vector<TestRecord> records = NumberedRecords(10);
  records[5].status = kRecordHidden;  // record 6
  MakeList(records, {4});
  EXPECT_EQ(CountRecordsInSequence(), 10u) << "every record slot, deleted ones included";
  struct Case {
    std::uint32_t start, end;
    std::vector<std::uint32_t> delivered, skipped;
  };
  // A deleted and a hidden record are both reported as skipped rather than silently left out. An
  // end past the last record stops at record 10, and a start past it yields nothing at all.
  const Case cases[] = {
      {1, 10, {1, 2, 3, 5, 7, 8, 9, 10}, {4, 6}},
      {3, 8, {3, 5, 7, 8}, {4, 6}},
      {9, 30, {9, 10}, {}},
      {11, 12, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
    Sequence.RangeStart = c.start;
    Sequence.RangeEnd = c.end;
    const Walk walk = WalkSequence();
    EXPECT_EQ(walk.delivered, c.delivered);
    EXPECT_EQ(walk.skipped, c.skipped);
  }
}

TEST_F(SequenceTest, IndexOrderStepsOverTheKeysBeforeTheStart) {
  const std::vector<TestRecord> records = {
      {"10001", "DELTA", "", ""}, {"10001", "ALPHA", "", ""}, {"10001", "CHARLIE", "", ""},
      {"10001", "BRAVO", "", ""}, {"10001", "ECHO", "", ""},  {"10001", "ALPHA", "", ""},
  };
  MakeList(records);
  MakeNameIndex(records, {1, 2, 3, 4, 5, 6});
  Sequence.SequenceChoice = 1;
  Sequence.SequenceByIndex = true;
  // The count is taken from this counter: six live records less one gives 5. No record is really
  // hidden, so the walks below still deliver all six.
  ListDirectory.CurrentEntry.HiddenCount.Set(1);
  EXPECT_EQ(CountRecordsInSequence(), 5u) << "live records less the hidden one";
  struct Case {
    bool descending;
    std::uint32_t start, end;
    std::vector<std::uint32_t> delivered;
  };
  // By name the records run 2, 6, 4, 3, 1, 5, with the two ALPHA entries in record order. Range
  // 2-4 therefore starts at record 6. Descending counts positions from the other end, so 3-4 gives
  // records 3 and 4.
  const Case cases[] = {
      {false, 1, 6, {2, 6, 4, 3, 1, 5}},
      {false, 2, 4, {6, 4, 3}},
      {true, 1, 6, {5, 1, 3, 4, 6, 2}},
      {true, 3, 4, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.descending ? "descending " : "ascending ") + std::to_string(c.start));
    Sequence.Descending = c.descending;
    Sequence.RangeStart = c.start;
    Sequence.RangeEnd = c.end;
    EXPECT_EQ(WalkSequence().delivered, c.delivered);
  }
  Sequence.SequenceChoice = 1;
  Sequence.Descending = false;
  EXPECT_EQ(SequenceName().substr(0, 4), "Name");
  // Character 18h is the up arrow of the PC character set and marks ascending order; 19h, the down
  // arrow, marks descending.
  EXPECT_EQ(SequenceName().back(), '\x18');
}

TEST_F(SequenceTest, CountsOfTheSortFileOrders) {
  MakeList(NumberedRecords(7), {2});
  Sequence.UseSortFile = true;
  EXPECT_EQ(CountRecordsInSequence(), 7u) << "a missing sort file counts as record number order";
  EXPECT_FALSE(Sequence.UseSortFile);

  WriteWorkFile("ATEST.SRT", {});
  // The flag has to be set again before each count, because a count that finds no usable sort file
  // clears it.
  Sequence.UseSortFile = true;
  EXPECT_EQ(CountRecordsInSequence(), 0u);
  EXPECT_FALSE(Sequence.UseSortFile);
  EXPECT_FALSE(fs::exists(home_->Work("ATEST.SRT"))) << "an empty sort file is deleted";

  // Three entries of four bytes: the count comes from the file's length and not from the seven
  // records of the list.
  WriteWorkFile("ATEST.SRT", SortFileBytes({3, 1, 5}));
  Sequence.UseSortFile = true;
  EXPECT_EQ(CountRecordsInSequence(), 3u);

  // 33 bytes at 3 bytes a pointer make 11. UseSortFile is still on here, so the presort order
  // takes precedence over the sort file.
  WriteWorkFile("ATEST.PPF", std::vector<std::uint8_t>(3 * 11, 0));
  Sequence.PresortOrder = true;
  EXPECT_EQ(CountRecordsInSequence(), 11u) << "3-byte pack pointers";
  bool skip = true;
  ASSERT_TRUE(BeginSequence());
  EXPECT_FALSE(NextRecordInSequence(1, skip)) << "the label engine reads the presort order itself";
}

TEST_F(SequenceTest, MenuOffersTheIndexesAndThePostalOrderWithAZipField) {
  EXPECT_EQ(SequenceMenuItems(), (std::vector<std::string>{"Record Number Sequence", "User Defined Sequence",
                                                           "Postal Discount Order"}));
  ListDirectory.CurrentEntry.IndexDefinitions[0][0] = IndexSegment{2, 15, 0};
  ListDirectory.CurrentEntry.IndexDefinitions[0][1] = IndexSegment{1, 5, 0};
  EXPECT_EQ(SequenceMenuItems(), (std::vector<std::string>{"Record Number Sequence", "Name/Zip Sequence",
                                                           "User Defined Sequence", "Postal Discount Order"}));
  // The postal item depends on the type of the field and not on its label: as a text field, "Zip:"
  // no longer brings it up, and four items become three.
  zip_->FieldType = FieldTypeCode(FieldType::TextField);
  EXPECT_EQ(SequenceMenuItems().size(), 3u) << "no ZIP field, no postal order";
}

// The operator's menu: a letter takes its item; leaving asks message 17,
// whose "N" shows the menu again. The distribution report program only
// beeps at record number order.
TEST_F(SequenceTest, OperatorMenuChoosesOrLeaves) {
  std::vector<std::uint8_t> key_bars;
  // Only bar 37 carries text. The others are there to hold the places before and after it.
  for (int n = 0; n < 40; ++n) {
    Append(key_bars, n == 37 ? KeyBarBytes({{1, " Help "}, {2, " Select "}, {10, " Cancel "}}, "SELECT")
                             : KeyBarBytes({}));
  }
  WriteWorkFile("OV.MNU", key_bars);
  ASSERT_EQ(OpenKeyBarFile(), 0);
  std::vector<std::uint8_t> messages;
  // Messages count from 1, unlike the key bars above, so the loop starts at 1 to put the question
  // at number 17.
  for (int n = 1; n <= 20; ++n) Append(messages, MessageBytes("", n == 17 ? "Leave ^ ?" : "x", "", "", n == 17 ? 2 : 1));
  WriteWorkFile("QV-ERROR.MSG", messages);
  ASSERT_EQ(OpenMessageFile(), 0);
  MakeList(NumberedRecords(6));
  struct Case {
    const char* keys;
    bool distribution_report;
    int choice;
    const char* note;
  };
  const Case cases[] = {
      {"a", false, kRecordNumberChoice, "record number order"},
      {"F10 y", false, kSequenceCancelled, "leaving the menu"},
      {"F10 n a", false, kRecordNumberChoice, "N shows the menu again"},
      {"a F10 y", true, kSequenceCancelled, "no record number order for a distribution report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Both flags keep the outcome of the case before, so they are cleared for each round.
    RunFlags.RunCancelled = false;
    Config.SequenceChosen = false;
    KeysFromFile(c.keys);
    ChooseProcessingSequence(c.distribution_report);
    EXPECT_EQ(Sequence.SequenceChoice, c.choice);
    EXPECT_EQ(RunFlags.RunCancelled, c.choice == kSequenceCancelled);
    EXPECT_EQ(Config.SequenceChosen, c.choice != kSequenceCancelled);
    // No answers are queued, so the range prompt gets a bare Return and the range becomes the
    // whole list of six.
    if (c.choice == kRecordNumberChoice) {
      EXPECT_EQ(Sequence.RangeStart, 1u);
      EXPECT_EQ(Sequence.RangeEnd, 6u);
    }
  }
}

TEST_F(SequenceTest, SequenceNameStandsOnTheStatusRow) {
  ShowSequenceName();
  // Names are centred in 29 columns, with an odd blank going to the right: 14 letters leave 15
  // blanks, split 7 and 8. The 22 letters below leave 7, split 3 and 4.
  EXPECT_EQ(RowBytes(kSequenceNameRow, kSelectionNameColumn, kSequenceNameWidth),
            "       No Selectivity        ");
  EXPECT_EQ(RowBytes(kSequenceNameRow, kSequenceNameColumn, kSequenceNameWidth),
            "   Record Number Sequence    ");
  Sequence.UseSortFile = true;
  Sequence.Descending = true;
  ShowSequenceName();
  EXPECT_EQ(RowBytes(kSequenceNameRow, kSequenceNameColumn, kSequenceNameWidth),
            "   User Defined Sequence \x19   ");
  Sequence.PostalOrder = kScfOrder;
  ShowSequenceName();
  EXPECT_EQ(RowBytes(kSequenceNameRow, kSequenceNameColumn, kSequenceNameWidth),
            "   User Defined Sequence \x19   ")
      << "the postal order keeps the last name";
}

TEST_F(SequenceTest, BatchRangeTexts) {
  struct Case {
    const char* text;
    std::uint32_t start, end;
  };
  // A start outside the list discards the whole text, so "0-10" and "200" both give 1-100. A bad
  // end loses only the end: "5-3" and "5-200" keep 5 and run to 100. A lone number is a start, not
  // a single record.
  const Case cases[] = {
      {"ALL", 1, 100}, {"", 1, 100},     {"25-", 25, 100}, {"0-10", 1, 100}, {"10-20", 10, 20},
      {"7", 7, 100},   {"5-3", 5, 100},  {"5-200", 5, 100}, {"200", 1, 100}, {"100-100", 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Zero is not an expected value in any case, so an output that is left unset shows up as a
    // failure.
    std::uint32_t start = 0, end = 0;
    RangeFromBatchText(c.text, 100, start, end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST_F(SequenceTest, RangePromptsAskAgainUntilThePositionFits) {
  MakeList(NumberedRecords(20));
  using Answers = std::vector<std::optional<std::string>>;
  struct Case {
    Answers answers;
    std::uint32_t start, end;
    const char* note;
  };
  // With 20 records a start must lie in 1-20, and an end between the start and 20: after 5, both 2
  // and 30 are refused and 6 is taken. F10 at either prompt falls back to the whole list, even
  // when a start was already given.
  const Case cases[] = {
      {{""}, 1, 20, "Return: the entire list"},
      {{"3", "7"}, 3, 7, "start and end"},
      {{"3", ""}, 3, 20, "Return at the end: to the end"},
      {{"0", "21", "4", "9"}, 4, 9, "starts outside are asked again"},
      {{"5", "2", "30", "6"}, 5, 6, "ends outside are asked again"},
      {{std::nullopt}, 1, 20, "F10 at the start"},
      {{"5", std::nullopt}, 1, 20, "F10 at the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    prompt_answers.assign(c.answers.begin(), c.answers.end());
    AskRecordRange();
    EXPECT_EQ(Sequence.RangeStart, c.start);
    EXPECT_EQ(Sequence.RangeEnd, c.end);
    // An empty queue shows that each answer was asked for, the refused ones included.
    EXPECT_TRUE(prompt_answers.empty());
  }
}

// A user sort over records 100-200 of which 80 pass the selection writes 80
// entries, and the sequence then runs positions 1 to 80 in key order, equal
// keys by record number, through memory and through work files alike.
TEST_F(SequenceTest, UserSortWritesTheSelectedRangeInKeyOrder) {
  std::vector<TestRecord> records;
  // The names cycle through N0 to N6, which gives many equal keys and so tests the order among
  // ties.
  for (int n = 1; n <= 250; ++n) records.push_back({"10001", "N" + std::to_string(n % 7), "", ""});
  MakeList(records);
  selected = [](std::uint32_t n) { return n > 120; };  // 121-200: 80 records
  KeyOver({name_});
  // Built group by group: first the records from 121 to 200 divisible by 7, beginning with 126,
  // then those with remainder 1, and so on, each group by rising record number.
  std::vector<std::uint32_t> expected;
  for (int k = 0; k < 7; ++k) {
    for (std::uint32_t n = 121; n <= 200; ++n) {
      if (n % 7 == static_cast<std::uint32_t>(k)) expected.push_back(n);
    }
  }
  // Memory has to come first: the work file run leaves its QVSORT directory behind, empty, and the
  // check that a memory sort creates none would then fail.
  for (const bool on_disk : {false, true}) {
    SCOPED_TRACE(on_disk ? "work files" : "memory");
    ExternalSort.SortMemoryLimit = on_disk ? 2000 : kDefaultSortMemoryLimit;
    // Refilled for each sort, since the two range prompts use up both answers.
    prompt_answers = {"100", "200"};
    EXPECT_EQ(RunUserSort(), 80u);
    EXPECT_EQ(SortFileEntries(ReadWorkFile("ATEST.SRT")), expected);
    EXPECT_EQ(Sequence.RangeStart, 1u);
    EXPECT_EQ(Sequence.RangeEnd, 80u);
    EXPECT_EQ(fs::exists(home_->root() + "/c/QVSORT"), on_disk);
    if (on_disk) {
      EXPECT_TRUE(fs::is_empty(home_->root() + "/c/QVSORT"));
    }
    const Walk walk = WalkSequence();
    EXPECT_EQ(walk.delivered, expected);
    EXPECT_TRUE(walk.skipped.empty());
  }
  // The low memory limit from the last round still holds, so this sort goes through work files
  // too. Only the key order turns round: N6 leads, and 125 comes before 132 as the first two
  // numbers with remainder 6.
  Sequence.Descending = true;
  prompt_answers = {"100", "200"};
  EXPECT_EQ(RunUserSort(), 80u);
  const std::vector<std::uint32_t> entries = SortFileEntries(ReadWorkFile("ATEST.SRT"));
  ASSERT_EQ(entries.size(), 80u);
  EXPECT_EQ(entries.front(), 125u) << "N6 first, equal keys still by record number";
  EXPECT_EQ(entries[1], 132u);
}

// A cancel while the records are read (the pause check sets RunCancelled)
// ends the sort as aborted: no sort file, the sequence cancelled.
TEST_F(SequenceTest, CancelDuringTheSortLeavesNoSortFile) {
  MakeList(NumberedRecords(50));
  // Returns true even at record 20, so it is the flag alone that stops the sort and not a rejected
  // record.
  selected = [](std::uint32_t n) {
    if (n == 20) RunFlags.RunCancelled = true;
    return true;
  };
  KeyOver({name_});
  EXPECT_EQ(RunUserSort(), 0u);
  EXPECT_EQ(Sequence.SequenceChoice, kSequenceCancelled);
  EXPECT_FALSE(fs::exists(home_->Work("ATEST.SRT")));
}

TEST_F(SequenceTest, NoDriveWithRoomForTheWorkFilesCancelsTheSort) {
  const ScopedEnv capacity("ORVENDA_DRIVES_B_CAPACITY_KBYTES", "2");
  // The settings are read again first and the drives then set up from them; without these calls
  // the new capacity of drive B would not take effect.
  ReloadSettings();
  ResetDosDrives();
  InitDosDrives();
  MakeList(NumberedRecords(300));
  KeyOver({name_});
  // 300 keys of 15 characters take at least 4500 bytes, more than this limit, so work files are
  // needed, and more than the 2 KB that drive B offers.
  ExternalSort.SortMemoryLimit = 4000;
  ListDirectory.DirHeader.SortDrive = 'B';
  Config.DataDrives = "B";
  EXPECT_EQ(RunUserSort(), 0u);
  Config.DataDrives.clear();
  EXPECT_EQ(Sequence.SequenceChoice, kSequenceCancelled);
  EXPECT_FALSE(fs::exists(home_->Work("ATEST.SRT")));
  EXPECT_FALSE(fs::exists(home_->root() + "/b/QVSORT"));

  // B is still the preferred sort drive, but C is now among the data drives and serves as the
  // fallback.
  Config.DataDrives = "BC";
  // The failed sort left the choice cancelled, so the order is set up afresh before the second
  // attempt.
  Sequence.SequenceChoice = kRecordNumberChoice;
  Sequence.UseSortFile = true;
  EXPECT_EQ(RunUserSort(), 300u) << "the data drive with room is taken";
  Config.DataDrives.clear();
  EXPECT_TRUE(fs::exists(home_->root() + "/c/QVSORT"));
}

TEST_F(SequenceTest, NothingSelectedLeavesNoSortFile) {
  MakeList(NumberedRecords(5));
  selected = [](std::uint32_t) { return false; };
  KeyOver({name_});
  // A sort that selects nothing ends just like a cancelled one, with 0 and kSequenceCancelled, so
  // a caller cannot tell the two apart by these values.
  EXPECT_EQ(RunUserSort(), 0u);
  EXPECT_EQ(Sequence.SequenceChoice, kSequenceCancelled);
  EXPECT_FALSE(Sequence.UseSortFile);
  EXPECT_FALSE(fs::exists(home_->Work("ATEST.SRT")));
}

// Reusing a sort from entry 401 reads the second block of 400 entries and
// delivers entry 401 first; the range end holds; records deleted since the
// sort are passed over.
TEST_F(SequenceTest, PreviousSortStartsAtTheEntryOfTheRangeStart) {
  MakeList(NumberedRecords(1000), {550});
  std::vector<std::uint32_t> entries;
  // Entry i holds record 1001 - i. Entry 401 is thus record 600 and entry 460 is record 541; of
  // these 60 entries the one for deleted record 550, entry 451, is skipped, which leaves 59.
  for (std::uint32_t i = 1; i <= 1000; ++i) entries.push_back(1001 - i);
  WriteWorkFile("ATEST.SRT", SortFileBytes(entries));
  Sequence.SequenceChoice = kPreviousSortChoice;
  Sequence.UseSortFile = true;
  Sequence.RangeStart = 401;
  Sequence.RangeEnd = 460;
  const Walk walk = WalkSequence();
  ASSERT_FALSE(walk.delivered.empty());
  EXPECT_EQ(walk.delivered.front(), 600u);
  EXPECT_EQ(walk.delivered.back(), 541u);
  EXPECT_EQ(walk.delivered.size(), 59u);
  EXPECT_EQ(walk.skipped, std::vector<std::uint32_t>{550});
  EXPECT_EQ(SequenceName(), "Previous Sort");
}

TEST_F(SequenceTest, OfferPreviousSortKeepsOrDeletesTheFile) {
  std::vector<std::uint8_t> messages;
  for (int n = 1; n <= 160; ++n) {
    Append(messages, MessageBytes("", n == 156 ? "Use previous sort of ^ ?" : "x", "", "", n == 156 ? 2 : 1));
  }
  WriteWorkFile("QV-ERROR.MSG", messages);
  ASSERT_EQ(OpenMessageFile(), 0);
  MakeList(NumberedRecords(4));
  // Three entries for a list of four records, so the range end of 3 checked below can only come
  // from the sort file.
  WriteWorkFile("ATEST.SRT", SortFileBytes({4, 3, 2}));
  KeysFromFile("y");
  OfferPreviousSort("TEST");
  EXPECT_EQ(Sequence.SequenceChoice, kPreviousSortChoice);
  EXPECT_TRUE(Sequence.UseSortFile);
  EXPECT_EQ(Sequence.RangeEnd, 3u);
  EXPECT_TRUE(fs::exists(home_->Work("ATEST.SRT")));

  KeysFromFile("n");
  OfferPreviousSort("TEST");
  EXPECT_EQ(Sequence.SequenceChoice, kRecordNumberChoice);
  EXPECT_FALSE(Sequence.UseSortFile);
  EXPECT_FALSE(fs::exists(home_->Work("ATEST.SRT")));

  // Written again because the answer N has just deleted it. With function code 6 the file must
  // survive untouched.
  WriteWorkFile("ATEST.SRT", SortFileBytes({1}));
  ListDirectory.CurrentEntry.FunctionCode = 6;
  OfferPreviousSort("TEST");
  EXPECT_TRUE(fs::exists(home_->Work("ATEST.SRT"))) << "a presort is not offered the old order";
}

// Dates in keys compare by their full year: 79 is 2079, 85 is 1985.
TEST_F(SequenceTest, DateKeysSortByFullYear) {
  // The expected order is blank, 1985, 1999, 2000, 2079, that is records 5, 3, 1, 2, 4. Comparing
  // two-digit years would put 00 and 79 before 85 and 99.
  const std::vector<TestRecord> records = {
      {"10001", "A", "991231", "", 0, PackedDate(2001, 1, 1)},
      {"10001", "B", "000101", "", 0, PackedDate(1999, 12, 31)},
      {"10001", "C", "850601", "", 0, PackedDate(2000, 1, 1)},
      {"10001", "D", "790101", "", 0, PackedDate(1980, 1, 1)},
      {"10001", "E", "      ", "", 0, 0},
  };
  MakeList(records);
  KeyOver({date_});
  EXPECT_EQ(Sequence.UserSortKey.Segments[0].Length, 8) << "the year takes four digits in the key";
  EXPECT_EQ(RunUserSort(), 5u);
  EXPECT_EQ(SortFileEntries(ReadWorkFile("ATEST.SRT")), (std::vector<std::uint32_t>{5, 3, 1, 2, 4}));

  const DefinitionField* added = PseudoField(kAddedDateFieldType);
  ASSERT_NE(added, nullptr);
  SortKeyPositions positions{};
  // Placed by hand, because KeyOver would stop at the field's own length, which is shorter than
  // the eight characters of a full date. Record 5 has a zero date and sorts first.
  for (int i = 0; i < 8; ++i) positions[static_cast<std::size_t>(i)] = added;
  Sequence.UserSortKey = BuildSortKeySegments(positions, Screens.RecordScreen);
  Sequence.SortKeyLength = Sequence.UserSortKey.KeyLength;
  EXPECT_EQ(Sequence.SortKeyLength, 8) << "a date pseudo field may be longer than its field";
  EXPECT_EQ(RunUserSort(), 5u);
  EXPECT_EQ(SortFileEntries(ReadWorkFile("ATEST.SRT")), (std::vector<std::uint32_t>{5, 4, 2, 3, 1}));
  RemoveRecordHeaderFields();
}

TEST_F(SequenceTest, KeySegmentsAreTheRunsOfTheRuler) {
  const DefinitionField* number = PseudoField(kRecordNumberFieldType);
  ASSERT_NE(number, nullptr);
  SortKeyPositions positions{};
  // Takes ruler positions as the screen counts them, from 1 and with both ends included.
  const auto place = [&](const DefinitionField* field, int from, int to) {
    for (int p = from; p <= to; ++p) positions[static_cast<std::size_t>(p - 1)] = field;
  };
  place(name_, 1, 5);
  place(zip_, 6, 12);      // longer than the ZIP's 5
  place(name_, 15, 16);
  place(number, 17, 30);   // longer than 8
  place(date_, 31, 34);
  place(street_, 35, 36);  // a sixth run: ignored
  const SortKeyDefinition key = BuildSortKeySegments(positions, Screens.RecordScreen);
  struct Expected {
    int position, length, offset;
  };
  // Segments close up over the gap at 13-14 and over cut lengths, so they start at 1, 6, 11, 13
  // and 21. The date got four positions but has length 6, two more for the century. The total is 5
  // + 5 + 2 + 8 + 6 = 26. An offset of -1 is not compared.
  const Expected expected[] = {{1, 5, kNameAt}, {6, 5, kZipAt}, {11, 2, kNameAt}, {13, 8, -1}, {21, 6, kDateAt}};
  ASSERT_EQ(key.SegmentCount, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(key.Segments[i].KeyPosition, expected[i].position);
    EXPECT_EQ(key.Segments[i].Length, expected[i].length);
    if (expected[i].offset >= 0) {
      EXPECT_EQ(key.Segments[i].RecordOffset, expected[i].offset);
    }
  }
  EXPECT_EQ(key.Segments[0].FieldLabel, "Name");
  EXPECT_EQ(key.Segments[3].FieldType, kRecordNumberFieldType);
  EXPECT_EQ(key.KeyLength, 26);
  EXPECT_EQ(BuildSortKeySegments(SortKeyPositions{}, Screens.RecordScreen).SegmentCount, 0);
  RemoveRecordHeaderFields();
}

TEST_F(SequenceTest, KeyValuesOfTheFieldKinds) {
  const DefinitionField* number = PseudoField(kRecordNumberFieldType);
  ASSERT_NE(number, nullptr);
  struct Case {
    const DefinitionField* field;
    int length;
    TestRecord record;
    std::uint32_t record_number;
    std::string key;
    const char* note;
  };
  // A record number too long for its segment keeps its leading digits, so 12345 in three places
  // gives 123. The bar before a box address has a higher code than the letters, which moves boxes
  // behind all streets.
  const Case cases[] = {
      {number, 8, {}, 123, "     123", "record number right-aligned"},
      {number, 3, {}, 12345, "123", "record number cut to its segment"},
      {street_, 12, {"", "", "", "123 Main St."}, 1, "MAIN ST.    ", "house number dropped, upper case"},
      {street_, 12, {"", "", "", "N-45 ELM"}, 1, "ELM         ", "a first word with a hyphen is a number"},
      {street_, 12, {"", "", "", "PO Box 12"}, 1, "|PO BOX 12  ", "boxes sort after streets"},
      {name_, 6, {"", "smith\x01x", "", ""}, 1, "SMITH ", "control characters become blanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    SortKeyPositions positions{};
    for (int i = 0; i < c.length; ++i) positions[static_cast<std::size_t>(i)] = c.field;
    const SortKeyDefinition key = BuildSortKeySegments(positions, Screens.RecordScreen);
    const std::vector<std::uint8_t> bytes = RecordBytes(c.record);
    // The key is taken from the global record buffer, so the bytes are put there directly and no
    // data file is needed. The record number is not part of those bytes and is passed separately.
    std::copy(bytes.begin(), bytes.end(), ListDatabase.RecordBuffer.begin());
    EXPECT_EQ(UserSortKeyOfRecord(key, c.record_number), c.key);
  }
  RemoveRecordHeaderFields();
}

// QVXLATE.SCF holds entry n - 1 for prefix n, QVXLATE.BMC entry n.
TEST_F(SequenceTest, PostalKeysComeFromTheTranslationTables) {
  // 1998 bytes are 999 two-byte codes. Counted from entry 0, the first table reaches prefixes 1 to
  // 999 and the second 0 to 998, which is why prefix 999 has no code in the second.
  std::vector<std::uint8_t> scf(1998, 0);
  std::vector<std::uint8_t> bmc(1998, 0);
  const auto set = [](std::vector<std::uint8_t>& table, int entry, int code) { PutWord(table, 2 * entry, code); };
  set(scf, 100 - 1, 105);
  set(scf, 200 - 1, 199);
  set(scf, 999 - 1, 998);
  set(scf, 300 - 1, 1234);  // not a 3-digit code
  set(bmc, 100, 7);
  set(bmc, 200, 3);
  set(bmc, 998, 12);
  WriteWorkFile("QVXLATE.SCF", scf);
  WriteWorkFile("QVXLATE.BMC", bmc);
  ASSERT_TRUE(LoadZipTranslationTables(false));
  EXPECT_EQ(ScfCodeOfPrefix(Sequence.ZipTables, 100), 105);
  EXPECT_EQ(BmcCodeOfPrefix(Sequence.ZipTables, 100), 7);
  EXPECT_EQ(BmcCodeOfPrefix(Sequence.ZipTables, 999), -1);
  struct Case {
    std::uint8_t order;
    int prefix;
    const char* key;
  };
  // A code is right-aligned in three characters. Without one, the prefix is used with 10 added to
  // its first character, so 123 becomes ;23 and 5, padded with blanks, becomes * 5. Such keys, and
  // the ::: of unusable prefixes, sort after 998 except where the first character was blank.
  const Case cases[] = {
      {kScfOrder, 100, "105"}, {kScfOrder, 123, ";23"}, {kScfOrder, 5, "* 5"}, {kScfOrder, 0, ":::"},
      {kScfOrder, 999, "998"}, {kScfOrder, 300, ":::"}, {kBmcOrder, 100, "  7"}, {kBmcOrder, 998, " 12"},
      {kBmcOrder, 999, ":::"}, {kBmcOrder, 123, ";23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.order) + " " + std::to_string(c.prefix));
    EXPECT_EQ(PostalDiscountKey(Sequence.ZipTables, c.order, c.prefix), c.key);
  }

  const std::vector<TestRecord> records = {
      {"20001", "A", "", ""}, {"12345", "B", "", ""}, {"10001", "C", "", ""},
      {"", "D", "", ""},      {"99901", "E", "", ""}, {"10077", "F", "", ""},
  };
  MakeList(records);
  struct Run {
    std::uint8_t order;
    bool descending;
    std::vector<std::uint32_t> entries;
  };
  // In the first run records 3 and 6 share key 105, then come 199, 998, the ::: of the missing ZIP
  // and ;23. Descending reverses the keys but still puts 3 before 6.
  const Run runs[] = {
      {kScfOrder, false, {3, 6, 1, 5, 4, 2}},
      {kScfOrder, true, {2, 4, 5, 1, 3, 6}},
      {kBmcOrder, false, {1, 3, 6, 4, 5, 2}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(std::to_string(run.order) + (run.descending ? " descending" : ""));
    Sequence.PostalOrder = run.order;
    Sequence.Descending = run.descending;
    Sequence.UseSortFile = true;
    // A postal sort does not use the segments of a user key: it needs this fixed key length and
    // the ZIP field set below.
    Sequence.SortKeyLength = kPostalKeyLength;
    PostalFields.ZipField = zip_;
    EXPECT_EQ(RunUserSort(), 6u);
    EXPECT_EQ(SortFileEntries(ReadWorkFile("ATEST.SRT")), run.entries);
  }
  EXPECT_EQ(SequenceName(), "") << "the postal order keeps the name shown before";
}

TEST_F(SequenceTest, TranslationTablesLoadOnlyWhenBothAreWhole) {
  WriteWorkFile("QVXLATE.SCF", std::vector<std::uint8_t>(1998, 1));
  EXPECT_FALSE(LoadZipTranslationTables(false)) << "QVXLATE.BMC missing";
  WriteWorkFile("QVXLATE.BMC", std::vector<std::uint8_t>(1000, 1));
  EXPECT_FALSE(LoadZipTranslationTables(false)) << "QVXLATE.BMC short";
  // The first table was complete, yet it is not used after the failed load: the key is the prefix
  // with its first character raised by 10, from 4 to >.
  EXPECT_EQ(PostalDiscountKey(Sequence.ZipTables, kScfOrder, 456), ">56") << "without tables the prefix itself";
  WriteWorkFile("QVXLATE.BMC", std::vector<std::uint8_t>(1998, 0));
  EXPECT_TRUE(LoadZipTranslationTables(true));
  // Prefix 1 reads entry 0, whose two bytes are both 1.
  EXPECT_EQ(ScfCodeOfPrefix(Sequence.ZipTables, 1), 0x0101);
  EXPECT_EQ(Sequence.ScfDestinationTotals.size(), 473u);
  EXPECT_EQ(Sequence.BmcDestinationTotals.size(), 31u);
}

// The definition screen: Return places the field at the first free
// position with its full length, Del shortens, F2 accepts.
TEST_F(SequenceTest, KeyDefinitionScreenPlacesFields) {
  // The first Return picks a field and the second places it, so one field takes two. The result
  // has a single segment because Ctrl-Y emptied the ruler.
  KeysFromFile("Return Return Down Return Ctrl-Y F10 Return Return F2");
  ASSERT_TRUE(DefineUserSortKey()) << "Zip placed, wiped by Ctrl-Y; Name left with F10, then placed";
  ASSERT_EQ(Sequence.UserSortKey.SegmentCount, 1);
  EXPECT_EQ(Sequence.UserSortKey.Segments[0].RecordOffset, kNameAt);
  EXPECT_EQ(Sequence.UserSortKey.Segments[0].Length, 15);
  EXPECT_EQ(Sequence.SortKeyLength, 15);

  KeysFromFile("Return Return Down Return Del Del Del Return F2");
  ASSERT_TRUE(DefineUserSortKey());
  ASSERT_EQ(Sequence.UserSortKey.SegmentCount, 2);
  EXPECT_EQ(Sequence.UserSortKey.Segments[0].RecordOffset, kZipAt);
  EXPECT_EQ(Sequence.UserSortKey.Segments[1].RecordOffset, kNameAt);
  EXPECT_EQ(Sequence.UserSortKey.Segments[1].Length, 12);
  // The ZIP fills positions 1 to 5, so the name starts at 6, and three Del presses cut it from 15
  // to 12.
  EXPECT_EQ(Sequence.UserSortKey.Segments[1].KeyPosition, 6);

  // The screen starts from an empty ruler on each call; the two segments accepted just before do
  // not count, so F2 alone is a cancel.
  KeysFromFile("F2");
  EXPECT_FALSE(DefineUserSortKey()) << "an empty key counts as cancelled";
  KeysFromFile("Return Return F10");
  EXPECT_FALSE(DefineUserSortKey());
  // Four labels and four input fields: the count is back to what SetUp created, even after a
  // cancelled call.
  EXPECT_EQ(ScreenFieldCount(Screens.RecordScreen), 8) << "the pseudo fields are taken off again";
}

TEST_F(SequenceTest, BatchSortParameterChoosesTheOrder) {
  const std::vector<TestRecord> records = {
      {"20001", "DELTA", "", ""}, {"12345", "ALPHA", "", ""}, {"10001", "CHARLIE", "", ""}};
  MakeList(records);
  // One index makes n = 1, and the meaning of the numeric sort parameters below depends on that
  // count.
  MakeNameIndex(records, {1, 2, 3});
  RunFlags.BatchRunActive = true;
  struct Case {
    const char* sort;
    const char* range;
    int choice;
    bool by_index, sort_file, descending;
    std::uint32_t start, end;
  };
  // A minus sign selects the same index in descending order. With one index, 3 falls back to
  // record number order while the text SCF yields choice 3 with a sort file, and 4 lies past the
  // last choice and cancels.
  const Case cases[] = {
      {"0", "ALL", 0, false, false, false, 1, 3},
      {"1", "2-3", 1, true, false, false, 2, 3},
      {"-1", "ALL", 1, true, false, true, 1, 3},
      {"3", "ALL", 0, false, false, false, 1, 3},  // n + 2 counts as 0
      {"SCF", "ALL", 3, false, true, false, 1, 3},
      {"4", "ALL", kSequenceCancelled, false, false, false, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    Batch.SortParam = c.sort;
    Batch.RangeParam = c.range;
    ChooseProcessingSequence();
    EXPECT_EQ(Sequence.SequenceChoice, c.choice);
    // After a cancel only the choice is defined for the test; the other columns of that row are
    // placeholders and are not compared.
    if (c.choice == kSequenceCancelled) continue;
    EXPECT_EQ(Sequence.SequenceByIndex, c.by_index);
    EXPECT_EQ(Sequence.UseSortFile, c.sort_file);
    EXPECT_EQ(Sequence.Descending, c.descending);
    EXPECT_EQ(Sequence.RangeStart, c.start);
    EXPECT_EQ(Sequence.RangeEnd, c.end);
  }
}

}  // namespace
