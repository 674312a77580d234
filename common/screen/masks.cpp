// Input masks and the character set table.
#include "common/screen/masks.h"

#include <algorithm>

#include "common/screen/messages.h"
#include "platform/dos.h"

namespace {

// Converts the mask table between its packed file form and strings, lays typed text into a mask
// and takes it out again, and answers which characters a message or input class accepts.
// LoadInputMasks fills Masks.InputMasks, and the mask functions read it through MaskText; until a
// load has run they find empty masks and pass text on without literals. The character sets do not
// depend on that state: Range and Of build them once, on the first call of CharSetTable.
CharSet Range(int from, int to) {
  CharSet set;
  for (int c = from; c <= to; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

// The cast matters where char is signed: a code above 127 would become a huge index and make the
// bitset throw.
CharSet Of(std::string_view chars) {
  CharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

// The position in the list is the entry number, and CharSetOfClass adds 2 to a class to find it,
// so a row inserted in the middle shifts every class behind it.
std::array<CharSet, kCharSetCount> BuildCharSets() {
  const CharSet digits = Range('0', '9');
  const CharSet letters = Range('A', 'Z') | Range('a', 'z');
  const CharSet blank = Of(" ");
  const CharSet code_255 = Range(255, 255);
  return {
      CharSet{},                                         //  0 the message does not wait
      Of("\rD"),                                         //  1 Return, and "D" (F10 is D extended)
      Of("DNY"),                                         //  2 yes/no questions (class 0)
      Range(32, 255),                                    //  3 class 1: any character
      blank | digits | Of(":[") | code_255,              //  4 class 2
      blank | Of("$+,-.") | digits | code_255,           //  5 class 3: money
      blank | Of("-") | digits | code_255,               //  6 class 4: signed whole numbers
      blank | letters | code_255,                        //  7 class 5: letters
      blank,                                             //  8 class 6
      Of("NXYnxy"),                                      //  9 class 7: yes, no, x
      Range('A', 'P') | Range('a', 'p'),                 // 10 class 8: printer control letters
      Range(32, 126),                                    // 11 class 9: printable ASCII
      blank | Of("/") | digits,                          // 12 class 10: dates
      blank | digits | Of(":"),                          // 13 class 11: times
  };
}

}  // namespace

void EncodeInputMaskTable(const InputMaskTable& table, Bytes out) {
  // `out` must hold at least 330 bytes; bytes that no mask text covers stay zero.
  std::fill_n(out.begin(), kMaskTableSize, std::uint8_t{0});
  for (int i = 0; i < kMaskCount; ++i) {
    PutPString(out, offsetof(InputMaskTablePicture, Masks) + static_cast<std::size_t>(i) * kMaskRecordSize,
               kMaskLength, table[static_cast<std::size_t>(i)]);
  }
}

InputMaskTable DecodeInputMaskTable(ConstBytes in) {
  InputMaskTable table;
  for (int i = 0; i < kMaskCount; ++i) {
    const std::size_t at = offsetof(InputMaskTablePicture, Masks) + static_cast<std::size_t>(i) * kMaskRecordSize;
    // With 100 bytes read, masks 0 to 3 fit (88 bytes), mask 4 would need 110 and the loop stops.
    if (at + kMaskRecordSize > in.size()) break;  // a short file holds only its first masks
    table[static_cast<std::size_t>(i)] = GetPString(in, at, kMaskLength);
  }
  return table;
}

int LoadInputMasks(std::string_view file_name) {
  // Cleared before the open, so a failed load cannot leave masks of an earlier one in use.
  Masks.InputMasks = {};
  ScopedDosFile file;
  const int error = OpenShippedDataFile(file_name, file.Handle);
  if (error == kDosOk) {
    std::array<std::uint8_t, kMaskTableSize> bytes{};
    std::size_t got = 0;
    if (ReadDosFile(file.Handle, 0, bytes.data(), bytes.size(), got) == kDosOk) {
      Masks.InputMasks = DecodeInputMaskTable(ConstBytes(bytes.data(), got));
    }
  }
  Masks.InputMasks[kDollarMask] = "$ ";
  return error;
}

std::string_view MaskText(int mask) {
  // Number 0 means no mask, so whatever record 0 of the file holds is not used. The view returned
  // points into Masks.InputMasks and must not be kept across a load.
  if (mask <= 0 || mask >= kMaskCount) return {};
  return Masks.InputMasks[static_cast<std::size_t>(mask)];
}

int MaskLiteralCount(int mask, int length) {
  int positions = 0;
  int literals = 0;
  for (char c : MaskText(mask)) {
    // Tested before the character is looked at, so a literal right behind the last position is not
    // counted. ApplyInputMask stops at the same place, which makes its result exactly `length`
    // plus this count long.
    if (positions >= length) break;
    if (c == ' ') {
      ++positions;
    } else {
      ++literals;
    }
  }
  return literals;
}

std::string ApplyInputMask(int mask, std::string_view text, int length) {
  std::string typed(text.substr(0, static_cast<std::size_t>(std::max(length, 0))));
  // Short text is padded, so later literals still appear: "12345" with length 9 in "   -  -    "
  // gives "123-45-" and four blanks.
  typed.resize(static_cast<std::size_t>(std::max(length, 0)), ' ');
  std::string shown;
  std::size_t next = 0;
  for (char c : MaskText(mask)) {
    if (next >= typed.size()) break;
    shown += c == ' ' ? typed[next++] : c;
  }
  shown.append(typed, next);
  return shown;
}

std::string StripInputMask(int mask, std::string_view shown) {
  const std::string_view pattern = MaskText(mask);
  std::string typed;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Literals are dropped by position, not by comparing characters, so `shown` must begin at the
    // mask's first character. Padding blanks are kept.
    if (i >= pattern.size() || pattern[i] == ' ') typed += shown[i];
  }
  return typed;
}

const std::array<CharSet, kCharSetCount>& CharSetTable() {
  static const std::array<CharSet, kCharSetCount> table = BuildCharSets();
  return table;
}

bool InCharSet(int entry, unsigned char c) {
  if (entry < 0 || entry >= kCharSetCount) return false;
  return CharSetTable()[static_cast<std::size_t>(entry)].test(c);
}
