// The postage of a presorted mailing: the documentation set-up (rate
// record of the mailing category, piece weight, report options, output
// device), the postage lines priced from the rate table ov-rate.tbl and the
// postage statement variables file <list>.Pnn for the outside statement
// program.
//
// Money is exact: rates are held in millionths of a dollar, the per-piece
// charge of a pound-rated piece as an exact fraction, and every line's
// charge is rounded once, half up, to the tenth of a cent it prints with.
// The total is the sum of those line charges, so the printed total is the
// sum of the printed lines to the cent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/records.h"

namespace labrp {

inline constexpr std::string_view kRateTableFile = "ov-rate.tbl";
inline constexpr std::size_t kRateRecordSize = 180;
inline constexpr int kRateRows = 10;
inline constexpr std::size_t kRateRowSize = 18;
inline constexpr int kDocumentationScreen = 18;
inline constexpr int kDocumentationKeyBar = 40;
// The statement files of one list: .P00 to .P99.
inline constexpr int kMostPostageFiles = 100;

// Mailing categories (records of ov-rate.tbl).
enum MailingCategoryCode : int {
  kFirstClassLetter = 0,
  kFirstClassPostcard = 1,
  kThirdClassLetter = 2,
  kThirdClassFlat = 3,
  kNonProfitLetter = 4,
  kNonProfitFlat = 5,
  kFirstClassFlatSize = 9,
  kThirdClassAutomationFlat = 10,
  kNonProfitAutomationFlat = 11,
};

// A rate in millionths of a dollar (a sample table's 0.298 is 298000).
using Micros = std::int64_t;
// An amount in tenths of a cent (mills): what a postage line charges.
using Mills = std::int64_t;

struct RateRow {
  Micros RateA = 0;  // First Class: first-ounce rate; Third Class: rate per pound
  Micros RateB = 0;  // First Class: each further ounce; Third Class: per-piece charge
  Micros RateC = 0;  // First Class: first ounce above 2 oz; Third Class: minimum per piece
};
// One 180-byte record: rows 1 to 10 at [0..9].
using RateRecord = std::array<RateRow, kRateRows>;

// The record from its bytes: three 6-byte reals a row, each taken to the
// nearest millionth of a dollar.
[[nodiscard]] RateRecord DecodeRateRecord(ConstBytes bytes);
void EncodeRateRecord(const RateRecord& record, Bytes bytes);

// A piece weight in ten-thousandths of an ounce from its text ("3.5",
// "1.0000"); 0 or less, or text that is no number, gives 1.0 ounce.
[[nodiscard]] std::int64_t WeightFromText(std::string_view text);
// The weight as the report shows it, 4 decimals ("1.0000").
[[nodiscard]] std::string WeightText(std::int64_t weight);
// Extra ounces: Trunc(W + 0.9999) - 1.
[[nodiscard]] int ExtraOunces(std::int64_t weight);
// Third Class only: W above 3.3067 oz for category 3 or a flat-size presort,
// above 3.3363 oz for a non-profit non-letter category.
[[nodiscard]] bool AboveBreak(int category, bool flat_size, std::int64_t weight);
// "A ", "B ", "D1", "D ", "C2", "D3", "C1", "D2".
[[nodiscard]] std::string RateCategoryLetterFor(int category, bool package_or_tray, bool above_break);
// The drop-off site minimum min(200, 800 / W) of the SCF summary; a weight
// of 0 or less counts as 1 ounce.
[[nodiscard]] long DropOffMinimum(double weight);
// The lowest rate to 3 decimals, half up: 0.1235 -> 0.124.
[[nodiscard]] Mills RoundLowestRate(std::int64_t numerator, std::int64_t denominator);

// An exact per-piece rate: numerator / kRateDenominator dollars.
inline constexpr std::int64_t kRateDenominator = 160'000'000'000;  // 16 oz x 10^4 x 10^6
struct PieceRate {
  __int128 value = 0;  // in 1 / kRateDenominator dollars
};
[[nodiscard]] PieceRate RateOfMicros(Micros micros);
// Third Class per-piece charge by weight: RateB + (W / 16) x RateA.
[[nodiscard]] PieceRate PoundRate(Micros rate_a, Micros rate_b, std::int64_t weight);
// N pieces at the rate, rounded half up to mills.
[[nodiscard]] Mills ChargeOf(long pieces, PieceRate rate);
// Fixed-point text of an exact fraction: `width` wide (wider when the value
// needs it), `decimals` places, rounded half away from zero.
[[nodiscard]] std::string FixedText(__int128 numerator, __int128 denominator, int width, int decimals);
[[nodiscard]] std::string MillsText(Mills mills, int width, int decimals);
// The same with thousands commas ("1,234.56").
[[nodiscard]] std::string GroupedMillsText(Mills mills, int width, int decimals);

// The tier counts the documentation gathers (tier 1 carrier route, 2 five
// digit, 3 three digit or 3/5, 4 residual). In tier 1 `entry_zip4` holds the
// DDU pieces and `entry_other` the other entry pieces.
struct TierCount {
  long barcoded = 0;
  long non_barcoded = 0;
  long non_zip4 = 0;
  long total = 0;
  long entry_zip4 = 0;
  long entry_other = 0;
};
using TierCounts = std::array<TierCount, 5>;

// The documentation set-up's answers and the loaded rate record.
struct PostageState {
  RateRecord Rates{};
  RateRow SinglePiece{};  // record 0, row 7
  bool RecordLoaded = false;
  int Category = 0;
  std::string WeightText = "1.0000";
  bool CostOnly = false;
  bool SackBreaks = true;
  bool PostageForm = false;
  bool ZipPlus4Rule = false;
  bool CountBarcoded = false;
  int Slot = 5;
  bool SlotChosen = false;        // F8 chose the device
  bool DocumentOnLabelDevice = false;
  bool QuestionsAnswered = false;  // later sites take the same answers
  bool StatementWanted = false;    // not Second Class
  bool AboveBreak = false;
  std::string CategoryLetter = "B ";
  // Per report.
  bool NonProfitNonLetter = false;
  PieceRate Lowest{};
  bool LowestSet = false;
  Mills Total = 0;
  bool StatementOpen = false;
  bool StatementHeld = false;
  std::string StatementText;
  std::string StatementName;
  bool DduLine = false;
};
inline PostageState Postage;
void ResetPostage();

// The documentation set-up: the rate record, the category, the weight and
// the options; false when it was left with F10 (no report).
[[nodiscard]] bool LoadRateTable(bool ask_again);
// The above-break flag and the rate category letter from the weight text.
void RateCategoryLetter();

// What the documentation hands the postage computation.
struct PostageInput {
  TierCounts tiers{};
  bool carrier_route = false;
  bool walk_sequence = false;
  long sacks = 0;                  // the highest sack listed
  std::string container = " Sack";  // " Tray" or " Sack"
};
// The postage section of the report and the statement file <list>.Pnn.
void ComputePostage(const PostageInput& input);
// The statement file being written is closed and erased (a cancelled report).
void DiscardPostageStatement();
// The 23 head lines of a statement file.
[[nodiscard]] std::string PostageStatementHead(std::string_view date, int category, std::string_view weight,
                                               long sacks, std::string_view container, std::string_view letter);
// ".P00" to ".P99".
[[nodiscard]] std::string PostageFileExtension(int number);

// " ", "-SCF ", "-BMC " or, for a DDU line, "-DDU ": the last that applies.
[[nodiscard]] std::string EntryDiscountSuffix(bool ddu);

// One priced line: the text after the caption; adds the charge to the
// total, tracks the lowest rate, writes the statement lines.
[[nodiscard]] std::string PriceLine(bool entry, int row, long pieces, std::int64_t weight, bool third_class);

}  // namespace labrp
