/*
 * Tests the help system from the packed text up to the window: the half-byte coding, the split
 * into pages, the way back through visited topics, the matching of key sequences, and the help
 * file itself. The window tests build a TPH2 file in memory, write it as qv.hlp and run ShowHelp
 * with a scripted key reader. That reader dumps the screen whenever a key is asked for, so
 * screens[i] shows the state before key i takes effect.
 */
#include "common/screen/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/screen/keycommands.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/common/screen/wait_snapshots.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

// The position of a character is its code: blank is 0, 'e' 1, 't' 2, 'a' 3. The 15 entries use
// codes 0 to 14 and leave 15 for the escape. Encoder, decoder and file header must share this
// table, or the texts decode to other characters.
constexpr std::array<std::uint8_t, kHelpCommonChars> kCommon = {' ', 'e', 't', 'a', 'o', 'i', 'n', 's',
                                                                'r', 'h', 'l', 13,  'd', 'c', 'u'};

// `room` is the size of the destination. The 0xEE filling makes a byte stand out that the decoder
// counted but did not write.
ByteVector Decode(const ByteVector& source, std::size_t room) {
  ByteVector out(room, 0xEE);
  const std::size_t n = DecodeHelpText(kCommon, source, out);
  out.resize(n);
  return out;
}

TEST(HelpText, FourBitCodesLowHalfFirstAndTheEscape) {
  // 21h: codes 1 and 2; F3h: code 3, then the escape whose value 04h gives
  // (low half 4, high half 0).
  EXPECT_EQ(Decode({0x21, 0xF3, 0x04}, 16), (ByteVector{'e', 't', 'a', 0x04}));
}

// 21h 43h holds the codes 1, 2, 3, 4; a room of 3 keeps e, t, a and drops the o. In 1Fh the low
// half is the escape, and the 1 after it is just half a value, so nothing comes out.
TEST(HelpText, DecodingStopsAtTheEndOfEitherBuffer) {
  const struct {
    ByteVector source;
    std::size_t room;
    ByteVector expected;
    const char* note;
  } cases[] = {
      {{0x21, 0x43}, 3, {'e', 't', 'a'}, "the destination is full"},
      {{0xF1}, 8, {'e'}, "an escape with no value after it ends the text"},
      {{0x1F}, 8, {}, "an escape cut after its first half"},
      {{}, 8, {}, "no source at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Decode(c.source, c.room), c.expected);
  }
}

// Covers the 256 byte values. The 15 common ones take one half byte, the other 241 an escape and
// two halves, which makes 15 + 723 = 738 halves, or 369 bytes, before the four characters added at
// the end.
TEST(HelpText, EncodingIsUndoneByDecoding) {
  ByteVector text;
  for (int c = 0; c < 256; ++c) text.push_back(static_cast<std::uint8_t>(c));
  text.insert(text.end(), {'e', 't', ' ', 'a'});
  EXPECT_EQ(Decode(EncodeHelpText(kCommon, text), 1000), text);
}

// --- pages -------------------------------------------------------------------------

ByteVector Lines(int count) {
  // A line takes 5 bytes with its end, so line n, counted from 0, starts at n * 5. The page tests
  // work out their offsets from this.
  ByteVector text;
  for (int i = 0; i < count; ++i) text.insert(text.end(), {'l', 'i', 'n', 'e', kHelpLineEnd});
  text.push_back(kHelpEnd);
  return text;
}

TEST(HelpPages, FortyFiveLinesInSixteenRowsMakeThreePages) {
  const HelpTopicPages layout = PaginateHelpTopic(Lines(45), 16);
  ASSERT_EQ(layout.pages.size(), 3u);
  EXPECT_EQ(layout.pages[1].start, 16u * 5);
  EXPECT_EQ(layout.pages[2].start, 32u * 5);
  EXPECT_EQ(PaginateHelpTopic(Lines(32), 16).pages.size(), 2u) << "no empty page after a full one";
}

// The break at byte 0 comes before any line, so the first page starts at 1 without an empty page
// ahead of it. The break at byte 3 does end a page, and the second one starts behind it, at 4.
TEST(HelpPages, ABreakAtTheStartOfAPageIsIgnored) {
  ByteVector text = {kHelpPageBreak, 'a', kHelpLineEnd, kHelpPageBreak, 'b', kHelpLineEnd, kHelpEnd};
  const HelpTopicPages layout = PaginateHelpTopic(text, 16);
  ASSERT_EQ(layout.pages.size(), 2u);
  EXPECT_EQ(layout.pages[0].start, 1u);
  EXPECT_EQ(layout.pages[1].start, 4u);
}

// 300 lines in 10 rows would need 30 pages; the layout stops at kHelpPagesMax.
TEST(HelpPages, AtMostTwentyPages) {
  EXPECT_EQ(PaginateHelpTopic(Lines(300), 10).pages.size(), static_cast<std::size_t>(kHelpPagesMax));
}

TEST(HelpPages, CrossReferencesKeepPlaceTargetAndLength) {
  ByteVector text = {'a', 'b', kHelpLineEnd, 'x', kHelpCrossTarget, 0x2C, 0x01, kHelpCrossText, 'g', 'o',
                     kHelpCrossText, kHelpLineEnd, kHelpEmphasis2, 'z', kHelpEnd};
  const HelpTopicPages layout = PaginateHelpTopic(text, 16);
  ASSERT_EQ(layout.references.size(), 1u);
  const HelpCrossReference& r = layout.references[0];
  EXPECT_EQ(r.page, 0);
  EXPECT_EQ(r.line, 1);
  EXPECT_EQ(r.column, 1);
  EXPECT_EQ(r.length, 2);
  EXPECT_EQ(r.target, 300);
  // A target cut off by the end of the text is not followed anywhere.
  EXPECT_TRUE(PaginateHelpTopic(ByteVector{'a', kHelpCrossTarget, 1}, 16).references.empty());
}

// 1, 2 and 3 are switched on in turn. The second 2 takes out the middle entry and the 3 moves down
// into its place.
TEST(HelpPages, EmphasisNestsAndSwitchesOff) {
  HelpEmphasis e;
  for (std::uint8_t code : {1, 2, 3, 2}) ToggleHelpEmphasis(e, code);
  ASSERT_EQ(e.depth, 2);
  EXPECT_EQ(e.codes[0], 1);
  EXPECT_EQ(e.codes[1], 3);
}

// The 21st push overwrites the oldest entry, topic 1. Popping gives 21 down to 2 and then returns
// false, which ends the loop.
TEST(HelpBackStack, TheRingKeepsTheLastTwenty) {
  HelpBackStack stack;
  for (int topic = 1; topic <= 21; ++topic) PushHelpPosition(stack, {topic, 0, 0});
  std::vector<int> popped;
  HelpPosition p;
  while (PopHelpPosition(stack, p)) popped.push_back(p.topic);
  ASSERT_EQ(popped.size(), 20u);
  EXPECT_EQ(popped.front(), 21);
  EXPECT_EQ(popped.back(), 2);
}

// --- the key-sequence matcher ---------------------------------------------------

std::vector<std::uint16_t> typed_keys;
std::size_t typed_at = 0;
// Answers Esc once the script is used up, so a matcher that asks for one key too many still gets
// an answer.
std::uint16_t NextTypedKey() { return typed_at < typed_keys.size() ? typed_keys[typed_at++] : 27; }

int Command(const std::uint8_t* table, std::size_t size, std::vector<std::uint16_t> keys) {
  typed_keys = std::move(keys);
  typed_at = 0;
  std::uint16_t last = 0;
  return ReadCommandKey(CommandKeyTable(table, size), NextTypedKey, last);
}

// A table entry is its length, the key bytes and the command, and the length counts both keys and
// command: 3, 17, 18, 10 is Ctrl-Q Ctrl-R with command 10. A length of 0 ends the table.
TEST(KeyCommands, SequencesCharactersAndExtendedKeys) {
  // Up (0 48h) gives 2, Ctrl-Q Ctrl-R 10, Ctrl-Q Ctrl-C 11, F1 12, "q" then Ctrl-^ 30.
  const std::uint8_t table[] = {3, 0, 0x48, 2, 3, 17, 18, 10, 3, 17, 3, 11, 3, 0, 0x3B, 12, 2, 'q', 30, 0};
  // An extended key has its scan code in the high byte and 0 in the low byte, which the matcher
  // compares as the two bytes 0, 48h.
  const std::uint16_t kUp = 0x4800, kF5 = 0x3F00;
  const struct {
    std::vector<std::uint16_t> keys;
    int command;
    const char* note;
  } cases[] = {
      {{kUp}, 2, "an extended key is 0 and its scan code"},
      {{17, 'r'}, 10, "a letter after the first key is folded to its control code"},
      {{17, 'R'}, 10, "upper case too"},
      {{17, 18}, 10, "the control code itself"},
      {{17, 'x'}, 0, "a sequence no entry matches"},
      {{'a'}, 1, "a printable character that starts no entry"},
      {{kF5}, 0, "an extended key that starts no entry"},
      {{127}, 0, "Del is no printable character"},
      {{'q', '^'}, 30, "a first key is never folded, the next one is"},
      {{'Q', '^'}, 1, "so an upper-case first key starts no entry: a plain character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Command(table, sizeof table, c.keys), c.command);
  }
}

TEST(KeyCommands, TheFirstEntryThatBeginsWithTheKeysDecides) {
  // Ctrl-Q alone (command 7) stands after Ctrl-Q Ctrl-R: the longer entry
  // comes first, so the next key is read.
  const std::uint8_t table[] = {3, 17, 18, 10, 2, 17, 7, 0};
  EXPECT_EQ(Command(table, sizeof table, {17, 18}), 10);
  // The z does not complete the longer entry, and there is no falling back to the shorter one: the
  // result is 0, not 7.
  EXPECT_EQ(Command(table, sizeof table, {17, 'z'}), 0);
  // '_' is 5Fh and folds to 1Fh, 31; '1' lies below the letters that fold and stays as it is.
  EXPECT_EQ(CommandKeyLetter('_'), 31);
  EXPECT_EQ(CommandKeyLetter('1'), '1');
}

// The length byte claims 9 bytes where one is left. The search has to go by the table's size and
// give 0, not read on.
TEST(KeyCommands, ADamagedTableEndsTheSearch) {
  const std::uint8_t table[] = {9, 17};  // an entry that runs past the end
  EXPECT_EQ(Command(table, sizeof table, {17}), 0);
}

// --- the file and the window ---------------------------------------------------------

constexpr int kNameLength = 17;

struct FixtureTopic {
  // Counted from 1; the name record and the table entry stand at number - 1.
  int number;
  // At most 16 characters, because the first byte of the 17-byte record holds the length.
  std::string name;
  ByteVector text;  // decompressed, without the end byte
};

// A help file laid out as the format page has it: header, names, table,
// index, texts.
ByteVector HelpFileBytes(int topic_count, const std::vector<FixtureTopic>& topics, const std::vector<int>& index) {
  // The header has 28 bytes, with words stored low byte first: a count of 320 is 40h 01h in bytes
  // 4 and 5. Byte 8 is the number of index entries, byte 10 the size of a name record, and the
  // common characters start at byte 12.
  ByteVector file(28, 0);
  file[0] = 'T', file[1] = 'P', file[2] = 'H', file[3] = '2';
  file[4] = static_cast<std::uint8_t>(topic_count & 0xFF);
  file[5] = static_cast<std::uint8_t>(topic_count >> 8);
  file[6] = 0xFF, file[7] = 0x01;  // largest topic 511
  file[8] = static_cast<std::uint8_t>(index.size());
  file[10] = kNameLength;
  file[11] = 40;
  std::copy(kCommon.begin(), kCommon.end(), file.begin() + 12);
  const std::size_t names = file.size();
  // Room for a name record and a table entry per topic. An entry has 6 bytes: 4 for the offset of
  // the text and 2 for its packed length.
  file.resize(names + static_cast<std::size_t>(topic_count) * (kNameLength + 6), 0);
  const std::size_t table = names + static_cast<std::size_t>(topic_count) * kNameLength;
  for (int n = 1; n <= topic_count; ++n) {
    // The offset FFFFFFFFh marks a topic without text. The loop over `topics` below overwrites it
    // for those that have one.
    for (int b = 0; b < 4; ++b) file[table + (n - 1) * 6 + b] = 0xFF;
  }
  for (int i : index) file.insert(file.end(), {static_cast<std::uint8_t>(i), 0});
  for (const FixtureTopic& t : topics) {
    const std::size_t name_at = names + static_cast<std::size_t>(t.number - 1) * kNameLength;
    file[name_at] = static_cast<std::uint8_t>(t.name.size());
    std::copy(t.name.begin(), t.name.end(), file.begin() + static_cast<std::ptrdiff_t>(name_at) + 1);
    ByteVector text = t.text;
    // Added before packing, because the end byte is part of the packed text.
    text.push_back(kHelpEnd);
    const ByteVector packed = EncodeHelpText(kCommon, text);
    const std::size_t entry = table + static_cast<std::size_t>(t.number - 1) * 6;
    // Taken before the text is appended, so it points at the text's first byte. The texts stand in
    // the order given, not by topic number.
    const std::uint32_t offset = static_cast<std::uint32_t>(file.size());
    for (int b = 0; b < 4; ++b) file[entry + b] = static_cast<std::uint8_t>(offset >> (8 * b));
    file[entry + 4] = static_cast<std::uint8_t>(packed.size());
    file[entry + 5] = static_cast<std::uint8_t>(packed.size() >> 8);
    file.insert(file.end(), packed.begin(), packed.end());
  }
  return file;
}

ByteVector Text(const std::string& s) {
  ByteVector t;
  for (char c : s) t.push_back(c == '\n' ? std::uint8_t{kHelpLineEnd} : static_cast<std::uint8_t>(c));
  return t;
}

// Writes the target low byte first, then the label between two kHelpCrossText codes, as the page
// layout expects a reference.
ByteVector Reference(int target, const std::string& label) {
  ByteVector t = {kHelpCrossTarget, static_cast<std::uint8_t>(target), static_cast<std::uint8_t>(target >> 8),
                  kHelpCrossText};
  for (char c : label) t.push_back(static_cast<std::uint8_t>(c));
  t.push_back(kHelpCrossText);
  return t;
}

ByteVector Join(std::initializer_list<ByteVector> parts) {
  ByteVector all;
  for (const ByteVector& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class HelpWindowTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The help unit and the last shown topic are globals that outlive a test, and they influence
    // which topic ShowHelp opens.
    ResetHelpUnit();
    Windows.LastShownHelpTopic = 0;
    const std::vector<FixtureTopic> topics = {
        {3, "HELP", Join({Text("General help\n"), Reference(5, "Menus"), Text("\n")})},
        {5, "MENUS", Text("All about menus\n")},
        {320, "", Text("Cancel question\n")},
        {7, "LONG", Join({Text("first\n"), {kHelpPageBreak}, Text("second\n")})},
    };
    // The index lists topic 5 before topic 3, so its first entry is MENUS. Topic 320 has no name
    // and is reached by its number.
    WriteWorkFile("qv.hlp", HelpFileBytes(320, topics, {5, 3}));
  }
  void TearDown() override {
    // Needed here as well, since a failed ASSERT leaves a test before its own StopSnapshots.
    StopSnapshots();
    ResetHelpUnit();
    ScreenTest::TearDown();
  }
};

bool Shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// The keys of the help loop, and the screen as it was at each of them.
constexpr std::uint16_t kReturn = 13, kEsc = 27, kAltF1 = 0x6800, kPgDn = 0x5100, kF1 = 0x3B00;
std::vector<std::uint16_t> help_keys;
std::vector<std::string> help_screens;
// Records the screen before it hands out the key. When the script is used up it answers Esc, so
// the help loop ends and does not ask forever.
std::uint16_t NextHelpKey() {
  help_screens.push_back(DumpVideoText(VideoSegment(), false));
  if (help_keys.empty()) return kEsc;
  const std::uint16_t key = help_keys.front();
  help_keys.erase(help_keys.begin());
  return key;
}
// The result refers to the shared list, which the next call clears; look at it before running the
// help again.
const std::vector<std::string>& RunHelp(std::vector<std::uint16_t> keys) {
  help_keys = std::move(keys);
  help_screens.clear();
  HelpUnit.KeyReader = NextHelpKey;
  ShowHelp();
  return help_screens;
}

TEST_F(HelpWindowTest, TheNumberedTopicOfAMessageAndTheWayBack) {
  Windows.NumericHelpTopic = 320;
  HelpFile help;
  ASSERT_EQ(OpenHelpFile("qv.hlp", 10, 4, 21, help), kHelpOpened);
  // The lookup ignores case, and an unknown name gives the general topic, not an error.
  EXPECT_EQ(FindHelpTopicByName(help, "menus"), 5);
  EXPECT_EQ(FindHelpTopicByName(help, "NO SUCH"), kGeneralHelpTopic);
  EXPECT_EQ(ReadHelpTopicName(help, 3), "HELP");
  ASSERT_TRUE(ReadHelpTopic(help, 320));
  EXPECT_FALSE(ReadHelpTopic(help, 4)) << "a topic without text";
  EXPECT_FALSE(ReadHelpTopic(help, 321)) << "beyond the table";
  CloseHelpFile(help);
}

TEST_F(HelpWindowTest, FollowingACrossReferenceAndComingBack) {
  Windows.HelpTopicName = "HELP";  // "HELP" names no topic of its own: the one shown last, else topic 3
  // Return follows the "Menus" reference in topic 3 to topic 5, Alt-F1 goes back, and Esc leaves.
  // Having gone back is also why topic 3 is the last one shown.
  const auto& screens = RunHelp({kReturn, kAltF1, kEsc});
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_TRUE(Shows(screens[0], "General help"));
  EXPECT_TRUE(Shows(screens[1], "All about menus"));
  EXPECT_TRUE(Shows(LineOfText(screens[1], 3), "MENUS")) << "the topic's name in the top frame";
  EXPECT_TRUE(Shows(screens[2], "General help"));
  EXPECT_EQ(Windows.LastShownHelpTopic, 3);
  EXPECT_TRUE(Shows(screens[0], "Esc-Exit Help")) << "the status line";
}

TEST_F(HelpWindowTest, AMessageBoxOpensItsOwnTopic) {
  Windows.NumericHelpTopic = 320;
  const auto& screens = RunHelp({kEsc});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(Shows(screens[0], "Cancel question"));
}

TEST_F(HelpWindowTest, TheIndexPicksATopic) {
  Windows.HelpTopicName = "LONG";
  KeysFromFile("Return");  // the pick list of the index takes the first entry
  TakeSnapshotsAtWaits();
  // PgDn turns to the second page and F1 opens the index. The pick list there takes its Return
  // from the key file, not from NextHelpKey, so it does not appear in `screens` and has to be
  // checked through WaitSnapshots.
  const auto& screens = RunHelp({kPgDn, kF1, kEsc});
  StopSnapshots();
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_TRUE(Shows(screens[0], "first"));
  EXPECT_TRUE(Shows(screens[0], "PgDn"));
  EXPECT_FALSE(Shows(screens[0], "second"));
  EXPECT_TRUE(Shows(screens[1], "second"));
  EXPECT_TRUE(Shows(screens[1], "PgUp"));
  ASSERT_FALSE(WaitSnapshots.Screens.empty());
  EXPECT_TRUE(Shows(WaitSnapshots.Screens.back(), "Help Index"));
  EXPECT_TRUE(Shows(WaitSnapshots.Screens.back(), "MENUS"));
  EXPECT_TRUE(Shows(screens[2], "All about menus")) << "the first index entry is topic 5";
}

TEST_F(HelpWindowTest, AnUnknownNameFallsBackToTheGeneralTopic) {
  Windows.HelpTopicName = "NOT THERE";
  const auto& screens = RunHelp({kEsc});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(Shows(screens[0], "General help"));
}

TEST_F(HelpWindowTest, ADamagedFileIsRefusedWithoutReadingPastIt) {
  const ByteVector good = ReadWorkFile("qv.hlp");
  struct Case {
    ByteVector bytes;
    int result;
    const char* note;
  };
  ByteVector wrong_magic = good;
  wrong_magic[3] = '1';
  ByteVector huge_count = good;
  // The low byte stays 40h, so the count becomes 7F40h, 32576 topics. At 17 + 6 bytes each they
  // would need 749248 bytes.
  huge_count[5] = 0x7F;  // names and table far beyond the end
  ByteVector tiny_names = good;
  tiny_names[10] = 1;
  const Case cases[] = {
      {ByteVector(good.begin(), good.begin() + 20), kHelpHeaderShort, "shorter than a header"},
      {wrong_magic, kHelpNotHelpFile, "not TPH2"},
      {huge_count, kHelpNotHelpFile, "the table does not fit the file"},
      {tiny_names, kHelpNotHelpFile, "a name record without room for a name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    WriteWorkFile("qv.hlp", c.bytes);
    HelpFile help;
    EXPECT_EQ(OpenHelpFile("qv.hlp", 10, 4, 21, help), c.result);
    EXPECT_FALSE(help.File.IsOpen());
  }
  // A topic whose offset or length lies outside the file has no text.
  ByteVector bad_offset = good;
  // The header, 320 names and two table entries come before the entry of topic 3: 28 + 5440 + 12 =
  // 5480. Its bytes 4 and 5 are the length, and FFFFh runs past the end of this small file.
  const std::size_t entry3 = 28 + 320 * kNameLength + 2 * 6;
  bad_offset[entry3 + 4] = 0xFF, bad_offset[entry3 + 5] = 0xFF;
  WriteWorkFile("qv.hlp", bad_offset);
  HelpFile help;
  ASSERT_EQ(OpenHelpFile("qv.hlp", 10, 4, 21, help), kHelpOpened);
  EXPECT_FALSE(ReadHelpTopic(help, 3));
  // The damage is confined to one entry; the other topics can still be read.
  EXPECT_TRUE(ReadHelpTopic(help, 5));
  CloseHelpFile(help);
}

TEST_F(HelpWindowTest, ADamagedFileMakesTheWindowSaySo) {
  // Three bytes are less than a header. The window opens all the same, shows the message and waits
  // for a key.
  WriteWorkFile("qv.hlp", ByteVector{'T', 'P', 'H'});
  const auto& screens = RunHelp({kEsc});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(Shows(screens[0], "qv.hlp Cannot Be Read"));
}

}  // namespace
