/*
 * Checks how screen definitions travel between fixed-size file records and the ring of items in
 * memory. Byte builders lay out header and field records by hand, so encoding, saving and loading
 * are measured against the file layout and not against each other. In the field file a definition
 * is a circular chain of record numbers starting at FirstField; loading turns it into a doubly
 * linked ring, which the tests step through, label, edit and draw. The fixture's header_ and the
 * global Screens and Masks carry this state, so a ring is freed before its header is reused and
 * again at teardown.
 */
#include "common/screen/definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/screen/config.h"
#include "tests/common/screen/screen_fixture.h"

namespace {

// Record sizes in bytes. Record n starts at n times the size, so the tests can tell how many
// records a save left behind from the length of the file.
constexpr std::size_t kHeader = 125;
constexpr std::size_t kField = 106;

// A header record laid out from the record table: Title string[60] at 0,
// Left 61, Top 62, Right 63, Bottom 64, FrameStyle 65, FrameColor 66,
// FrameBackground 67, TextColor 68, TextBackground 69, FirstField int16 70,
// Shadow 76, Deleted 91, HelpName string[19] at 94, LayoutNumber int16 117.
std::vector<std::uint8_t> HeaderBytes(const std::string& title, int left, int top, int right, int bottom,
                                      int first_field, const std::string& help = "", int layout = -1) {
  // Starting from zeros matters because whole records are compared: a byte not set below is
  // expected to be 0 in the encoder's result too.
  std::vector<std::uint8_t> r(kHeader, 0);
  // A string[60] takes 61 bytes, a length byte and then the characters, which is why Left follows
  // at 61 and not at 60.
  PutText(r, 0, title);
  r[61] = static_cast<std::uint8_t>(left);
  r[62] = static_cast<std::uint8_t>(top);
  r[63] = static_cast<std::uint8_t>(right);
  r[64] = static_cast<std::uint8_t>(bottom);
  r[65] = 3;
  r[66] = 15;
  r[67] = 1;
  r[68] = 14;
  r[69] = 1;
  PutWord(r, 70, first_field);
  PutText(r, 94, help);
  // The default of -1 fills both bytes with 0xFF, the mark of a layout that has no number yet.
  PutWord(r, 117, layout);
  return r;
}

// A field record: Text string[80] at 0, Length 81, Mask 82, FieldType 83,
// Column 84, Row 85, RecordOffset int16 88, SkipMark 90, CharClass 91,
// Kind 92, Next int16 98.
std::vector<std::uint8_t> FieldBytes(const std::string& text, int kind, int column, int row, int next,
                                     int length = 0, int record_offset = 0, int field_type = 0, int mask = 0) {
  // SkipMark and CharClass have no parameter and stay 0, so a record built here is never one that
  // stepping would pass over.
  std::vector<std::uint8_t> r(kField, 0);
  PutText(r, 0, text);
  r[81] = static_cast<std::uint8_t>(length);
  r[82] = static_cast<std::uint8_t>(mask);
  r[83] = static_cast<std::uint8_t>(field_type);
  r[84] = static_cast<std::uint8_t>(column);
  r[85] = static_cast<std::uint8_t>(row);
  PutWord(r, 88, record_offset);
  r[92] = static_cast<std::uint8_t>(kind);
  PutWord(r, 98, next);
  return r;
}

// Reads the Next link of a record straight from the file bytes, low byte first. The cast to int16
// brings back the sign: bytes FE FF give 65534 and then -2. The record must lie within the file,
// as nothing is checked here.
int NextOf(const std::vector<std::uint8_t>& file, int record) {
  const std::size_t at = static_cast<std::size_t>(record) * kField + 98;
  return static_cast<std::int16_t>(file[at] | (file[at + 1] << 8));
}

// Takes the length from the record's first byte and the characters from the byte after it, so
// padding behind a short text is not included.
std::string TextOf(const std::vector<std::uint8_t>& file, int record) {
  const std::size_t at = static_cast<std::size_t>(record) * kField;
  return std::string(reinterpret_cast<const char*>(file.data() + at + 1), file[at]);
}

// Collects the texts in ring order by position. Positions in the ring count from 1, and an empty
// ring gives an empty list.
std::vector<std::string> RingTexts(const DefinitionHeader& h) {
  std::vector<std::string> texts;
  for (int i = 1; i <= ScreenFieldCount(h); ++i) texts.push_back(ScreenFieldText(h, i));
  return texts;
}

// Sets just text and kind; position, length and links keep the defaults of DefinitionField, so
// tests that draw or step fill in what they need.
DefinitionField Item(const std::string& text, int kind = kTextItem) {
  DefinitionField f;
  f.Text = text;
  f.Kind = static_cast<std::uint8_t>(kind);
  return f;
}

// Gives each test an empty header_ and helpers to fill the field file and the ring. Tests that
// build another header of their own must free its ring themselves, because teardown knows of
// header_ and the global record screen alone.
class DefinitionsTest : public ScreenTest {
 protected:
  // The rings go before the base class is torn down. Screens.RecordScreen is global, so items left
  // in it would still be there for the next test.
  void TearDown() override {
    FreeScreenFields(header_, 0);
    FreeScreenFields(Screens.RecordScreen, 0);
    ScreenTest::TearDown();
  }
  // A field file of `count` placeholder records named "old0", "old1", ...
  void WriteOldFields(int count, const std::vector<std::pair<int, int>>& links = {}) {
    std::vector<std::uint8_t> file;
    // Each record first names itself as Next, which makes it a complete chain of one.
    for (int i = 0; i < count; ++i) Append(file, FieldBytes("old" + std::to_string(i), kTextItem, 1, 1, i));
    // The links then overwrite single Next words in place: {4, 7} puts 7 at byte 4 * 106 + 98 =
    // 522.
    for (const auto& [record, next] : links) PutWord(file, static_cast<std::size_t>(record) * kField + 98, next);
    WriteWorkFile("T.FLD", file);
  }
  // Appends plain text items in the order given, which becomes the ring order and so the order in
  // which a save writes them.
  void Ring(std::initializer_list<const char*> texts) {
    for (const char* t : texts) AppendScreenField(header_, Item(t));
  }
  DefinitionHeader header_;
};

TEST_F(DefinitionsTest, RecordsEncodeByTheTables) {
  DefinitionHeader h = ZeroDefinitionHeader();
  h.Title = "Specify Sequence";
  h.Left = 20;
  h.Top = 5;
  h.Right = 60;
  h.Bottom = 12;
  h.FrameStyle = 3;
  h.FrameColor = 15;
  h.FrameBackground = 1;
  h.TextColor = 14;
  h.TextBackground = 1;
  // 300 is 0x012C and needs both bytes of the word, 2C then 01, so a swapped or cut word would
  // show.
  h.FirstField = 300;
  h.HelpName = "SORT TYPE";
  h.LayoutNumber = -1;
  // The encoder writes into a buffer that must already have the full record size; it does not hand
  // back one of its own.
  std::vector<std::uint8_t> got(kHeader);
  EncodeDefinitionHeader(h, got);
  EXPECT_EQ(got, HeaderBytes("Specify Sequence", 20, 5, 60, 12, 300, "SORT TYPE", -1));

  DefinitionField f;
  f.Text = "Name:";
  f.Kind = kInputItem;
  f.Column = 7;
  f.Row = 3;
  f.Length = 30;
  f.RecordOffset = 41;
  f.FieldType = 18;
  f.Mask = 2;
  // A negative link checks that the sign survives as two's complement, FE FF in the file.
  f.NextRecord = -2;
  std::vector<std::uint8_t> field(kField);
  EncodeDefinitionField(f, field);
  EXPECT_EQ(field, FieldBytes("Name:", kInputItem, 7, 3, -2, 30, 41, 18, 2));
}

TEST_F(DefinitionsTest, DecodingClampsLengthBytesAndKeepsKindBytes) {
  std::vector<std::uint8_t> h = HeaderBytes("Short", 1, 1, 10, 2, 0);
  h[0] = 200;                     // length byte beyond the 60 characters of Title
  h[94] = 255;                    // and beyond the 19 of HelpName
  h[45] = 0xAB;                   // a kind field in the title area of a short title
  h[80] = 0xCD;                   // a kind field at 78..90
  const DefinitionHeader decoded = DecodeDefinitionHeader(h);
  EXPECT_EQ(decoded.Title.size(), 60u);
  EXPECT_EQ(decoded.HelpName.size(), 19u);
  DefinitionHeaderFields copy = decoded;
  // The decoded title fills all 60 characters and would cover byte 45 by itself. Cut to five
  // characters it ends at byte 5, so 0xAB can come back only from the bytes kept beside the title.
  copy.Title = "Short";
  std::vector<std::uint8_t> again(kHeader);
  EncodeDefinitionHeader(copy, again);
  EXPECT_EQ(again[45], 0xAB);
  EXPECT_EQ(again[80], 0xCD);

  std::vector<std::uint8_t> f = FieldBytes("x", 0, 1, 1, 0);
  // The same limit for the field's own string: a length byte of 250 is read as the 80 characters
  // that Text can hold.
  f[0] = 250;
  EXPECT_EQ(DecodeDefinitionField(f).Text.size(), 80u);
}

TEST_F(DefinitionsTest, SavingANewDefinitionAppendsItsChain) {
  WriteOldFields(10);
  Ring({"a", "b", "c"});
  // FirstField -1 says there is no old chain to reuse, so the items go behind the ten existing
  // records as 10, 11 and 12.
  header_.FirstField = -1;
  header_.LayoutNumber = -1;
  // Set to 1 on purpose, so that the 0 found in the file later must come from the save and not
  // from the header.
  header_.Deleted = 1;
  // The record number goes in as -1 for a new definition and comes back as the place the header
  // was given, here 0.
  int record = -1;
  ASSERT_EQ(SaveScreen(header_, record, "T.HDR", "T.FLD"), 0);
  EXPECT_EQ(record, 0);
  EXPECT_EQ(header_.FirstField, 10);
  EXPECT_EQ(header_.LayoutNumber, 0) << "a new layout takes its own record number";
  const std::vector<std::uint8_t> fields = ReadWorkFile("T.FLD");
  ASSERT_EQ(fields.size(), 13 * kField);
  EXPECT_EQ(TextOf(fields, 10), "a");
  EXPECT_EQ(NextOf(fields, 10), 11);
  EXPECT_EQ(NextOf(fields, 11), 12);
  // The last item links back to the first record and not to -1: a chain in the file is closed,
  // just as the ring is.
  EXPECT_EQ(NextOf(fields, 12), 10);
  const std::vector<std::uint8_t> headers = ReadWorkFile("T.HDR");
  ASSERT_EQ(headers.size(), kHeader);
  EXPECT_EQ(headers[91], 0) << "a save always writes Deleted 0";
  EXPECT_EQ(headers[70] | (headers[71] << 8), 10);
}

// Saves over the chain 4, 7, 2 with rings of different length. Old records are used up in chain
// order before new ones are added, so five items land in 4, 7, 2, 10 and 11, while two items use 4
// and 7 and close the chain there.
TEST_F(DefinitionsTest, ReplacingADefinitionReusesItsOldChain) {
  struct Case {
    std::vector<const char*> texts;
    std::vector<int> written;  // records, in ring order
    int file_records;
    const char* note;
  };
  const Case cases[] = {
      {{"1", "2", "3", "4", "5"}, {4, 7, 2, 10, 11}, 12, "longer: the old chain, then two records at the end"},
      {{"1", "2"}, {4, 7}, 10, "shorter: record 2 stays behind unreferenced"},
      {{"1", "2", "3"}, {4, 7, 2}, 10, "same length: exactly the old records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    WriteOldFields(10, {{4, 7}, {7, 2}, {2, 4}});
    // The ring has to be freed before the header is zeroed, since zeroing drops the only pointer
    // to its items. The old chain is written anew for each case as well, because the save before
    // has changed its links.
    FreeScreenFields(header_, 0);
    header_ = ZeroDefinitionHeader();
    for (const char* t : c.texts) AppendScreenField(header_, Item(t));
    header_.FirstField = 4;
    header_.LayoutNumber = 3;
    int record = 0;
    ASSERT_EQ(SaveScreen(header_, record, "T.HDR", "T.FLD"), 0);
    const std::vector<std::uint8_t> fields = ReadWorkFile("T.FLD");
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(c.file_records) * kField);
    for (std::size_t i = 0; i < c.written.size(); ++i) {
      EXPECT_EQ(TextOf(fields, c.written[i]), c.texts[i]);
      // Inside the chain each record names the next one written; the last returns to 4. In the
      // shorter case this cuts record 2 out, as 7 now points to 4.
      EXPECT_EQ(NextOf(fields, c.written[i]), i + 1 < c.written.size() ? c.written[i + 1] : 4);
    }
    if (c.texts.size() == 2) {
      EXPECT_EQ(TextOf(fields, 2), "old2");
    }
    // A layout number that is already set survives the save; only the -1 of a new layout is
    // replaced.
    EXPECT_EQ(header_.LayoutNumber, 3);
  }
}

TEST_F(DefinitionsTest, ADamagedOldChainIsNotFollowedWhenSaving) {
  // The old chain 4 -> 7 -> 4's record again would send the writer in a
  // circle over records it already wrote; it appends instead.
  WriteOldFields(10, {{4, 7}, {7, 7}});
  // Record 7 names itself and never leads back to 4, so the old chain yields two usable records.
  // Items 1 and 2 go to 4 and 7, items 3 and 4 to the new records 10 and 11, and the last link
  // closes at 4.
  Ring({"1", "2", "3", "4"});
  header_.FirstField = 4;
  int record = 0;
  ASSERT_EQ(SaveScreen(header_, record, "T.HDR", "T.FLD"), 0);
  const std::vector<std::uint8_t> fields = ReadWorkFile("T.FLD");
  ASSERT_EQ(fields.size(), 12 * kField);
  EXPECT_EQ(NextOf(fields, 4), 7);
  EXPECT_EQ(NextOf(fields, 7), 10);
  EXPECT_EQ(NextOf(fields, 10), 11);
  EXPECT_EQ(NextOf(fields, 11), 4);
}

TEST_F(DefinitionsTest, LoadingReadsTheChainIntoARing) {
  std::vector<std::uint8_t> headers, fields;
  // The first header starts at record 2, the second at record 0. The second chain runs 0, 3, 1 and
  // back to 0, so its ring order differs from the file order and following the links is what
  // counts.
  Append(headers, HeaderBytes("One", 10, 5, 40, 8, 2));
  Append(headers, HeaderBytes("Three", 10, 5, 40, 8, 0, "three"));
  Append(fields, FieldBytes("first", kTextItem, 1, 1, 3));
  Append(fields, FieldBytes("third", kInputItem, 5, 2, 0, 4));
  Append(fields, FieldBytes("only", kTextItem, 1, 1, 2));  // one field: its Next is itself
  Append(fields, FieldBytes("second", kTextItem, 1, 2, 1));
  WriteWorkFile("T.HDR", headers);
  WriteWorkFile("T.FLD", fields);

  ASSERT_EQ(LoadScreen(header_, -0, "T.HDR", "T.FLD"), LoadScreenStatus::Loaded);
  EXPECT_EQ(RingTexts(header_), std::vector<std::string>{"only"});
  // A ring of one item is linked to itself, so code that walks it needs no test for a null end.
  EXPECT_EQ(header_.FieldRing->Next, header_.FieldRing);
  FreeScreenFields(header_, 0);

  // A negative number selects the header record of its absolute value, here record 1. It asks for
  // a fresh read, without the read-once rule that holds for positive numbers.
  ASSERT_EQ(LoadScreen(header_, -1, "T.HDR", "T.FLD"), LoadScreenStatus::Loaded);
  EXPECT_EQ(header_.Title, "Three");
  EXPECT_EQ(RingTexts(header_), (std::vector<std::string>{"first", "second", "third"}));
  // The item before the entry is the last one, which shows that the backward links are closed too.
  EXPECT_EQ(header_.FieldRing->Prev->Text, "third");
}

TEST_F(DefinitionsTest, APositiveNumberIsReadOnceUntilFreed) {
  std::vector<std::uint8_t> headers, fields;
  // Six headers are needed because records count from 0: screen 5 is the sixth.
  for (int i = 0; i < 6; ++i) Append(headers, HeaderBytes("Screen " + std::to_string(i), 10, 5, 40, 8, 0));
  Append(fields, FieldBytes("item", kTextItem, 1, 1, 0));
  WriteWorkFile("T.HDR", headers);
  WriteWorkFile("T.FLD", fields);
  ASSERT_EQ(LoadScreen(header_, 5, "T.HDR", "T.FLD"), LoadScreenStatus::Loaded);
  // With both files gone, the next load can succeed only by leaving the header as it is and
  // reading nothing.
  std::filesystem::remove(home_->Work("T.HDR"));
  std::filesystem::remove(home_->Work("T.FLD"));
  EXPECT_EQ(LoadScreen(header_, 5, "T.HDR", "T.FLD"), LoadScreenStatus::AlreadyLoaded);
  EXPECT_EQ(header_.Title, "Screen 5");
  // Freeing with the screen's own number also takes back its mark as loaded. The load after it
  // goes to the file again and reports the header as unreadable.
  FreeScreenFields(header_, 5);
  EXPECT_EQ(LoadScreen(header_, 5, "T.HDR", "T.FLD"), LoadScreenStatus::HeaderDamaged);
}

// A broken chain keeps the items read up to the break and then gets two more, the error text and
// an empty input item. A chain is sound only if it comes back to FirstField: in the second case
// record 1 names itself, so it counts as broken although the number lies within the file.
TEST_F(DefinitionsTest, DamagedFilesAreReportedNotFollowed) {
  struct Case {
    std::vector<std::pair<std::string, int>> chain;  // text and Next of records 0, 1, ...
    int first;
    std::vector<std::string> ring;
    const char* note;
  };
  const std::string fatal = "Fatal Error  List is Corrupted";
  const Case cases[] = {
      {{{"a", 1}, {"b", 9}}, 0, {"a", "b", fatal, ""}, "a Next beyond the file"},
      {{{"a", 1}, {"b", 1}}, 0, {"a", "b", fatal, ""}, "a chain that circles without coming back"},
      {{{"a", 1}, {"b", -5}}, 0, {"a", "b", fatal, ""}, "a negative Next"},
      {{{"a", 0}}, 4, {fatal, ""}, "FirstField beyond the file"},
      {{{"a", 0}}, -1, {fatal, ""}, "a definition never saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<std::uint8_t> fields;
    for (const auto& [text, next] : c.chain) Append(fields, FieldBytes(text, kTextItem, 1, 1, next));
    WriteWorkFile("T.HDR", HeaderBytes("Damaged", 10, 5, 40, 12, c.first));
    WriteWorkFile("T.FLD", fields);
    FreeScreenFields(header_, 0);
    EXPECT_EQ(LoadScreen(header_, -0, "T.HDR", "T.FLD"), LoadScreenStatus::ChainDamaged);
    EXPECT_EQ(RingTexts(header_), c.ring);
    // The last item is the input field added for the error. Its place is fixed and does not depend
    // on how many items were read before the break.
    const DefinitionField* input = ScreenFieldAt(header_, ScreenFieldCount(header_));
    EXPECT_EQ(input->Kind, kInputItem);
    EXPECT_EQ(input->Column, 15);
    EXPECT_EQ(input->Row, 11);
  }
}

// A single damaged byte anywhere in either file of a screen: the screen
// loads (as it is, as "Corrupted Screen File" or with its "Fatal Error"
// items), opens, draws and closes again leaving every cell as it was; the
// ring never holds more than the file's records and the two error items.
TEST_F(DefinitionsTest, EveryByteOfAScreenPairMayBeDamaged) {
  const std::vector<std::uint8_t> header = HeaderBytes("Damage", 10, 5, 60, 12, 0, "DAMAGE");
  std::vector<std::uint8_t> fields;
  Append(fields, FieldBytes("Name:", kTextItem, 2, 1, 1));
  Append(fields, FieldBytes("", kInputItem, 10, 1, 2, 20, 11, 0, 2));
  Append(fields, FieldBytes("Zip:", kTextItem, 2, 3, 3));
  Append(fields, FieldBytes("", kInputItem, 10, 3, 0, 9, 31, 0, 1));
  Masks.InputMasks[1] = "     -    ";
  Masks.InputMasks[2] = "  /  /    ";
  FillPattern();
  // The page as it looks before a window opens is the measure for the rounds below. The comparison
  // is an ASSERT, so a cell left changed ends the test with the file and byte at hand instead of
  // spoiling later rounds.
  const std::vector<std::uint8_t> before = VisiblePage();
  for (int file = 0; file < 2; ++file) {
    const std::vector<std::uint8_t>& whole = file == 0 ? header : fields;
    for (std::size_t at = 0; at < whole.size(); ++at) {
      std::vector<std::uint8_t> bytes = whole;
      // Flipping all eight bits guarantees a changed value whatever the byte was: 0 becomes 255
      // and 3 becomes 252.
      bytes[at] ^= 0xFF;
      WriteWorkFile("T.HDR", file == 0 ? bytes : header);
      WriteWorkFile("T.FLD", file == 1 ? bytes : fields);
      (void)LoadScreen(header_, -1, "T.HDR", "T.FLD");
      ASSERT_LE(ScreenFieldCount(header_), 6) << file << " " << at;
      ASSERT_LE(header_.Title.size(), 60u);
      OpenWindow(header_, true);
      DrawScreenFields(header_);
      CloseWindow(header_);
      ASSERT_EQ(VisiblePage(), before) << file << " " << at;
      FreeScreenFields(header_, 0);
    }
  }
}

TEST_F(DefinitionsTest, AMissingHeaderGivesTheCorruptedScreen) {
  WriteWorkFile("T.HDR", HeaderBytes("Only", 10, 5, 40, 12, 0));
  WriteWorkFile("T.FLD", FieldBytes("a", kTextItem, 1, 1, 0));
  EXPECT_EQ(LoadScreen(header_, -3, "T.HDR", "T.FLD"), LoadScreenStatus::HeaderDamaged);
  EXPECT_EQ(header_.Title, "Corrupted Screen File");
  EXPECT_EQ(header_.FieldRing, nullptr);
  // No file at all: message 144 is asked for; without a message file row 25
  // names it instead of a box.
  EXPECT_EQ(LoadScreen(header_, -3, "NONE.HDR", "NONE.FLD"), LoadScreenStatus::HeaderDamaged);
  EXPECT_NE(ScreenLines()[24].find("Message 144"), std::string::npos) << ScreenLines()[24];
  // The damaged screen still opens, visibly.
  OpenWindow(header_, true);
  // Top is the first row inside the window and rows count from 1, so the frame line with the title
  // is row Top - 1, at index Top - 2 of the lines.
  EXPECT_NE(ScreenLines()[header_.Top - 2].find("Corrupted Screen File"), std::string::npos);
  CloseWindow(header_);
}

// Walks a ring of one label and three input fields, the middle one marked to be skipped. The third
// argument of NextScreenField gives the direction, true for forward; the last one lets skipped
// fields through. Text items are passed over either way.
TEST_F(DefinitionsTest, SteppingThroughInputFields) {
  DefinitionField label = Item("Name:");
  DefinitionField name = Item("", kInputItem);
  name.RecordOffset = 1;
  DefinitionField zip = Item("", kInputItem);
  zip.RecordOffset = 31;
  zip.SkipMark = 1;
  DefinitionField city = Item("", kInputItem);
  city.RecordOffset = 36;
  for (const DefinitionField& f : {label, name, zip, city}) AppendScreenField(header_, f);
  DefinitionField* first = header_.FieldRing;
  DefinitionField* at = NextScreenField(header_, first, true, false);
  EXPECT_EQ(at->RecordOffset, 1);
  at = NextScreenField(header_, at, true, false);
  EXPECT_EQ(at->RecordOffset, 36) << "the skipped field is passed over";
  // The flag tells whether the last step went past the end of the ring. From the last field the
  // search runs over the label to offset 1 and sets it.
  EXPECT_FALSE(Screens.FieldRingWrapped);
  at = NextScreenField(header_, at, true, false);
  EXPECT_EQ(at->RecordOffset, 1);
  EXPECT_TRUE(Screens.FieldRingWrapped);
  EXPECT_EQ(NextScreenField(header_, at, false, true)->RecordOffset, 36);
  // Backward from the last field with skipped fields let through, the step stops at 31, which the
  // forward walk above passed over.
  EXPECT_EQ(NextScreenField(header_, ScreenFieldAt(header_, 4), false, true)->RecordOffset, 31);
  // The number looked for is the RecordOffset of the field, not its position; a skip mark does not
  // hide it.
  EXPECT_EQ(FindFieldByNumber(header_, 31)->RecordOffset, 31);
  EXPECT_EQ(FieldIndexInRing(first, FindFieldByNumber(header_, 36)), 4);
  // Positions start at 1, which leaves 0 free to mean that there is no field.
  EXPECT_EQ(FieldIndexInRing(first, nullptr), 0);

  DefinitionHeader labels_only;
  AppendScreenField(labels_only, Item("a"));
  AppendScreenField(labels_only, Item("b"));
  EXPECT_EQ(NextScreenField(labels_only, labels_only.FieldRing, true, true), labels_only.FieldRing)
      << "a ring without input fields ends after one turn";
  // This header is local to the test, so the fixture's teardown would not reach its ring.
  FreeScreenFields(labels_only, 0);
}

TEST_F(DefinitionsTest, FieldLabelsComeFromTheItemBefore) {
  for (const DefinitionField& f : {Item("Last Name:"), Item("", kInputItem), Item(""), Item("", kInputItem),
                                   Item("ZIP  ->  "), Item("", kInputItem)}) {
    AppendScreenField(header_, f);
  }
  // The label is the text item just before the input field, without its closing punctuation. If
  // nothing is left of it, the field is named by its count among the input fields: position 4 is
  // the second input and becomes "Fld #2".
  EXPECT_EQ(ScreenFieldLabel(header_, 2), "Last Name");
  EXPECT_EQ(ScreenFieldLabel(header_, 4), "Fld #2");
  EXPECT_EQ(ScreenFieldLabel(header_, 6), "ZIP");
  std::string text = "Amount ($):";
  // Works on the string in place and goes on until a letter is last, so colon, brackets, dollar
  // sign and blank all go.
  TrimTrailingPunctuation(text);
  EXPECT_EQ(text, "Amount");
}

TEST_F(DefinitionsTest, SetScreenFieldTextCutsAndMarks) {
  Ring({"a", "b"});
  SetScreenFieldText(header_, 2, std::string(90, 'x'), 5, true);
  // The file record has room for 80 characters, so the other ten are cut when the text is set and
  // not first when it is saved.
  EXPECT_EQ(ScreenFieldText(header_, 2), std::string(80, 'x'));
  EXPECT_EQ(ScreenFieldAt(header_, 2)->CharClass, 5);
  EXPECT_EQ(ScreenFieldAt(header_, 2)->Required, 1);
  SetScreenFieldText(header_, 2, "y", 0, false);
  EXPECT_EQ(ScreenFieldAt(header_, 2)->CharClass, 5) << "class 0 leaves the class";
}

TEST_F(DefinitionsTest, RecordHeaderFieldsComeAndGo) {
  AppendScreenField(Screens.RecordScreen, Item("Name:"));
  AppendScreenField(Screens.RecordScreen, Item("", kInputItem));
  AddRecordHeaderFields();
  // Without history two items are added, the caption and its input field. The flag set below
  // raises this to eight, and removal must bring the ring back to its own two items in both cases.
  EXPECT_EQ(ScreenFieldCount(Screens.RecordScreen), 4);
  EXPECT_EQ(ScreenFieldText(Screens.RecordScreen, 3), "Rec #: ");
  EXPECT_EQ(ScreenFieldAt(Screens.RecordScreen, 4)->FieldType, 250);
  EXPECT_EQ(ScreenFieldAt(Screens.RecordScreen, 4)->Length, 8);
  RemoveRecordHeaderFields();
  EXPECT_EQ(ScreenFieldCount(Screens.RecordScreen), 2);

  Screens.RecordScreen.KindFields119[0] = 1;  // the layout keeps history
  AddRecordHeaderFields();
  EXPECT_EQ(ScreenFieldCount(Screens.RecordScreen), 10);
  const DefinitionField* added = ScreenFieldAt(Screens.RecordScreen, 8);
  EXPECT_EQ(added->FieldType, 251);
  EXPECT_EQ(added->Column, 50);
  EXPECT_EQ(added->Mask, 2);
  EXPECT_EQ(added->RecordOffset, 5);
  EXPECT_EQ(ScreenFieldText(Screens.RecordScreen, 9), "Updtd: ");
  RemoveRecordHeaderFields();
  EXPECT_EQ(ScreenFieldCount(Screens.RecordScreen), 2);
}

TEST_F(DefinitionsTest, RecordNumberChoicesNameTheIndexes) {
  for (const char* label : {"Last Name:", "First Name:", "Street Address:"}) {
    AppendScreenField(header_, Item(label));
    DefinitionField input = Item("", kInputItem);
    // The label is already in the ring when the offset is worked out, so the counts are 1, 3 and 5
    // and the offsets 1, 2 and 3. These are the numbers the index segments below refer to.
    input.RecordOffset = static_cast<std::int16_t>(ScreenFieldCount(header_) / 2 + 1);
    AppendScreenField(header_, input);
  }
  std::array<IndexKeyDefinition, 3> indexes{};
  // Each pair starts with a field number and 0 means no segment. Fields 1 and 2 give "Last
  // Name/First Name"; the pair with 255 comes out with the character F2 in front.
  indexes[0] = {{{1, 0}, {2, 0}, {0, 0}}};
  indexes[1] = {{{3, 255}, {0, 0}, {0, 0}}};
  indexes[2] = {{{0, 0}, {1, 0}, {0, 0}}};  // no first segment: no choice
  const std::vector<std::string> wide = BuildRecordNumberChoices(header_, indexes, 30);
  EXPECT_EQ(wide, (std::vector<std::string>{"Record Number", "Last Name/First Name", "\xF2 Street Address"}));
  const std::vector<std::string> narrow = BuildRecordNumberChoices(header_, indexes, 14);
  // The full name has 20 characters. Cut to 8 and 6 with the slash between them it has 15, and the
  // blank after "First" stays as the sixth character.
  EXPECT_EQ(narrow[1], "Last Nam/First ") << "later parts give way to 6, the first to 8";
  EXPECT_LE(narrow[1].size(), 15u);
}

TEST_F(DefinitionsTest, DrawingShowsTextsAndFieldBars) {
  // Masks is shared between tests, so it is cleared before the one mask used here is set.
  Masks.InputMasks = {};
  Masks.InputMasks[4] = "   -  -    ";
  header_ = ZeroDefinitionHeader();
  header_.Left = 11;
  header_.Top = 5;
  header_.Right = 60;
  header_.Bottom = 8;
  header_.FrameStyle = 3;
  header_.TextColor = 15;
  header_.TextBackground = 0;
  DefinitionField label = Item("SSN:");
  // Item positions count from 1 inside the window: column 2 with Left 11 is screen column 12, and
  // row 1 with Top 5 is screen row 5.
  label.Column = 2;
  label.Row = 1;
  DefinitionField ssn = Item("", kInputItem);
  ssn.Column = 8;
  ssn.Row = 1;
  // Length counts the characters to be typed without the mask's literals, so the bar is two cells
  // longer and runs from column 18 to 28.
  ssn.Length = 9;
  ssn.Mask = 4;
  DefinitionField lookup = Item("", kInputItem);
  lookup.Column = 8;
  lookup.Row = 2;
  // Ten cells from column 18 end at 27. The first four hold the code, so the colour changes
  // between columns 21 and 22 and the window's own colour returns at 28.
  lookup.Length = 10;
  lookup.FieldType = 16;
  DefinitionField calculated = Item("", kInputItem);
  calculated.Column = 8;
  calculated.Row = 3;
  calculated.Length = 5;
  calculated.FieldType = 17;
  for (const DefinitionField& f : {label, ssn, lookup, calculated}) AppendScreenField(header_, f);
  OpenWindow(header_, true);
  DrawScreenFields(header_);
  EXPECT_EQ(RowBytes(5, 12, 4), "SSN:");
  // Nine positions and two literals: eleven cyan cells.
  EXPECT_EQ(AttrAt(18, 5), 0x3F);
  EXPECT_EQ(AttrAt(28, 5), 0x3F);
  // The high half of an attribute is the background and the low half the text colour, so 0x0F is
  // the header's 15 on 0, the first cell behind the bar.
  EXPECT_EQ(AttrAt(29, 5), 0x0F);
  EXPECT_EQ(AttrAt(21, 6), 0x3F);  // lookup: four code cells on cyan
  EXPECT_EQ(AttrAt(22, 6), 0x7F);  // then the looked-up text on grey
  EXPECT_EQ(AttrAt(27, 6), 0x7F);
  EXPECT_EQ(AttrAt(28, 6), 0x0F);
  EXPECT_EQ(AttrAt(22, 7), 0x5F);  // calculated: magenta
  EXPECT_EQ(Screens.HighlightColor, 14);
  EXPECT_EQ(Screens.HighlightBackground, 1) << "a black text background highlights on blue";
  CloseWindow(header_);
}

TEST_F(DefinitionsTest, ItemsOffThePageAreLeftOut) {
  header_ = ZeroDefinitionHeader();
  header_.Left = 70;
  header_.Top = 24;
  header_.Right = 80;
  header_.Bottom = 25;
  DefinitionField wide = Item(std::string(30, 'W'));
  wide.Column = 5;
  wide.Row = 3;  // row 26: the hand-over cells behind the page
  AppendScreenField(header_, wide);
  DefinitionField clipped = Item(std::string(30, 'C'));
  clipped.Column = 5;
  // Row 2 with Top 24 is row 25, the last on the page. Column 5 with Left 70 is column 74, so 7 of
  // the 30 characters fit before column 80.
  clipped.Row = 2;
  AppendScreenField(header_, clipped);
  // Cleared first, so that a nonzero byte at the hand-over offset could only come from drawing the
  // item on row 26.
  std::memset(VideoSegment(), 0, kVideoSegmentSize);
  DrawScreenFields(header_);
  EXPECT_EQ(VideoSegment()[kHandOverOffset], 0);
  EXPECT_EQ(RowBytes(25, 74, 7), std::string(7, 'C'));
}

TEST_F(DefinitionsTest, ShippedScreensOpenAsTheyAreDescribed) {
  const std::string share = ORVENDA_SHARE_DIR;
  // The screens are opened from the work directory, so both files must be copied there before the
  // first open.
  for (const char* name : {"ORVND.SCR", "ORVNDFLD.SCR"}) {
    std::filesystem::copy_file(share + "/" + name, home_->Work(name));
  }
  ASSERT_EQ(OpenScreenWindow(header_, 15), LoadScreenStatus::Loaded);
  const std::vector<std::string> lines = ScreenLines();
  // Box characters take three bytes each in UTF-8, so two of them need a length of 6. The 4 added
  // further down steps over one such character and a blank.
  EXPECT_EQ(lines[8].substr(28, 2 * 3), "╔═");
  EXPECT_NE(lines[8].find("Sequence Order"), std::string::npos);
  EXPECT_EQ(lines[9].substr(lines[9].find("║") + 4, 15), "Ascending Order");
  EXPECT_NE(lines[10].find("Descending Order"), std::string::npos);
  CloseWindow(header_);
  FreeScreenFields(header_, 15);

  // Screen 37: items 2 to 18 are the clean-up option fields.
  ASSERT_EQ(LoadScreen(header_, -37, kScreenFiles.header, kScreenFiles.fields), LoadScreenStatus::Loaded);
  EXPECT_EQ(ScreenFieldCount(header_), 18);
  // Text and input items alternate, so the input fields are at the even positions; the one at
  // position 10 takes 30 characters, the others one.
  for (int n = 2; n <= 18; n += 2) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ScreenFieldAt(header_, n)->Kind, kInputItem);
    EXPECT_EQ(ScreenFieldAt(header_, n)->Length, n == 10 ? 30 : 1);
  }
}

}  // namespace
// Both cases fail to give a header, but the text inside the box tells them apart: a file without
// bytes, and a file whose records end before the screen asked for. The number is shown without its
// sign.
TEST_F(DefinitionsTest, AScreenFileThatCannotBeReadIsNamedInItsBox) {
  struct Case {
    std::vector<std::uint8_t> header_file;
    const char* shown;
    const char* note;
  };
  const Case cases[] = {
      {{}, "ORVND.SCR Is Empty", "a file of no bytes"},
      {HeaderBytes("Only", 10, 5, 40, 12, 0), "ORVND.SCR Has No Screen 15", "a screen beyond the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    WriteWorkFile("ORVND.SCR", c.header_file);
    WriteWorkFile("ORVNDFLD.SCR", FieldBytes("a", kTextItem, 1, 1, 0));
    // A negative number makes the second case read its own file instead of being answered from an
    // earlier load.
    EXPECT_EQ(OpenScreenWindow(header_, -15), LoadScreenStatus::HeaderDamaged);
    const std::vector<std::string> lines = ScreenLines();
    EXPECT_NE(lines[header_.Top - 2].find("Corrupted Screen File"), std::string::npos);
    // The reason stands on the first row inside the window, one line below the title in the frame.
    EXPECT_NE(lines[header_.Top - 1].find(c.shown), std::string::npos) << lines[header_.Top - 1];
    CloseWindow(header_);
    FreeScreenFields(header_, 0);
  }
}

