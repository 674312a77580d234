/*
 * Checks how selection criteria decide whether a record is selected. SetUp builds a record layout
 * in Screens.RecordScreen; a test writes field text into ListDatabase.RecordBuffer, makes criteria
 * from layout fields with NewCriterion or NewRangeCriterion, and passes the ring in set_ to
 * EvaluateCriteria. Criteria are kept as fields of a screen header, so FreeScreenFields empties a
 * set and a loop must call it before building the next one. Other cases cover table files, the ZIP
 * prefix file, hidden records, and the text shown for a criterion.
 */
#include "common/listdata/selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/dbase.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "tests/common/listdata/layout_fixtures.h"
#include "tests/common/screen/screen_fixture.h"

namespace {

// Record positions of the test layout's fields (the first 10 bytes are the
// record header).
enum Position : int {
  // Positions count from 1, so 11 is buffer index 10, just past the ten header bytes. Each later
  // value is the one before plus that field's length, as in 11 + 20 = 31; keep it so, or PutField
  // would blank part of a neighbour.
  kName = 11,      // text, 20
  kCity = 31,      // text, 15
  kAmount = 46,    // numeric, 8
  kZip = 54,       // ZIP code, 5
  kAdded = 59,     // date, 6 (stored year first)
  kRoute = 65,     // carrier route, 4
  kPhone1 = 69,    // text, 10, row 5
  kPhone2 = 79,    // text, 10, row 6
  kPhone3 = 89,    // text, 10, row 3: above the first
  kPhone4 = 99,    // text, 12, row 7: another length
  kCode = 111,     // lookup, 10 (4 code characters)
  kTotal = 121,    // calculated, 8
  kUnlabelled = 129,  // text, 5, no label before it
};

DefinitionField At(FieldType type, int position, int length, int row = 1) {
  DefinitionField field = InputField(type, position, length);
  field.Row = static_cast<std::uint8_t>(row);
  return field;
}

class SelectionTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The fields are freed before the header is replaced, because replacing it first would lose
    // the pointer to the ring.
    FreeScreenFields(Screens.RecordScreen, 0);
    Screens.RecordScreen = DefinitionHeader{};
    // A label stands directly before the field it names, which is how CriterionText finds the
    // name. The last field has none on purpose.
    const std::vector<DefinitionField> items = {
        Label("Name:"),   At(FieldType::TextField, kName, 20),
        Label("City"),    At(FieldType::TextField, kCity, 15),
        Label("Amount"),  At(FieldType::NumericField, kAmount, 8),
        Label("Zip"),     At(FieldType::ZipCodeField, kZip, 5),
        Label("Added"),   At(FieldType::DateField, kAdded, 6),
        Label("Route"),   At(FieldType::CarrierRouteField, kRoute, 4),
        Label("Phone 1"), At(FieldType::TextField, kPhone1, 10, 5),
        Label("Phone 2"), At(FieldType::TextField, kPhone2, 10, 6),
        Label("Phone 3"), At(FieldType::TextField, kPhone3, 10, 3),
        Label("Phone 4"), At(FieldType::TextField, kPhone4, 12, 7),
        Label("Code"),    At(FieldType::LookUpField, kCode, 10),
        Label("Total"),   At(FieldType::CalculatedField, kTotal, 8),
        At(FieldType::TextField, kUnlabelled, 5),
    };
    for (const DefinitionField& item : items) AppendScreenField(Screens.RecordScreen, item);
    ListDatabase.RecordBuffer.fill(' ');
    // Must follow the blank fill. Zero header bytes mean an active record with no added or changed
    // date, while blanks there would be read as a status and dates.
    std::memset(ListDatabase.RecordBuffer.data(), 0, 10);
    ListDatabase.CurrentRecordNumber = 15;
    ListDirectory.CurrentEntry = ListEntry{};
    // Table sets and the ZIP prefix table are dropped before and after a test, so no table loaded
    // by one test can answer for another.
    EmptyTableSet();
    ReleaseUspsPrefixTable();
  }
  void TearDown() override {
    FreeScreenFields(set_, 0);
    FreeScreenFields(Screens.RecordScreen, 0);
    Screens.RecordScreen = DefinitionHeader{};
    EmptyTableSet();
    ReleaseUspsPrefixTable();
    ScreenTest::TearDown();
  }

  // The layout field at a record position.
  static const DefinitionField& Field(int position) {
    const DefinitionField* found = WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* f) {
      // Labels are passed over, since a record position has a meaning for input fields alone.
      return IsInputField(*f) && f->RecordOffset == position;
    });
    EXPECT_NE(found, nullptr) << "no field at " << position;
    return *found;
  }
  // Stores the text at a record position (blanks after it stay).
  static void Put(int position, const std::string& text) {
    std::memcpy(ListDatabase.RecordBuffer.data() + position - 1, text.data(), text.size());
  }
  void PutField(int position, const std::string& text) {
    const DefinitionField& field = Field(position);
    // Blanks the full field first, so that a short text leaves no tail: after ABCDEF, storing AB
    // alone would still read ABCDEF.
    std::memset(ListDatabase.RecordBuffer.data() + position - 1, ' ', field.Length);
    Put(position, text);
  }
  // QV.SDT: 999 little-endian 16-bit entries, entry n - 1 for prefix n.
  void WriteUspsTable(const std::vector<std::pair<int, int>>& prefixes) {
    std::vector<std::uint8_t> table(1998, 0);
    // Prefix 123 goes to byte (123 - 1) * 2 = 244. Entries left at zero count as prefixes not in
    // use, and prefix 0 has no entry at all because the table starts at 1.
    for (const auto& [prefix, code] : prefixes) PutWord(table, static_cast<std::size_t>(prefix - 1) * 2, code);
    WriteWorkFile("QV.SDT", table);
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteWorkFile(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  DefinitionHeader set_;
};

// --- one criterion: operator x field type x wildcard ---------------------------------

struct CriterionCase {
  int position;       // the layout field
  std::string text;   // the record's text of it
  int op;
  std::string value;
  std::string upper;  // the upper value of a range
  bool expected;
  const char* note;
};

TEST_F(SelectionTest, OperatorsByFieldTypeAndWildcards) {
  // The field type picks the comparison. As text 1,000 would come before 950, but an amount is
  // compared as a number and does not. Dates get a full year, so 991231 is taken as 1999 and comes
  // before 000101 in 2000. A star limits the comparison to what stands before it: DA is above D,
  // yet lies within B to D* because just its D is compared.
  const CriterionCase cases[] = {
      {kName, "ABC", kSelectEqual, "abc", "", true, "values are upper-cased"},
      {kName, "abc", kSelectEqual, "ABC", "", true, "so are field texts"},
      {kName, "ABCDEF", kSelectEqual, "AB*", "", true, "a star ends the comparison"},
      {kName, "ABX", kSelectEqual, "AB*", "", true, "anything after AB"},
      {kName, "AC", kSelectEqual, "AB*", "", false, "not AB"},
      {kName, "ABC", kSelectEqual, "A?C", "", true, "? matches one character"},
      {kName, "A C", kSelectEqual, "A?C", "", true, "a blank too"},
      {kName, "AB", kSelectEqual, "A?C", "", false, "but not a missing one"},
      {kName, "ABC", kSelectLess, "ABD", "", true, "by character codes"},
      {kName, "AB", kSelectLess, "ABC", "", true, "the shorter text first when equal so far"},
      {kName, "abd", kSelectGreater, "ABC", "", true, ">"},
      {kName, "ABC", kSelectNotEqual, "ABC", "", false, "<>"},
      {kName, "ABC", kSelectLessOrEqual, "ABC", "", true, "<="},
      {kName, "ABB", kSelectGreaterOrEqual, "ABC", "", false, ">="},
      {kName, "C", kSelectRange, "B", "D", true, "a text range"},
      {kName, "D", kSelectRange, "B", "D", true, "includes its upper value"},
      {kName, "DA", kSelectRange, "B", "D", false, "DA is above D"},
      {kName, "DA", kSelectRange, "B", "D*", true, "unless the upper value has a star"},
      {kName, "SMITH", kSelectContains, "MIT", "", true, "contains"},
      {kName, "SMITH", kSelectWithout, "MIT", "", false, "without"},
      {kName, "", kSelectHasData, "", "", false, "contains data"},
      {kName, "   ", kSelectEmpty, "", "", true, "blanks are empty"},
      {kName, "ABCD", kSelectLongerThan, "3", "", true, "longer than"},
      {kName, "ABC", kSelectLongerThan, "3", "", false, "not longer"},
      {kName, "AB", kSelectShorterThan, "3", "", true, "shorter than"},
      {kName, "SMYTHE", kSelectSoundsLike, "SMITH", "", true, "Soundex"},
      {kName, "JONES", kSelectSoundsLike, "SMITH", "", false, "Soundex differs"},
      {kAmount, "   1,000", kSelectEqual, "1000", "", true, "numbers ignore the comma"},
      {kAmount, "   1,000", kSelectLess, "950", "", false, "and compare as numbers"},
      {kAmount, "  $12.50", kSelectGreater, "9", "", true, "and the dollar sign"},
      {kAmount, "     150", kSelectRange, "100", "199", true, "a numeric range"},
      {kAmount, "     200", kSelectRange, "100", "199", false, "above it"},
      {kTotal, "      20", kSelectEqual, "20.00", "", true, "calculated fields are numbers too"},
      {kAdded, "940305", kSelectEqual, "940305", "", true, "dates compare year first"},
      {kAdded, "940305", kSelectGreater, "931231", "", true, "a later year"},
      {kAdded, "991231", kSelectLess, "000101", "", true, "two-digit years by full year"},
      {kAdded, "050101", kSelectRange, "990101", "100101", true, "a range across the century"},
      {kAdded, "940305", kSelectEqual, "94*", "", true, "a year with a star"},
      {kRoute, "C001", kSelectEqual, "C 0*", "", true, "blanks of a route value go before the star"},
      {kCode, "0007", kSelectEqual, "0007", "", true, "a lookup field by its code"},
      {kZip, "12345", kSelectContains, "234", "", true, "contains on a ZIP"},
  };
  for (const CriterionCase& c : cases) {
    SCOPED_TRACE(c.note);
    // Without this the criteria of earlier cases would stay in the set and be joined to the new
    // one by AND.
    FreeScreenFields(set_, 0);
    PutField(c.position, c.text);
    if (c.op == kSelectRange) {
      ASSERT_NE(NewRangeCriterion(set_, Field(c.position), c.value, c.upper, false, false), nullptr);
    } else {
      ASSERT_NE(NewCriterion(set_, Field(c.position), c.op, c.value, false, false), nullptr);
    }
    EXPECT_EQ(EvaluateCriteria(set_.FieldRing), c.expected);
  }
}

TEST_F(SelectionTest, RecordHeaderPseudoFields) {
  // Position 0 has no bytes in the record: the value comes from CurrentRecordNumber. The two date
  // fields below lie in the record header, at buffer indexes 4 and 6.
  const DefinitionField record_number = At(FieldType::RecordNumberField, 0, 8);
  const DefinitionField added = At(FieldType::AddedDateField, 5, 6);
  const DefinitionField changed = At(FieldType::ChangedDateField, 7, 6);
  // Added 5 March 1994: (1994 - 1980) * 512 + 3 * 32 + 5.
  ListDatabase.RecordBuffer[4] = static_cast<std::uint8_t>((14 * 512 + 3 * 32 + 5) & 0xFF);
  // The date is packed into 16 bits, low byte first: 7168 + 96 + 5 = 7269 is 0x1C65, so index 4
  // gets 0x65 and index 5 gets 0x1C. The changed date keeps the zeros from SetUp and counts as
  // empty.
  ListDatabase.RecordBuffer[5] = static_cast<std::uint8_t>((14 * 512 + 3 * 32 + 5) >> 8);
  struct Case {
    const DefinitionField* field;
    std::uint32_t record;
    int op;
    std::string value;
    bool expected;
    const char* note;
  };
  // Record 9 against 10 shows why alignment matters: as plain text 9 would come after 10, but set
  // to the right its leading blank sorts before the 1. Equality takes the whole number, so 15
  // matches neither 150 nor 1.
  const Case cases[] = {
      {&record_number, 15, kSelectEqual, "15", true, "record 15"},
      {&record_number, 150, kSelectEqual, "15", false, "not record 150"},
      {&record_number, 1, kSelectEqual, "15", false, "nor record 1"},
      {&record_number, 9, kSelectLess, "10", true, "record numbers compare right-aligned"},
      {&added, 1, kSelectEqual, "940305", true, "the date added"},
      {&added, 1, kSelectGreater, "931231", true, "year first"},
      {&changed, 1, kSelectEmpty, "", true, "no date changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    FreeScreenFields(set_, 0);
    ListDatabase.CurrentRecordNumber = c.record;
    ASSERT_NE(NewCriterion(set_, *c.field, c.op, c.value, false, false), nullptr);
    EXPECT_EQ(EvaluateCriteria(set_.FieldRing), c.expected);
  }
  EXPECT_EQ(SelectionDateText(251), "940305");
  EXPECT_EQ(SelectionDateText(252), "      ");
}

TEST_F(SelectionTest, HiddenRecords) {
  struct Case {
    // Holds two different things: the 24-bit status of a record in a plain list, or the record
    // number in a table list.
    std::uint32_t status;
    bool dbase;
    char first_byte;
    bool expected;
    const char* note;
  };
  // A table list keeps its hidden marks beside the table (record 2 here);
  // "*" is dBASE's deletion mark and never means hidden.
  ListDirectory.ListBasePath = "C:ACUST";
  // The mark is stored under the list's base path, so the path must be set first and stay the same
  // while the criteria are evaluated.
  ASSERT_EQ(SetDbfRecordHidden(ListDirectory.ListBasePath, 2, true), 0);
  const Case cases[] = {
      {0xFFFFFD, false, 0, true, "status FFFFFDh"},
      {0, false, 0, false, "an active record"},
      {1, true, '*', false, "a dBASE record marked * is deleted, not hidden"},
      {1, true, ' ', false, "an unmarked dBASE record"},
      {2, true, ' ', true, "a dBASE record in the hidden-record file"},
  };
  // One criterion serves all the cases, since evaluation reads the list kind, record number and
  // buffer afresh. It holds for a hidden record and fails for the others.
  ASSERT_NE(NewCriterion(set_, Field(kName), kSelectIncludeHidden, "", false, false), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ListDirectory.CurrentEntry.DbaseList = c.dbase ? 1 : 0;
    if (c.dbase) ListDatabase.CurrentRecordNumber = c.status;  // the record number of a table list's case
    if (c.dbase) {
      ListDatabase.RecordBuffer[0] = static_cast<std::uint8_t>(c.first_byte);
    } else {
      ListDatabase.RecordBuffer[0] = static_cast<std::uint8_t>(c.status >> 16);
      ListDatabase.RecordBuffer[1] = static_cast<std::uint8_t>(c.status >> 8);
      ListDatabase.RecordBuffer[2] = static_cast<std::uint8_t>(c.status);
    }
    EXPECT_EQ(EvaluateCriteria(set_.FieldRing), c.expected);
  }
}

TEST_F(SelectionTest, UspsZipCodes) {
  WriteUspsTable({{123, 7}, {1, 1}});
  struct Case {
    std::string zip;
    bool valid;
    const char* note;
  };
  const Case cases[] = {
      {"12345", true, "prefix 123 is in use"},
      {"14601", false, "prefix 146 is not"},
      {"1460A", false, "1460 and a letter is no ZIP code"},
      {"1234", false, "fewer than 5 digits"},
      {"00123", true, "prefix 1"},
      {"00099", false, "prefix 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    PutField(kZip, c.zip);
    // Takes no argument: it finds the ZIP field through the layout and reads the current record,
    // so PutField has to come first.
    EXPECT_EQ(IsValidUspsZip(), c.valid);
    FreeScreenFields(set_, 0);
    ASSERT_NE(NewCriterion(set_, Field(kZip), kSelectValidUspsZip, "", false, false), nullptr);
    EXPECT_EQ(EvaluateCriteria(set_.FieldRing), c.valid);
    FreeScreenFields(set_, 0);
    ASSERT_NE(NewCriterion(set_, Field(kZip), kSelectNonUsps, "", false, false), nullptr);
    EXPECT_EQ(EvaluateCriteria(set_.FieldRing), !c.valid);
  }
}

TEST_F(SelectionTest, WithoutAZipFieldNoRecordIsUsps) {
  FreeScreenFields(Screens.RecordScreen, 0);
  Screens.RecordScreen = DefinitionHeader{};
  AppendScreenField(Screens.RecordScreen, At(FieldType::TextField, kName, 20));
  // Put is used because PutField looks its field up in the layout, and the ZIP field is no longer
  // there. The digits are in the record, but no field marks them as a ZIP code.
  Put(kZip, "12345");
  EXPECT_FALSE(IsValidUspsZip()) << "and QV.SDT is not needed for it";
}

TEST_F(SelectionTest, TableSets) {
  // Items are parted by blanks, tabs or line ends. A single item matches what begins with it, so
  // 200 takes 20000. A range compares the leading characters with both ends: 123 of 12345 lies in
  // 100-149, while 150 of 15000 does not.
  WriteText("ZIPS.TBL", "100-149 200\r\n\t 300\r\n");
  struct Case {
    std::string zip;
    bool member;
    const char* note;
  };
  const Case cases[] = {
      {"12345", true, "in the range 100-149"},
      {"20000", true, "begins with the item 200"},
      {"15000", false, "above the range"},
      {"30012", true, "an item after a tab"},
      {"09999", false, "below the range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    PutField(kZip, c.zip);
    for (int op : {kSelectInTable, kSelectNotInTable}) {
      FreeScreenFields(set_, 0);
      // Drops the loaded table, so the second operator has to read the file again under its
      // lower-case name.
      EmptyTableSet();
      ASSERT_NE(NewCriterion(set_, Field(kZip), op, "zips.tbl", false, false), nullptr);
      EXPECT_EQ(EvaluateCriteria(set_.FieldRing), op == kSelectInTable ? c.member : !c.member);
    }
  }
}

TEST_F(SelectionTest, TableItemsHoldTwentyCharacters) {
  WriteText("NAMES.TBL", "abcdefghijklmnopqrstuvwxyz\r\n");
  PutField(kName, "ABCDEFGHIJKLMNOPQRST");
  ASSERT_NE(NewCriterion(set_, Field(kName), kSelectInTable, "NAMES.TBL", false, false), nullptr);
  EXPECT_TRUE(EvaluateCriteria(set_.FieldRing)) << "a longer word is cut to its first 20 characters";
}

TEST_F(SelectionTest, AMissingTableFileIsAnEmptyTable) {
  ASSERT_NE(NewCriterion(set_, Field(kZip), kSelectInTable, "NONE.TBL", false, false), nullptr);
  PutField(kZip, "12345");
  EXPECT_FALSE(EvaluateCriteria(set_.FieldRing));
  // The second argument is the membership asked for. With false the question is whether the value
  // is absent, which an empty table answers with yes for 12345.
  EXPECT_TRUE(InTableSet("12345", false));
}

// --- AND/OR grouping ----------------------------------------------------------------------

struct GroupingCase {
  std::vector<std::pair<bool, bool>> criteria;  // {holds, joined to the next with OR}
  bool expected;
  const char* note;
};

// AND does not bind tighter than OR. The walk goes left to right: a criterion that holds and is
// joined by OR gives true at once, one that fails and is joined by AND gives false at once, and
// otherwise the next one is tried. So F AND T OR T is false, where the usual precedence would give
// true. The last criterion's own result is the answer if the walk gets that far.
TEST_F(SelectionTest, CriteriaCombineByTheirConnectorsFromLeftToRight) {
  const GroupingCase cases[] = {
      {{}, true, "no criteria select every record"},
      {{{true, false}}, true, "one criterion that holds"},
      {{{false, true}}, false, "the last connector decides nothing"},
      {{{false, true}, {true, false}, {false, false}}, false, "c1 OR c2 AND c3: F, T, F"},
      {{{true, true}, {false, false}, {false, false}}, true, "c1 OR c2 AND c3: c1 decides at once"},
      {{{false, true}, {true, false}, {true, false}}, true, "c1 OR c2 AND c3: F, T, T"},
      {{{false, true}, {false, false}, {true, false}}, false, "c1 OR c2 AND c3: c2 fails the AND"},
      {{{false, false}, {true, true}, {true, false}}, false, "c1 AND c2 OR c3: c1 fails at once"},
      {{{true, false}, {false, true}, {true, false}}, true, "c1 AND c2 OR c3: T, F, T"},
      {{{true, false}, {true, true}, {false, false}}, true, "c1 AND c2 OR c3: c2 decides"},
      {{{true, false}, {false, true}, {false, false}}, false, "c1 AND c2 OR c3: T, F, F"},
  };
  PutField(kName, "X");
  for (const GroupingCase& c : cases) {
    SCOPED_TRACE(c.note);
    FreeScreenFields(set_, 0);
    for (const auto& [holds, or_joined] : c.criteria) {
      ASSERT_NE(NewCriterion(set_, Field(kName), kSelectEqual, holds ? "X" : "Y", false, or_joined), nullptr);
    }
    EXPECT_EQ(EvaluateCriteria(set_.FieldRing), c.expected);
  }
}

TEST_F(SelectionTest, ARangeCountsAsOneCriterion) {
  PutField(kAmount, "150");
  PutField(kName, "X");
  struct Case {
    std::string low, high;
    bool range_or;
    std::string last;  // value of the criterion after the range
    bool expected;
    const char* note;
  };
  // The amount is 150, so 100 to 199 holds and 200 to 299 fails. The connector belongs to the
  // range as a whole: a range that holds with OR ends the walk before the name is compared with Y.
  const Case cases[] = {
      {"100", "199", true, "Y", true, "range (OR) holds: true at once"},
      {"200", "299", true, "X", true, "range fails, OR: the next decides"},
      {"200", "299", false, "X", false, "range fails, AND: false at once"},
      {"100", "199", false, "Y", false, "range holds, AND: the next decides"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    FreeScreenFields(set_, 0);
    ASSERT_NE(NewRangeCriterion(set_, Field(kAmount), c.low, c.high, false, c.range_or), nullptr);
    ASSERT_NE(NewCriterion(set_, Field(kName), kSelectEqual, c.last, false, false), nullptr);
    EXPECT_EQ(EvaluateCriteria(set_.FieldRing), c.expected);
  }
}

TEST_F(SelectionTest, MultiAlsoTriesTheFollowingFieldsOfTheSameLength) {
  // Following means a lower row on the screen, not a later place in the record. Phone 3 comes
  // after Phone 1 in the layout and the record, but its row 3 is above row 5, so 333 is not found.
  // Phone 4 is lower but 12 long, not 10.
  PutField(kPhone1, "111");
  PutField(kPhone2, "222");
  PutField(kPhone3, "333");
  PutField(kPhone4, "444");
  struct Case {
    std::string value;
    bool multi;
    bool expected;
    const char* note;
  };
  const Case cases[] = {
      {"111", false, true, "its own field"},
      {"222", false, false, "without Multi only its own field"},
      {"222", true, true, "Multi: the next field of the same length"},
      {"333", true, false, "not a field above it"},
      {"444", true, false, "not a field of another length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    FreeScreenFields(set_, 0);
    ASSERT_NE(NewCriterion(set_, Field(kPhone1), kSelectEqual, c.value, c.multi, false), nullptr);
    EXPECT_EQ(EvaluateCriteria(set_.FieldRing), c.expected);
  }
}

// --- criteria as they are made and shown ----------------------------------------------------

TEST_F(SelectionTest, NewCriterionKeepsTheFieldAndTheCompareLength) {
  DefinitionField lookup = Field(kCode);
  lookup.KindFields[1] = 7;
  const SelectionCriterion* star = NewCriterion(set_, Field(kName), kSelectEqual, "ab*", true, true);
  const SelectionCriterion* whole = NewCriterion(set_, Field(kName), kSelectEqual, "ab", false, false);
  const SelectionCriterion* code = NewCriterion(set_, lookup, kSelectEqual, "0007", false, false);
  const SelectionCriterion* table = NewCriterion(set_, Field(kZip), kSelectInTable, "z*.tbl", false, false);
  ASSERT_TRUE(star && whole && code && table);
  EXPECT_EQ(star->Text, "AB*");
  // The star is counted in: AB* gives 3, so the two characters before it are the ones compared.
  EXPECT_EQ(star->Length, 3) << "the position of the star";
  EXPECT_EQ(star->Mask, kSelectEqual);
  // The Multi and OR arguments are kept in SkipMark and AutoAdvance, two members that mean
  // something else on an entry field.
  EXPECT_EQ(star->SkipMark, 1);
  EXPECT_EQ(star->AutoAdvance, 1);
  EXPECT_EQ(star->RecordOffset, kName);
  EXPECT_EQ(star->FieldType, FieldTypeCode(FieldType::TextField));
  EXPECT_EQ(whole->Length, 20) << "the field's length";
  EXPECT_EQ(whole->AutoAdvance, 0);
  EXPECT_EQ(code->Length, 4) << "a lookup field's code";
  EXPECT_EQ(code->KindFields[1], 7) << "its lookup table";
  // The star in z*.tbl belongs to a file name, so it must not shorten the compare length as it
  // does for a field value.
  EXPECT_EQ(table->Length, 5) << "a table file name is no field value";
  // The four pointers are read after later criteria were added, so adding one must not move those
  // already in the set.
  EXPECT_EQ(ScreenFieldCount(set_), 4);
}

TEST_F(SelectionTest, TooManyCriteriaAreRefusedWithMessage170) {
  std::vector<std::uint8_t> messages;
  for (int n = 1; n < 170; ++n) Append(messages, MessageBytes("", "", "", "", 0));
  Append(messages, MessageBytes("MEMORY", "Not Enough Memory", "^", "", 0));
  WriteWorkFile("QV-ERROR.MSG", messages);
  ASSERT_EQ(OpenMessageFile(), 0);
  for (int i = 0; i < kMostCriteria; ++i) {
    ASSERT_NE(NewCriterion(set_, Field(kName), kSelectEqual, "X", false, false), nullptr);
  }
  // The limit is checked before anything is added: the result is null and the count below stays at
  // kMostCriteria.
  EXPECT_EQ(NewCriterion(set_, Field(kName), kSelectEqual, "X", false, false), nullptr);
  EXPECT_EQ(ScreenFieldCount(set_), kMostCriteria);
  const std::vector<std::string> lines = ScreenLines();
  std::string screen;
  for (const std::string& line : lines) screen += line;
  EXPECT_NE(screen.find("Message No 170"), std::string::npos);
  // This text is not in the message file written above, so it has to come from the code that
  // refuses the criterion.
  EXPECT_NE(screen.find("Selection Sets have used all memory"), std::string::npos);
}

TEST_F(SelectionTest, CriterionTextShowsFieldOperatorValueAndConnector) {
  NewCriterion(set_, Field(kName), kSelectEqual, "abc", false, true);
  NewRangeCriterion(set_, Field(kAmount), "100", "199", true, false);
  NewCriterion(set_, Field(kCity), kSelectHasData, "", false, true);
  NewCriterion(set_, Field(kUnlabelled), kSelectShorterThan, "3", false, false);
  NewCriterion(set_, Field(kZip), kSelectInTable, "ZIPS.TBL", false, false);
  NewCriterion(set_, Field(kName), kSelectIncludeHidden, "", false, false);
  std::vector<std::string> texts;
  // NextCriterion returns null after the last criterion, where the ring itself has no end, and it
  // steps over a range as one. The six criteria therefore give six lines.
  for (const SelectionCriterion* c = set_.FieldRing; c != nullptr; c = NextCriterion(set_, c)) {
    texts.push_back(CriterionText(set_, c));
  }
  // The name takes 15 columns: the label without its colon, filled with underscores, so Name gets
  // eleven. A field with no label is shown by its number among the input fields, here the 13th,
  // after twelve labelled ones.
  const std::vector<std::string> expected = {
      "Name___________  =   (ABC) or",
      "Amount_________ From (100) Thru (199) Multi and",
      "City___________  Contains data  or",
      "[Field  13]____  Shorter than (3) and",
      "Zip____________  In the Table set (ZIPS.TBL) and",
      "Name___________Include Hidden Records",
  };
  EXPECT_EQ(texts, expected);
}

TEST(SelectionOperators, ShortcutsAndTable) {
  struct Case {
    char key;
    int op;
  };
  // Letters follow the operator numbers and work in either case: A is 1 and N is 14. Some
  // operators have a sign as well, and a key that belongs to none gives 0.
  const Case cases[] = {{'=', 1}, {'a', 1}, {'<', 2}, {'C', 3}, {'/', 4}, {'{', 5}, {'}', 6}, {'r', 7},
                        {'H', 8}, {'I', 9}, {'J', 10}, {'0', 11}, {'k', 11}, {'L', 12}, {'M', 13},
                        {'N', 14}, {'Z', 0}, {'-', 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key));
    EXPECT_EQ(OperatorOfShortcut(c.key), c.op);
  }
  for (int op = 1; op <= kSelectionOperatorCount; ++op) {
    ASSERT_NE(FindSelectionOperator(op), nullptr);
    EXPECT_EQ(FindSelectionOperator(op)->Operator, op) << "the table is indexed by operator";
  }
  // Operators start at 1, so 0 lies outside the table, and so does 20; both give null rather than
  // a neighbouring entry.
  EXPECT_EQ(FindSelectionOperator(0), nullptr);
  EXPECT_EQ(FindSelectionOperator(20), nullptr);
}

}  // namespace
