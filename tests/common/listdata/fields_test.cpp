/*
 * Checks how list fields are written to and read from the shared record buffer, how trimming, name
 * swapping, masks and lookup tables shape their text, and how records become index keys. The field
 * tests put bytes into the global ListDatabase.RecordBuffer, directly or through PutFieldText, and
 * compare the stored bytes or the text read back. That buffer and the name split character outlive
 * a test, so the FieldValueTest fixture resets both before each one, and LookupTest adds a
 * temporary home for lookup files. The trimming, street address and record key tests pass their
 * input as arguments and use no fixture. Field positions count from 1, container indexes from 0.
 */
#include "common/listdata/fields.h"
#include "common/listdata/fieldtext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/screen/masks.h"
#include "common/screen/strings.h"
#include "tests/common/listdata/layout_fixtures.h"
#include "tests/support/temp_home.h"

namespace {

// Positions start at 1, hence the - 1. The length is explicit, so NUL bytes are returned too;
// position and length must lie inside the buffer.
std::string Stored(int position, int length) {
  return std::string(reinterpret_cast<const char*>(ListDatabase.RecordBuffer.data()) + position - 1, length);
}

// Writes just the given bytes, without padding or a range check. What was behind them stays, so a
// shorter text leaves the tail of an earlier one.
void Store(int position, std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), ListDatabase.RecordBuffer.begin() + position - 1);
}

class FieldValueTest : public ::testing::Test {
 protected:
  // Blanks stand for an empty record. The split character is reset as well because one test
  // changes it.
  void SetUp() override {
    ListDatabase.RecordBuffer.fill(' ');
    SetNameSplitCharacter('^');
  }
};

TEST_F(FieldValueTest, PutThenGetByType) {
  struct Case {
    FieldType type;
    int length;
    std::string text;
    // The exact bytes expected in the buffer, padding included. It differs from the text read back
    // where a type pads or reorders: 031594 is stored as 940315.
    std::string stored;
    std::string read;  // trimmed
    const char* note;
  } cases[] = {
      {FieldType::NumericField, 6, "42", "    42", "    42", "numbers right-justified, leading blanks kept"},
      {FieldType::NumericField, 4, "123456", "3456", "3456", "too long keeps the rightmost digits"},
      {FieldType::DigitsField, 5, "7", "    7", "    7", "digits right-justified"},
      {FieldType::WalkingSequenceField, 6, "1.50", "  1.50", "  1.50", "walking sequence right-justified"},
      {FieldType::CalculatedField, 5, "9", "    9", "    9", "calculated right-justified"},
      {FieldType::TextField, 8, "ABC", "ABC     ", "ABC", "text blank-padded, read trimmed"},
      {FieldType::TextField, 3, "ABCDEF", "ABC", "ABC", "text cut to the field"},
      {FieldType::TextField, 5, "", "     ", "", "empty text leaves blanks"},
      {FieldType::NumericField, 4, "", "    ", "", "empty number leaves blanks"},
      {FieldType::DateField, 6, "031594", "940315", "031594", "dates stored year first, read month first"},
      {FieldType::DateField, 6, "03159", "03159 ", "03159", "a 5-character date is stored as it is"},
      {FieldType::NumericTextField, 6, "0042", "0042  ", "0042", "numeric text stored as typed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // A filler that is neither blank nor text shows that PutFieldText writes the padding blanks
    // itself and leaves the next byte alone.
    ListDatabase.RecordBuffer.fill('#');
    DefinitionField field = InputField(c.type, 11, c.length);
    field.Text = c.text;
    PutFieldText(field);
    EXPECT_EQ(Stored(11, c.length), c.stored);
    EXPECT_EQ(Stored(11 + c.length, 1), "#") << "wrote past the field";
    EXPECT_EQ(GetFieldText(&field, false, false, false), c.read);
  }
}

TEST_F(FieldValueTest, KeepWidthTurnsControlsIntoBlanks) {
  DefinitionField field = InputField(FieldType::TextField, 11, 6);
  // The literal is split after \x01 because C is a hex digit and would be taken into the escape.
  // The length 6 keeps the two NULs that a plain C string would lose.
  Store(11, std::string("AB\x01" "C\0\0", 6));
  // With the second argument true the result keeps all six places and each control becomes a
  // blank. With false the trailing NULs are trimmed, but the \x01 inside the text stays.
  EXPECT_EQ(GetFieldText(&field, true, false, false), "AB C  ");
  EXPECT_EQ(GetFieldText(&field, false, false, false), "AB\x01" "C");
  EXPECT_EQ(GetFieldText(nullptr, false, false, false), "");
}

TEST_F(FieldValueTest, ReadsNoMoreThanEightyCharacters) {
  DefinitionField field = InputField(FieldType::TextField, 11, 200);
  // Index 10 is position 11. All 200 bytes hold text, so trimming can't shorten the result and
  // only the length limit can.
  std::fill_n(ListDatabase.RecordBuffer.begin() + 10, 200, 'X');
  EXPECT_EQ(GetFieldText(&field, true, false, false).size(), kFieldValueLength);
}

TEST_F(FieldValueTest, FieldOutsideTheBufferGivesNothingAndWritesNothing) {
  // The buffer ends at position 3584, so a field of 20 at 3580 has 5 bytes inside: the first half
  // of the ten-letter text is stored, the rest dropped.
  DefinitionField field = InputField(FieldType::TextField, 3580, 20);
  field.Text = "ABCDEFGHIJ";
  PutFieldText(field);  // only the 5 bytes inside the buffer
  EXPECT_EQ(Stored(3580, 5), "ABCDE");
  // Position 0 lies just before the first byte, since positions start at 1.
  DefinitionField before_start = InputField(FieldType::TextField, 0, 5);
  before_start.Text = "XYZ";
  PutFieldText(before_start);
  EXPECT_EQ(GetFieldText(&before_start, false, false, false), "");
}

// The part behind the split character comes first, then one blank, then the part before it, each
// without trailing blanks. An empty first part adds no blank: ^JOHN gives JOHN.
TEST_F(FieldValueTest, SwapsNamesAtTheSplitCharacter) {
  struct Case {
    std::string text, swapped;
  } cases[] = {
      {"DOE^JOHN", "JOHN DOE"},
      {"DOE ^JOHN   ", "JOHN DOE"},
      {"SMITH", "SMITH"},
      {"^JOHN", "JOHN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SwapNameParts(c.text), c.swapped);
  }
  // Once another split character is set, ^ is ordinary text and the name stays as it is.
  SetNameSplitCharacter('|');
  EXPECT_EQ(SwapNameParts("DOE|JOHN"), "JOHN DOE");
  EXPECT_EQ(SwapNameParts("DOE^JOHN"), "DOE^JOHN");
  // The field read below stores its name with ^, so the setting has to be back before it.
  SetNameSplitCharacter('^');
  DefinitionField name = InputField(FieldType::TextField, 11, 20);
  name.Text = "DOE^JOHN";
  PutFieldText(name);
  // The last argument asks for the swap. The 12 blanks that pad the field to 20 must not end up
  // between or behind the names.
  EXPECT_EQ(GetFieldText(&name, false, false, true), "JOHN DOE");
}

// Bytes of 32 and below go from the end, bytes above 127 stay, so bytes must compare as unsigned.
// Several texts put the last kept byte at or next to a multiple of eight: seven A's and \x82 fill
// bytes 1 to 8, \x1F is byte 9, and the length is 8.
TEST(FieldTextTest, TrimmedLengthLeavesWhatTrimRightLeaves) {
  const struct {
    std::string text;
    std::size_t length;
    const char* note;
  } cases[] = {
      {"AB" + std::string(21, ' '), 2, "a long run of blanks"},
      {"ABCDEFGH" + std::string(8, ' '), 8, "eight characters, then eight blanks"},
      {"ABCDEFGHI\x01" + std::string(16, ' '), 9, "a control character inside the run"},
      {"A B C D E F G H I ", 17, "blanks between the characters stay"},
      {std::string(17, ' '), 0, "only blanks"},
      {"AB \t\r ", 2, "a short text"},
      {"ABCDEFGH", 8, "no blanks at all"},
      {"", 0, "an empty text"},
      {"AB\x9D" + std::string(13, ' '), 3, "a character above 127 is text"},
      {"ABCDEFG\x01" + std::string(8, ' '), 7, "a control character ending a word goes"},
      {std::string(7, 'A') + "\x82\x1F" + std::string(7, ' '), 8, "the last character above 32 across a word's end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(TrimmedLength(c.text), c.length);
    // TrimRight changes its argument, so it works on a copy and must reach the same length as
    // TrimmedLength.
    std::string trimmed = c.text;
    TrimRight(trimmed);
    EXPECT_EQ(trimmed.size(), c.length);
  }
}

TEST_F(FieldValueTest, TextViewReadsAsGetFieldText) {
  struct Case {
    FieldType type;
    std::string stored;
    const char* note;
  } cases[] = {
      {FieldType::TextField, "SMITH^JOHN          ", "a name turned round"},
      {FieldType::TextField, "DOE ^JOHN   ", "blanks before the split character go"},
      {FieldType::TextField, "DOE\x01^JOHN", "a control character before the split stays"},
      {FieldType::TextField, "ACME^^WIDGETS", "only the first split character counts"},
      {FieldType::TextField, "MAIN ST\x01\x02        ", "trailing controls go"},
      {FieldType::TextField, std::string(20, ' '), "an empty field"},
      {FieldType::DateField, "940305", "a date shows month, day, year"},
  };
  // One buffer serves all the cases and starts with text in it, so leftovers from an earlier call
  // would show up in a result.
  std::string buffer = "left over";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ListDatabase.RecordBuffer.fill(' ');
    Store(11, c.stored);
    DefinitionField field = InputField(c.type, 11, static_cast<int>(c.stored.size()));
    for (bool swap : {false, true}) {
      // GetFieldText is the yardstick here: the loop proves that the three ways of reading agree,
      // not what the text is. The check after the loop pins one result literally.
      const std::string expected = GetFieldText(&field, false, false, swap);
      EXPECT_EQ(FieldTextView(&field, swap, buffer), expected) << "swap " << swap;
      // Starts non-empty to show that the text is replaced, not appended to.
      std::string into = "left over";
      GetFieldTextInto(&field, false, false, swap, into);
      EXPECT_EQ(into, expected);
    }
  }
  Store(11, "DOE\x01^JOHN");
  DefinitionField name = InputField(FieldType::TextField, 11, 9);
  EXPECT_EQ(GetFieldText(&name, false, false, true), "JOHN DOE\x01");
}

TEST_F(FieldValueTest, PseudoFieldsShowRecordNumberAndHeaderDates) {
  ListDatabase.CurrentRecordNumber = 1234;
  // The number comes from CurrentRecordNumber, not from the record, so position 0 does no harm. It
  // is right-justified to the field length of 8.
  DefinitionField number = InputField(FieldType::RecordNumberField, 0, 8);
  EXPECT_EQ(GetFieldText(&number, false, false, false), "    1234");
  // Added 5 March 1994 (1C65h), changed never.
  ListDatabase.RecordBuffer[4] = 0x65;
  // The date is a 16-bit number, low byte first: 65h at position 5 and 1Ch at position 6 give
  // 1C65h.
  ListDatabase.RecordBuffer[5] = 0x1C;
  // Zero means no date. The bytes must be cleared, because the blanks from SetUp would read as the
  // non-zero number 2020h.
  ListDatabase.RecordBuffer[6] = 0;
  ListDatabase.RecordBuffer[7] = 0;
  DefinitionField added = InputField(FieldType::AddedDateField, 5, 6);
  DefinitionField changed = InputField(FieldType::ChangedDateField, 7, 6);
  EXPECT_EQ(GetFieldText(&added, false, false, false), "030594");
  // HeaderDateText keeps the width of six blanks; GetFieldText trims the same date to an empty
  // text.
  EXPECT_EQ(HeaderDateText(FieldTypeCode(FieldType::ChangedDateField)), "      ");
  EXPECT_EQ(GetFieldText(&changed, false, false, false), "");
}

TEST_F(FieldValueTest, DisplayMaskInsertsItsLiterals) {
  Masks.InputMasks = InputMaskTable{};
  // A blank in a mask takes the next character of the text, anything else is inserted as it
  // stands. With mask 4, 12345 fills the first five places and the hyphen is left off, as no text
  // follows it.
  Masks.InputMasks[3] = "   -  -    ";
  Masks.InputMasks[4] = "     -    ";
  struct Case {
    int mask;
    std::string text, shown;
  } cases[] = {
      {3, "123456789", "123-45-6789"},
      {4, "123456789", "12345-6789"},
      {4, "12345", "12345"},
      {0, "12345", "12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " mask " + std::to_string(c.mask));
    DefinitionField field = InputField(FieldType::ZipPlus4Field, 11, 10);
    field.Mask = static_cast<std::uint8_t>(c.mask);
    EXPECT_EQ(ApplyDisplayMask(field, c.text), c.shown);
  }
  // The mask table is global and the fixture doesn't reset it, so it is emptied again for later
  // tests.
  Masks.InputMasks = InputMaskTable{};
}

class LookupTest : public FieldValueTest {
 protected:
  // QV86LKU.003: records of 21 bytes (field length 24 - 3); record 7 holds
  // "WIDGETS", record 8 a length byte larger than its record.
  void WriteLookupFile() {
    // Nine records, 0 to 8; record n starts at byte 21 * n. Each has a length byte and room for 20
    // characters, so the 40 in record 8 can't be right.
    std::string bytes(21 * 9, '\0');
    bytes[21 * 7] = 7;
    bytes.replace(21 * 7 + 1, 7, "WIDGETS");
    bytes[21 * 8] = 40;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a test reads it.
    std::ofstream(home_.Work("QV86LKU.003"), std::ios::binary) << bytes;
  }
  // The 24 characters are a 4-byte code and 20 of text. Only the code is kept in the record; the
  // text comes from the lookup file.
  DefinitionField LookupField() {
    DefinitionField field = InputField(FieldType::LookUpField, 11, 24);
    SetFieldLookupTable(field, 3);
    return field;
  }
  TempHome home_;
};

TEST_F(LookupTest, CodeShowsTheTextOfItsRecord) {
  WriteLookupFile();
  DefinitionField field = LookupField();
  struct Case {
    std::string code, text;
    const char* note;
  } cases[] = {
      {"0007", "WIDGETS", "record 7"},
      {"0000", "", "code 0 has no text"},
      {"0099", "", "a record beyond the file"},
      {"0008", "", "a length byte beyond its record"},
      {std::string(4, '\0'), "", "an empty code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Store(11, c.code);
    EXPECT_EQ(GetFieldText(&field, false, false, false), c.text);
    // With the third argument true the code itself is returned, even when it has no text, as for
    // 0099. A code of NULs reads as empty.
    EXPECT_EQ(GetFieldText(&field, false, true, false), c.code.find('\0') == 0 ? "" : c.code);
  }
  Store(11, "0007");
  LookupFieldText(field);
  // LookupFieldText sets the field's Text to code and text together, blank-padded to the full 24:
  // 4 + 7 + 13.
  EXPECT_EQ(field.Text, "0007WIDGETS" + std::string(13, ' '));
}

TEST_F(LookupTest, PuttingACodeStoresOnlyItsFourBytes) {
  DefinitionField field = LookupField();
  ListDatabase.RecordBuffer.fill('#');
  field.Text = "7";
  PutFieldText(field);
  // Though the field is 24 long, the fifth byte is still the filler. The code is right-justified
  // in its four bytes.
  EXPECT_EQ(Stored(11, 5), "   7#");
  field.Text = "";
  PutFieldText(field);
  // An empty code is stored as four NULs, not as blanks as in other empty fields.
  EXPECT_EQ(Stored(11, 5), std::string(4, '\0') + "#");
}

TEST_F(LookupTest, MissingLookupFileIsMadeWithItsUnusedRecord) {
  DefinitionField field = LookupField();
  EXPECT_EQ(LookupFileName(field), "QV86LKU.003");
  Store(11, "0002");
  // This test writes no lookup file itself; the lookup has to make it and still answer with an
  // empty text.
  EXPECT_EQ(GetFieldText(&field, false, false, false), "");
  ASSERT_TRUE(std::filesystem::exists(home_.Work("QV86LKU.003")));
  // 21 bytes are one record, number 0, the code that has no text. Code 0002 would start at byte
  // 42, beyond the end.
  EXPECT_EQ(std::filesystem::file_size(home_.Work("QV86LKU.003")), 21u);
}

// A key is 20 characters: the street in 15, then the house number right-justified in 5, so that
// numbers sort by value within a street. A first word without a digit means there is no house
// number, and the text is kept as it is.
TEST(StreetAddressKeyTest, SortsByStreetThenDirectionThenNumber) {
  struct Case {
    std::string text, key;
    const char* note;
  } cases[] = {
      {"123 N MAIN ST.      ", "MAIN ST N      " "  123", "direction moves behind the street"},
      {"PO BOX 12           ", "PO BOX 12           ", "no digit in the first word: unchanged"},
      {"12 ST JAMES PL      ", "ST JAMES PL    " "   12", "ST is no direction, though EAST ends in it"},
      {"12 TH AVE           ", "TH AVE         " "   12", "TH is no direction, though NORTH ends in it"},
      {"45 EAST ELM         ", "ELM EAST       " "   45", "long direction words move too"},
      {"9 main  st          ", "MAIN ST        " "    9", "upper case, single blanks"},
      {"12 NORTHWOOD DR     ", "NORTHWOOD DR   " "   12", "a word that starts with a direction stays"},
      {"1234567 OAK         ", "OAK            " "34567", "long house numbers keep their last 5 digits"},
      {"12B SE 4TH          ", "4TH SE         " "  12B", "house numbers with letters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(StreetAddressKey(c.text), c.key);
  }
}

// --- index keys --------------------------------------------------------------------

std::vector<std::uint8_t> RecordWith(int position, std::string_view text) {
  // A blank record of 100 bytes with the text at a 1-based position; the text must fit, as nothing
  // checks it.
  std::vector<std::uint8_t> record(100, ' ');
  std::copy(text.begin(), text.end(), record.begin() + position - 1);
  return record;
}

TEST(BuildRecordKeyTest, SegmentsByKind) {
  struct Case {
    std::vector<std::pair<int, std::string>> fields;  // position, text
    // Each segment gives its position in the record, its position in the key, its length, and its
    // kind: 0 is text, 1 Soundex, 255 a street address.
    std::vector<KeySegmentSource> segments;
    // The segment lengths added up, before Soundex shortens them: 8 + 5 = 13 in the case whose key
    // has 9 characters, since the 8 shrink to 4 and the next segment moves from place 9 to 5.
    int sum;
    // For a ZIP key the tenth character tells the form: 1 after nine digits, 2 after five digits
    // and four blanks.
    bool zip;
    std::string key;
    const char* note;
  } cases[] = {
      {{{11, "ROBERT"}}, {{11, 1, 20, 1}}, 20, false, "R163", "Soundex of a 20-character segment gives 4"},
      {{{11, "ROBERT"}}, {{11, 1, 6, 1}}, 6, false, "R1", "Soundex of a 6-character segment gives 2"},
      {{{11, "12345"}, {16, "ROBERT"}}, {{11, 1, 5, 0}, {16, 6, 20, 1}}, 25, false, "12345R163",
       "text then Soundex"},
      {{{11, "ROBERT"}, {31, "abcde"}}, {{11, 1, 8, 1}, {31, 9, 5, 0}}, 13, false, "R163ABCDE",
       "a segment after Soundex moves up by the saving, upper-cased"},
      {{{11, "123 N MAIN ST."}}, {{11, 1, 20, 255}}, 20, false, "MAIN ST N        123",
       "street address segment"},
      {{{11, "123456789"}}, {{11, 1, 10, 0}}, 10, true, "1234567891", "ZIP key, complete ZIP+4"},
      {{{11, "12345"}}, {{11, 1, 10, 0}}, 10, true, "12345    2", "ZIP key, 5-digit ZIP"},
      {{{11, std::string("AB\0", 3)}}, {{11, 1, 4, 0}}, 4, false, "AB  ", "controls become blanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<std::uint8_t> record(100, ' ');
    for (const auto& [position, text] : c.fields) {
      std::copy(text.begin(), text.end(), record.begin() + position - 1);
    }
    EXPECT_EQ(BuildRecordKey(record, c.segments, c.sum, c.zip), c.key);
  }
}

TEST(BuildRecordKeyTest, SegmentOutsideTheRecordGivesBlanks) {
  // The X at position 1 would show up in the key if a segment starting before the record were
  // moved to its start.
  const std::vector<std::uint8_t> record = RecordWith(1, "X");
  // One segment lies behind the 100 bytes, one before them. Both still fill their places with
  // blanks, 4 + 2 = 6, so the key keeps its length.
  const KeySegmentSource segments[] = {{500, 1, 4, 0}, {-3, 5, 2, 0}};
  EXPECT_EQ(BuildRecordKey(record, segments, 6, false), "      ");
}

}  // namespace
