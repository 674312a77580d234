#include "common/output/barcode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/output/labelrun.h"
#include "tests/common/listdata/printer_fixture.h"
#include "tests/support/golden.h"

namespace {

// Bars as letters, T tall and S short, from the published POSTNET table
// (0 TTSSS, 1 SSSTT, 2 SSTST, 3 SSTTS, 4 STSST, 5 STSTS, 6 STTSS, 7 TSSST,
// 8 TSSTS, 9 TSTSS) with a tall frame bar at each end.
std::string Letters(const PostnetBarSequence& bars) {
  std::string s;
  for (bool tall : bars) s += tall ? 'T' : 'S';
  return s;
}

struct ZipCase {
  const char* zip;        // as a label carries it
  const char* digits;     // the ZIP digits
  char check;
  const char* bars;       // frame, digits, check digit, frame
};
const ZipCase kZipCases[] = {
    {"12345", "12345", '5', "T" "SSSTT" "SSTST" "SSTTS" "STSST" "STSTS" "STSTS" "T"},
    {"12345-6789", "123456789", '5',
     "T" "SSSTT" "SSTST" "SSTTS" "STSST" "STSTS" "STTSS" "TSSST" "TSSTS" "TSTSS" "STSTS" "T"},
    {"12345-678901", "12345678901", '4',
     "T" "SSSTT" "SSTST" "SSTTS" "STSST" "STSTS" "STTSS" "TSSST" "TSSTS" "TSTSS" "TTSSS" "SSSTT" "STSST" "T"},
    {"00000", "00000", '0', "T" "TTSSS" "TTSSS" "TTSSS" "TTSSS" "TTSSS" "TTSSS" "T"},
};

TEST(PostnetTest, CheckDigitAndBarsFollowThePublishedTable) {
  for (const ZipCase& c : kZipCases) {
    SCOPED_TRACE(c.zip);
    EXPECT_EQ(PostnetCheckCharacter(c.digits), c.check);
    EXPECT_EQ(PostnetCheckDigit(c.zip), std::string(c.digits) + c.check);
    EXPECT_EQ(ZipCheckDigit(c.zip), c.check);
    EXPECT_EQ(Letters(PostnetBars(std::string(c.digits) + c.check)), c.bars);
  }
  // Other lengths get no check digit.
  EXPECT_EQ(ZipCheckDigit("1234"), ' ');
  EXPECT_EQ(ZipCheckDigit("123456"), ' ');
  EXPECT_EQ(ZipCheckDigit("1234A"), ' ');
}

// zint's dump of a POSTNET symbol: a top row (tall bars) and a bottom row,
// one module a bar and one a space.
std::string ZintBars(const std::string& digits) {
  const std::string command = "/usr/bin/zint -b POSTNET --dump --werror -d " + digits + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (pclose(pipe) != 0) return {};
  std::istringstream lines(text);
  std::string top, bottom;
  std::getline(lines, top);
  std::getline(lines, bottom);
  auto bits = [](const std::string& row) {
    std::vector<bool> out;
    std::istringstream hex(row);
    std::string byte;
    while (hex >> byte) {
      const int v = std::stoi(byte, nullptr, 16);
      for (int k = 7; k >= 0; --k) out.push_back(((v >> k) & 1) != 0);
    }
    return out;
  };
  const std::vector<bool> t = bits(top), b = bits(bottom);
  std::string bars;
  for (std::size_t m = 0; m < b.size(); m += 2) {
    if (!b[m]) continue;
    bars += t[m] ? 'T' : 'S';
  }
  return bars;
}

TEST(PostnetTest, BarsMatchZint) {
  if (!std::filesystem::exists("/usr/bin/zint")) GTEST_SKIP() << "zint is not installed: no peer check";
  for (const ZipCase& c : kZipCases) {
    SCOPED_TRACE(c.zip);
    EXPECT_EQ(Letters(PostnetBars(PostnetCheckDigit(c.digits))), ZintBars(c.digits));
  }
}

TEST(PostnetTest, ExtractionTakesFiveNineOrElevenDigits) {
  struct Case {
    std::string line;
    int method;
    const char* printer;
    std::vector<std::pair<int, std::string>> entries;
    std::string rest;
    const char* note;
  };
  const std::string m(1, kBarcodeMarker);
  const Case cases[] = {
      {"AB" + m + "12345-6789 Z", 2, "Epson", {{3, "1234567895"}}, "AB            Z", "hyphen dropped, check digit"},
      {m + "12345" + "    " + m + "123456789", 2, "Epson", {{1, "123455"}, {11, "1234567895"}},
       std::string(20, ' '), "two markers"},
      {m + "1234" + " X", 2, "Epson", {}, "      X", "four digits: blanked, no bars"},
      {m + "12345", 1, "Epson", {{1, "12345"}}, "      ", "firmware computes its own check digit"},
      {m + "12345", 1, "Dataproducts LM", {{1, "@123455."}}, "      ", "Dataproducts LM form"},
      {m + "12345-678901", 1, "Dataproducts LM", {{1, "@123456789014."}}, std::string(13, ' '),
       "the longest form: 14 characters"},
      {m + "12345", 1, "Okidata Pacemark", {{1, "\x06" "12345"}}, "      ", "Okidata: count + 1 first"},
      {m + "12345", 7, "Printronix IBM Emulation", {{1, "12345"}}, "      ", "Printronix: no check digit"},
      {m + "1234567890123", 2, "Epson", {}, std::string(13, ' ') + "3", "at most 12 characters are taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::string line = c.line;
    const std::vector<BarcodeEntry> entries = ExtractBarcodes(line, {c.method, c.printer});
    std::vector<std::pair<int, std::string>> got;
    for (const BarcodeEntry& e : entries) {
      got.emplace_back(e.column, e.digits);
      EXPECT_LE(e.digits.size(), kBarcodeDigitsMax);
    }
    EXPECT_EQ(got, c.entries);
    EXPECT_EQ(line, c.rest);
  }
}

// The printer records of the barcode methods, laid out from the record
// table: graphics command strings on the letters z and g, pitch letters w
// and a, bar repeats (608), space repeats (609) and bar characters (610).
struct MethodCase {
  const char* golden;
  const char* name;
  int method;
  int bar_repeats;
  int space_repeats;
  const char* bar_characters;
  int pitch;
  bool postnet_firmware;
  double bar_size;
};
const MethodCase kMethods[] = {
    {"method01-firmware", "Generic Firmware", 1, 0, 0, "", 10, false, 0.0},
    {"method01-firmware-barsize", "Generic Firmware", 1, 0, 0, "", 12, false, 1.5},
    {"method01-okidata", "Okidata Pacemark", 1, 0, 0, "", 10, false, 0.0},
    {"method01-dataproducts", "Dataproducts LM", 1, 0, 0, "", 10, false, 0.0},
    {"method01-taneum660", "Taneum/MT 660", 1, 0, 0, "", 10, false, 0.0},
    {"method01-taneum661", "Taneum/MT 661", 1, 0, 0, "", 12, false, 0.0},
    {"method01-genicom", "Genicom ANSI 3.64 Mode", 1, 0, 0, "", 12, false, 0.0},
    {"method02-bitimage", "Bit Image 8 Dot", 2, 1, 2, "", 10, false, 0.0},
    {"method03-bitimage", "Bit Image 9 Dot", 3, 1, 1, "", 10, false, 0.0},
    {"method04-bitimage", "Bit Image 24 Dot", 4, 2, 3, "", 10, false, 0.0},
    {"method05-hp-raster", "HP Raster Horizontal", 5, 3, 5, "", 10, false, 0.0},
    {"method06-hp-rotated", "HP Raster Rotated", 6, 1, 1, "", 12, false, 0.0},
    {"method07-printronix", "Printronix IBM Emulation", 7, 0, 0, "", 10, false, 0.0},
    {"method08-barpairs", "Bar Pair Printer", 8, 0, 0, "abcd", 10, false, 0.0},
    {"method08-hp256xx", "HP 256XX/C235XA", 8, 0, 0, "abcd", 16, false, 0.0},
    {"method09-pending-barpairs", "Bar Pair Printer", 9, 0, 0, "abcd", 10, false, 0.0},
    {"method10-escy", "Esc y Printer", 10, 0, 0, "", 10, false, 0.0},
    {"method10-escy-dlp", "DLP Esc y Printer", 10, 0, 0, "", 12, false, 0.0},
    {"method11-bands", "Band Printer", 11, 2, 1, "", 10, false, 0.0},
    {"method11-firmware", "Band Printer", 11, 2, 1, "", 10, true, 0.0},
};

class BarcodeTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    InitLabelRun();
    Barcode.BarcodeSink = {};
    Barcode.BarFontDesignated = false;
    Barcode.BarSizeFactor = 0.0;
    Barcode.PendingBarLine.clear();
    PrintEngine.LabelRunCancelled = false;
    RunFlags.RunCancelled = false;
  }
  void TearDown() override {
    Barcode.BarSizeFactor = 0.0;
    Barcode.PendingBarLine.clear();
    PrinterTest::TearDown();
  }
  static std::vector<std::uint8_t> Record(const MethodCase& c) {
    std::vector<std::uint8_t> r = PrinterRecordBytes(c.name, 66, 132);
    SetControlBytes(r, 'z', "\x1B", "\x1B");
    SetControlBytes(r, 'g', "<G>", "</G>");
    SetControlBytes(r, 'w', "<10>");
    SetControlBytes(r, 'a', "<12>");
    r[printer_record::kMaxLine] = 132;
    r[printer_record::kMethod] = static_cast<std::uint8_t>(c.method);
    r[printer_record::kCount1] = static_cast<std::uint8_t>(c.bar_repeats);
    r[printer_record::kCount2] = static_cast<std::uint8_t>(c.space_repeats);
    PutText(r, printer_record::kBars, c.bar_characters);
    return r;
  }
  // One line of two barcodes through the printer engine to LPT1: text, a
  // ZIP+4 with delivery point at column 5 and a five-digit ZIP at column 45.
  std::string PrintOneLine(const std::vector<std::uint8_t>& record, int pitch, bool* drawn = nullptr) {
    WriteTable({record});
    ClearSlotJobMark(0);
    OpenPrintJobSized(0, 255, 132, 0, 0, false);
    PrintEngine.PrinterCharsPerInch = pitch;
    const std::string m(1, kBarcodeMarker);
    std::string line = "AB  " + m + "12345-678901";
    line.resize(44, ' ');
    line += m + "12345";
    const bool printed = PrintBarcodeLine(line);
    if (drawn != nullptr) *drawn = printed;
    if (!printed && print_pending_ && !Barcode.PendingBarLine.empty()) {
      // Method 9: the label engine prints the pending bar line after the
      // line, as a line of its own.
      PrintLine(Barcode.PendingBarLine);
      Barcode.PendingBarLine.clear();
    }
    PrintEngine.LinePosition = 1;
    PrintEngine.ColumnPosition = 1;
    FinishPrintout();
    return ReadBinaryFile(home_->Work("CAPTURE.PRN"));
  }
  bool print_pending_ = false;
};

TEST_F(BarcodeTest, EveryMethodDrawsItsByteStream) {
  for (const MethodCase& c : kMethods) {
    SCOPED_TRACE(c.golden);
    std::filesystem::remove(home_->Work("CAPTURE.PRN"));
    ListDirectory.DirHeader.PostnetFirmware = c.postnet_firmware ? 1 : 0;
    Barcode.BarSizeFactor = c.bar_size;
    Barcode.BarFontDesignated = false;
    bool drawn = false;
    print_pending_ = true;
    const std::string bytes = PrintOneLine(Record(c), c.pitch, &drawn);
    print_pending_ = false;
    EXPECT_EQ(drawn, c.method != 9) << "method 9 leaves its bars to the caller";
    EXPECT_TRUE(Barcode.PendingBarLine.empty());
    ExpectMatchesGolden(bytes, std::string("barcode/") + c.golden + ".txt", true);
  }
}

TEST_F(BarcodeTest, BitImageSendsOneGraphicsCommandPerBarcodeAndOneLineEnd) {
  const MethodCase c = kMethods[7];  // method 2, bar repeats 1, space repeats 2
  const std::string bytes = PrintOneLine(Record(c), 10);
  // "AB" CR, then for each barcode CR, blanks to its column, ESC "L" and the
  // count: 5 x 12 + 2 bars of 3 bytes (one bar byte, two space bytes) for
  // the ZIP+4 with delivery point and check digit, 32 x 3 = 96 for 12345.
  const std::string first = "AB\r\r    \x1B<G>" + std::string("\xBA\x00", 2);
  ASSERT_GE(bytes.size(), first.size());
  EXPECT_EQ(EscapeBytes(bytes.substr(0, first.size())), EscapeBytes(first));
  const std::size_t second = bytes.find(std::string("\x1B<G>"), first.size());
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(EscapeBytes(bytes.substr(second - 45, 45)), EscapeBytes("\r" + std::string(44, ' ')));
  EXPECT_EQ(static_cast<unsigned char>(bytes[second + 4]), 96);
  EXPECT_EQ(static_cast<unsigned char>(bytes[second + 5]), 0);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2);
}

TEST_F(BarcodeTest, BarPairLineIsLeftForTheLabelEngine) {
  MethodCase c = kMethods[13];
  c.method = 9;
  bool drawn = true;
  const std::string bytes = PrintOneLine(Record(c), 10, &drawn);
  EXPECT_FALSE(drawn);
  EXPECT_EQ(bytes, "AB\r");
  // Pairs of bars as characters a (short short), b (short tall), c (tall
  // short), d (tall tall): 12345 and check digit 5 are T SSSTT SSTST SSTTS
  // STSST STSTS STSTS T.
  const auto pairs_of = [](const std::string& bars) {
    std::string pairs;
    for (std::size_t k = 0; k + 1 < bars.size(); k += 2) {
      pairs += static_cast<char>('a' + (bars[k] == 'T' ? 2 : 0) + (bars[k + 1] == 'T' ? 1 : 0));
    }
    return pairs;
  };
  const std::string pairs = pairs_of(kZipCases[0].bars);
  // The ZIP+4 with delivery point at column 5: 11 digits and the check digit.
  const std::string first = pairs_of(kZipCases[2].bars);
  ASSERT_EQ(Barcode.PendingBarLine.size(), 44u + pairs.size());
  EXPECT_EQ(Barcode.PendingBarLine.substr(44), pairs);
  EXPECT_EQ(Barcode.PendingBarLine.substr(0, 4), "    ");
  EXPECT_EQ(Barcode.PendingBarLine.substr(4, first.size()), first);
}

TEST_F(BarcodeTest, LinesWithoutBarsAreLeftToTheCaller) {
  WriteTable({Record(kMethods[7])});
  OpenPrintJobSized(0, 255, 132, 0, 0, false);
  EXPECT_FALSE(PrintBarcodeLine("NO MARKER HERE"));
  EXPECT_FALSE(PrintBarcodeLine(std::string(1, kBarcodeMarker) + "1234"));
  // No bars on an MCS inkjet printer or a device without a method.
  MethodCase mcs = kMethods[7];
  mcs.name = "MCS Inkjet";
  WriteTable({Record(mcs)});
  ClearSlotJobMark(0);
  OpenPrintJobSized(0, 255, 132, 0, 0, false);
  EXPECT_FALSE(PrintBarcodeLine(std::string(1, kBarcodeMarker) + "12345"));
  MethodCase none = kMethods[7];
  none.method = 12;
  WriteTable({Record(none)});
  ClearSlotJobMark(0);
  OpenPrintJobSized(0, 255, 132, 0, 0, false);
  EXPECT_FALSE(PrintBarcodeLine(std::string(1, kBarcodeMarker) + "12345"));
  PrintEngine.LinePosition = PrintEngine.ColumnPosition = 1;
  FinishPrintout();
  EXPECT_EQ(ReadBinaryFile(home_->Work("CAPTURE.PRN")), "");
}

TEST_F(BarcodeTest, MarkersWithoutBarsAreBlanked) {
  const std::string m(1, kBarcodeMarker);
  std::string coded = "A" + m + "1234 B";
  BlankBarcodeMarkers(coded, 2);
  EXPECT_EQ(coded, "A      B");
  std::string text = "A" + m + "12345-6789";
  BlankBarcodeMarkers(text, 12);
  EXPECT_EQ(text, "A 12345-6789");
}

TEST_F(BarcodeTest, BarSizeComesFromItsFile) {
  WriteWorkFile("barsize", {'1', '.', '2', '5', '\r', '\n'});
  Barcode.PendingBarLine = "left over";
  LoadBarSize();
  EXPECT_DOUBLE_EQ(Barcode.BarSizeFactor, 1.25);
  EXPECT_TRUE(Barcode.PendingBarLine.empty());
  std::filesystem::remove(home_->Work("barsize"));
  LoadBarSize();
  EXPECT_DOUBLE_EQ(Barcode.BarSizeFactor, 0.0);
  WriteWorkFile("barsize", {'x', 'y'});
  LoadBarSize();
  EXPECT_DOUBLE_EQ(Barcode.BarSizeFactor, 0.0);
}

}  // namespace
