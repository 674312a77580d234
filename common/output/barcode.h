// POSTNET barcodes: the USPS bar code of tall and short bars for a 5, 9 or
// 11 digit ZIP plus a check digit, framed by a tall bar at each end; each
// digit is five bars of which two are tall.
//
// The label engine leaves the marker character 9Dh followed by the ZIP
// digits wherever a barcode belongs in a print line. PrintBarcodeLine finds
// the markers, prints the rest of the line's text and draws the bars by the
// BarcodeMethod of the loaded device record (printertable.h):
//    1       printer firmware through the "{G" control (Taneum, Genicom and
//            any printer whose "g" strings start and end a barcode)
//    2, 3, 4 dot-matrix bit images (1, 2 or 3 bytes a column)
//    5, 6    HP PCL raster graphics, horizontal or rotated
//    7       bit image without patterns; Printronix IBM Emulation firmware
//    8, 9    bar-pair characters (BarCharacters, e.g. from BARCHARS.TXT),
//            printed at once (8) or left as the pending bar line (9)
//    10      firmware command ESC "y"
//    11      six-dot column graphics of band printers (or method 1 with
//            POSTNET firmware)
//    12      no barcode
// Output goes through BarcodeSink, which defaults to the printer output
// engine (printengine.h); the label engine points it at its disk file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kBarcodeMarker = '\x9D';
inline constexpr std::string_view kBarSizeFile = "barsize";

// Bars of the digits 0-9, first bar first: true = tall.
using PostnetDigitBars = std::array<bool, 5>;
extern const std::array<PostnetDigitBars, 10> kPostnetDigitBars;

// The one POSTNET check digit of the suite: (10 - sum of the digits mod 10)
// mod 10, as a character. Characters other than digits are not counted.
[[nodiscard]] char PostnetCheckCharacter(std::string_view digits);
// The digits of a text (a hyphen removed) with the check digit appended.
[[nodiscard]] std::string PostnetCheckDigit(std::string_view text);
// The longest form a printer is sent: "Dataproducts LM" gets character 40h,
// 11 digits, the check digit and "." (14 characters).
inline constexpr std::size_t kBarcodeDigitsMax = 14;

// The bars of a code, first bar first: true = tall. Room for a frame bar,
// five bars for each of kBarcodeDigitsMax digits and a frame bar.
inline constexpr std::size_t kMaxPostnetBars = 5 * kBarcodeDigitsMax + 2;
struct PostnetBarSequence {
  std::array<bool, kMaxPostnetBars> tall{};
  std::size_t count = 0;
  [[nodiscard]] const bool* begin() const { return tall.data(); }
  [[nodiscard]] const bool* end() const { return tall.data() + count; }
  [[nodiscard]] std::size_t size() const { return count; }
  [[nodiscard]] bool operator[](std::size_t k) const { return tall[k]; }
};
// The bars of a digit text (the check digit included): a tall frame bar,
// five bars for each digit, a tall frame bar. Characters that are not
// digits draw nothing; digits past kBarcodeDigitsMax are not drawn.
[[nodiscard]] PostnetBarSequence PostnetBars(std::string_view digits);

// --- the barcode table of a line --------------------------------------------------
struct BarcodeEntry {
  int column = 1;       // column of the marker, from 1
  std::string digits;   // as the printer is sent them (check digit and wrapping)
};
// Where the barcode forms differ by printer.
struct BarcodeDevice {
  int method = 12;
  std::string_view name;  // CurrentDeviceName
};
// Takes the markers out of the line: for each marker the digits and hyphens
// after it (at most 12 characters, hyphens not kept) are blanked with it,
// and 5, 9 or 11 digits make an entry in the printer's form. Every marker
// of the line is taken (a row holds at most 5 labels, each of which may
// carry more than one barcode item).
[[nodiscard]] std::vector<BarcodeEntry> ExtractBarcodes(std::string& line, const BarcodeDevice& device);

// A line whose markers drew no bars, before it is printed as text: on a
// device that draws bars (methods 1 to 11) every marker and the digits
// after it become blanks (a ZIP that cannot be coded prints nothing); on
// any other device the marker alone becomes a blank and the ZIP prints as
// text.
void BlankBarcodeMarkers(std::string& line, int method);

// --- output -----------------------------------------------------------------------------
// Where the drawing goes. A null member uses the printer output engine
// (PrintText, PrintLine, PadToColumn, PassThrough).
struct BarcodeOutput {
  void (*Text)(std::string_view text) = nullptr;  // no line end
  void (*Line)(std::string_view text) = nullptr;  // with CR LF
  void (*PadTo)(int column) = nullptr;
  void (*SetRaw)(bool on) = nullptr;
  // The line's own text before its bars: a printer gets the text and CR so
  // the bars are drawn over or beside it; a file cannot overstrike and
  // gets the text as a line of its own.
  void (*TextBeforeBars)(std::string_view text) = nullptr;
};

// --- state -------------------------------------------------------------------------------
// The unit's state between calls.
struct BarcodeState {
  BarcodeOutput BarcodeSink;

  // The bar-pair line that method 9 leaves for the label engine to print
  // after the label line (up to 255 characters).
  std::string PendingBarLine;
  // The bar size factor of barsize (0 when the file is missing).
  double BarSizeFactor = 0.0;
  // The bar font of the "HP 256XX/C235XA" is designated once per program run.
  bool BarFontDesignated = false;
  // Set while bars are being drawn.
  bool DrawingBarcodes = false;
};
inline BarcodeState Barcode;

// Start-up: reads the factor from the text file barsize in the current
// directory and clears the pending bar line.
void LoadBarSize();
// For every label line: true when it printed the line itself (with bars).
// False when the line holds no marker, the printer is "MCS Inkjet", the
// method draws no bars, no marker held 5, 9 or 11 digits, or for method 9
// (the caller then prints the pending bar line). A printer cancel during
// the drawing cancels the label run (LabelRunCancelled, RunCancelled).
[[nodiscard]] bool PrintBarcodeLine(std::string_view line);
