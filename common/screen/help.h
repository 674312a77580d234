// Context help: F1 anywhere opens a framed window showing one topic of the
// shipped help file qv.hlp, page by page, with highlighted cross-references
// that lead to other topics, a back stack and an index of topics. The topic
// comes from what the operator is looking at: a key bar or message sets a
// numbered topic, every window carries a help topic name (windows.h).
//
// qv.hlp (docs/formats/qv-hlp.md), little-endian, in this order: a 28-byte
// header; TopicCount topic names of NameLength bytes each (length byte and
// characters); TopicCount table entries of 6 bytes (offset of the topic's
// compressed text, FFFFFFFFh for none, and its compressed length); the
// index (HelpIndexCount topic numbers of 16 bits); the compressed texts.
//
// Compressed text is a run of 4-bit codes, two to a byte, the low half
// first: 0 to 14 stand for CommonChars[code], 15 is followed by two more
// codes (low half first) that give one byte (first + 16 x second).
// Decompressed text: 0 ends the topic; 1, 2, 3 switch an emphasis on and
// off again; 4 and a 16-bit topic number mark a cross-reference whose text
// stands between two 5 bytes; 12 breaks the page; 13 ends a line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

inline constexpr std::string_view kHelpFileName = "qv.hlp";
inline constexpr std::string_view kHelpMagic = "TPH2";
inline constexpr std::size_t kHelpHeaderSize = 28;
inline constexpr std::size_t kHelpTableEntrySize = 6;
inline constexpr std::uint32_t kHelpNoText = 0xFFFFFFFFu;
inline constexpr int kHelpCommonChars = 15;
// The topic shown when nothing better is known.
inline constexpr int kGeneralHelpTopic = 3;

// Bytes of the decompressed text.
enum HelpTextCode : std::uint8_t {
  kHelpEnd = 0,
  kHelpEmphasis1 = 1,
  kHelpEmphasis2 = 2,
  kHelpEmphasis3 = 3,
  kHelpCrossTarget = 4,
  kHelpCrossText = 5,
  kHelpPageBreak = 12,
  kHelpLineEnd = 13,
};

struct HelpFileHeaderPicture {
  std::uint8_t Magic[4];          //  0 "TPH2"
  std::uint8_t TopicCount[2];     //  4 number of topics
  std::uint8_t LargestTopic[2];   //  6 largest decompressed topic (the help buffer's size)
  std::uint8_t HelpIndexCount[2]; //  8 index entries, 0 no index
  std::uint8_t NameLength;        // 10 size of one topic name record
  std::uint8_t IndexWidth;        // 11 width of the help text area in columns
  std::uint8_t CommonChars[15];   // 12 the characters with a code of their own
  std::uint8_t Unused;            // 27 not read
};
static_assert(sizeof(HelpFileHeaderPicture) == kHelpHeaderSize);

struct HelpFileHeader {
  std::string Magic;
  int TopicCount = 0;
  int LargestTopic = 0;
  int HelpIndexCount = 0;
  int NameLength = 0;
  int IndexWidth = 0;
  std::array<std::uint8_t, kHelpCommonChars> CommonChars{};
};
void EncodeHelpFileHeader(const HelpFileHeader& header, std::span<std::uint8_t> out);
[[nodiscard]] HelpFileHeader DecodeHelpFileHeader(std::span<const std::uint8_t> in);

// Results of OpenHelpFile besides the DOS errors of the open and the reads.
enum HelpOpenResult : int {
  kHelpOpened = 0,
  kHelpNotFound = 2,
  kHelpHeaderShort = 100,
  kHelpNotHelpFile = 106,
  kHelpNoMemory = 203,
};

// The control state of one open help file (the handle): the header, the
// help buffer, the text area, the display attributes, the names and index
// once read, and the open file.
struct HelpFile {
  HelpFileHeader Header;
  DosFile File;
  std::uint64_t FileSize = 0;
  std::vector<std::uint8_t> Buffer;  // the decompressed topic, LargestTopic + 1 bytes
  int FirstRow = 0;                  // text area: first row, first column, rows + 1
  int FirstColumn = 0;
  int RowsPlusOne = 0;
  // Normal text, emphasis 1 to 3, cross-reference, selected cross-reference.
  std::array<std::uint8_t, 6> Attributes{0x71, 0x7F, 0x7E, 0x4F, 0x70, 0x5E};
  bool NamesRead = false;
  std::vector<std::string> Names;  // topic n is Names[n - 1]
  std::vector<int> Index;
};

// Opens the file for a text area whose first column, first row and row
// after the last are given. 0 on success; 2 not found, 100 header shorter
// than 28 bytes, 106 not a help file (wrong magic or sizes that do not fit
// the file), 203 not enough memory, or the DOS error of the open or read.
// On failure nothing stays open.
[[nodiscard]] int OpenHelpFile(std::string_view name, int left, int top, int bottom_plus_one, HelpFile& help);
void CloseHelpFile(HelpFile& help);
// The name of topic n; empty on any error.
[[nodiscard]] std::string ReadHelpTopicName(HelpFile& help, int n);
// Reads topic n into the help buffer; false when it has no text, or its
// offset and length do not lie in the file, or a read fails.
[[nodiscard]] bool ReadHelpTopic(HelpFile& help, int n);
// Decodes the compressed bytes into `destination`, never writing past its
// end; a code cut short at the end of the source ends the text. Returns the
// number of bytes written.
std::size_t DecodeHelpText(const std::array<std::uint8_t, kHelpCommonChars>& common,
                           std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);
// The compression DecodeHelpText undoes (the data compiler writes qv.hlp so).
[[nodiscard]] std::vector<std::uint8_t> EncodeHelpText(const std::array<std::uint8_t, kHelpCommonChars>& common,
                                                       std::span<const std::uint8_t> text);
// Reads `size` bytes from the file position; false unless all were read.
[[nodiscard]] bool ReadHelpBlock(HelpFile& help, std::vector<std::uint8_t>& buffer, std::uint64_t position,
                                 std::size_t size);
// The first topic whose name equals `name` regardless of letter case;
// kGeneralHelpTopic when none does.
[[nodiscard]] int FindHelpTopicByName(HelpFile& help, std::string_view name);

// --- a topic's pages --------------------------------------------------------
inline constexpr int kHelpPagesMax = 20;
inline constexpr int kHelpCrossReferencesMax = 50;
inline constexpr int kHelpEmphasisDepth = 6;

struct HelpEmphasis {
  std::array<std::uint8_t, kHelpEmphasisDepth> codes{};
  int depth = 0;
};
struct HelpPage {
  std::size_t start = 0;   // position in the text
  HelpEmphasis emphasis;   // in force at the start
};
struct HelpCrossReference {
  int page = 0;            // from 0
  int line = 0;            // of the page, from 0
  int column = 0;          // from 0
  int length = 0;          // characters of its text
  std::size_t position = 0;  // of the text's opening 5
  int target = 0;
};
struct HelpTopicPages {
  std::vector<HelpPage> pages;
  std::vector<HelpCrossReference> references;
};
// Cuts a decompressed topic into pages of `lines_per_page` lines.
[[nodiscard]] HelpTopicPages PaginateHelpTopic(std::span<const std::uint8_t> text, int lines_per_page);
// Switches emphasis `code` on, or off when it is on.
void ToggleHelpEmphasis(HelpEmphasis& emphasis, std::uint8_t code);

// Back stack: a ring of 20 (topic, page, selected cross-reference); pushing
// onto a full ring drops the oldest entry.
struct HelpPosition {
  int topic = 0;
  int page = 0;
  int selected = 0;
};
struct HelpBackStack {
  static constexpr int kDepth = 20;
  std::array<HelpPosition, kDepth> ring{};
  int top = 0;
  int count = 0;
};
void PushHelpPosition(HelpBackStack& stack, const HelpPosition& position);
[[nodiscard]] bool PopHelpPosition(HelpBackStack& stack, HelpPosition& position);

// The keys of the help loop come straight from the keyboard (no mouse, no
// hot keys): the character in the low byte, or the scan code in the high
// byte of an extended key.
std::uint16_t ReadHelpKeyboardKey();

// The help unit's state between openings of the help window.
struct HelpUnitState {
  HelpBackStack Back;
  std::uint16_t (*KeyReader)() = ReadHelpKeyboardKey;
};
inline HelpUnitState HelpUnit;
void ResetHelpUnit();

// Shows the topic from page 1 and runs the help loop; false when the topic
// cannot be read (the loop did not run).
[[nodiscard]] bool ShowHelpTopic(HelpFile& help, int topic);
// The help loop from a page and cross-reference; true when left with Esc.
bool HelpTopicLoop(HelpFile& help, int topic, int page, int selected);
// The F1 entry point: the help window for the current topic.
void ShowHelp();
// Makes F1 in menus, messages, key bars and the editors open ShowHelp.
void InitHelpUnit();
