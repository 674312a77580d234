// The presort's hand-over files of a list, as the presort writes them and
// the main menu and the label program read them:
//   <list>.PRE  PresortSummary: one 512-byte record, the run's figures
//   <list>.PPF  PackPointerRecord: 3 bytes a piece, the list record numbers
//               in mailing order, pack after pack
//   <list>.SCK  SackPointerRecord: 15 bytes a portion; a sack is one or more
//               consecutive records, the first carrying the sack's counts
//   <list>.ORD  SackOrderRecord (sackorder.h): the order the sacks print in
// Integers are little-endian, Int3 is 3 bytes most significant first, reals
// are the 6-byte Pascal real, the ZIP+4 share a 4-byte IEEE float.
// docs/formats/pre-file.md, ppf-file.md and sck-file.md give the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen/records.h"

inline constexpr std::string_view kPresortSummaryFileExtension = ".PRE";
inline constexpr std::string_view kPackPointerFileExtension = ".PPF";
inline constexpr std::string_view kSackPointerFileExtension = ".SCK";
inline constexpr std::size_t kPresortSummaryRecordSize = 512;
inline constexpr std::size_t kPackPointerRecordSize = 3;
inline constexpr std::size_t kSackPointerRecordSize = 15;
// Sack levels with an operator's minimum and maximum in the summary.
inline constexpr int kSummarySackLevels = 5;
inline constexpr std::size_t kPresortDateLength = 8;

// --- <list>.PRE ----------------------------------------------------------------
#pragma pack(push, 1)
struct PresortSummaryPicture {
  std::uint8_t MailClass;                //   0 byte 1 First, 2 Second, 3 Third Class
  std::uint8_t PresortDate[9];           //   1 string[8] "MM/DD/YY"
  std::uint8_t PresortedPieces[4];       //  10 int32 USPS pieces
  std::uint8_t NonUspsPieces[4];         //  14 int32
  std::uint8_t MinPack[2];               //  18 int16 minimum pack size in force
  std::uint8_t MaxPack[2];               //  20 int16 maximum pack size in force
  std::uint8_t SackMinimum[10];          //  22 5 x int16, sack levels 1..5
  std::uint8_t SackMaximum[10];          //  32 5 x int16, sack levels 1..5
  std::uint8_t OutputOrder;              //  42 byte 1 sack level, 2 ZIP, 3 BMC, 4 reverse sack level
  std::uint8_t PieceWeight[6];           //  43 6-byte real, ounces per piece
  std::uint8_t SackType;                 //  49 byte 1 trays, 2 number 2 sacks, 3 number 3 sacks
  std::uint8_t CarrierRouteSortation;    //  50 flag
  std::uint8_t PackageBased;             //  51 flag
  std::uint8_t CrTierSacks[4];           //  52 int32
  std::uint8_t CrTierPieces[4];          //  56 int32
  std::uint8_t FiveDigitTierSacks[4];    //  60 int32
  std::uint8_t FiveDigitTierPieces[4];   //  64 int32
  std::uint8_t ThreeDigitTierSacks[4];   //  68 int32
  std::uint8_t ThreeDigitTierPieces[4];  //  72 int32
  std::uint8_t ResidualTierSacks[4];     //  76 int32
  std::uint8_t ResidualTierPieces[4];    //  80 int32
  std::uint8_t Reserved84[88];           //  84 zero
  std::uint8_t ZipPlus4Share[4];         // 172 4-byte float, ZIP+4 pieces / presorted pieces
  std::uint8_t LastCancelledLabel[4];    // 176 int32, the label program's
  std::uint8_t ZipPlus4Counted;          // 180 flag: automation was asked for
  std::uint8_t FlatSize;                 // 181 flag
  std::uint8_t TwoTier;                  // 182 flag
  std::uint8_t ZipPlus4NonBarcoded;      // 183 flag
  std::uint8_t Reserved184;              // 184 zero
  std::uint8_t DocumentedSacks[4];       // 185 int32, the label program's
  std::uint8_t MailingWeightPounds[6];   // 189 6-byte real, the label program's
  std::uint8_t MailingCategory;          // 195 byte, the label program's
  std::uint8_t TrayBased;                // 196 flag
  std::uint8_t DeductedPieces[4];        // 197 int32, written as 0
  std::uint8_t DocumentedPieces[4];      // 201 int32, the label program's
  std::uint8_t LetterOrNews;             // 205 byte
  std::uint8_t PostageFileCount;         // 206 byte, the label program's
  std::uint8_t Reserved207[305];         // 207 zero
};
#pragma pack(pop)
static_assert(sizeof(PresortSummaryPicture) == kPresortSummaryRecordSize);
static_assert(offsetof(PresortSummaryPicture, PresortDate) == 1);
static_assert(offsetof(PresortSummaryPicture, PresortedPieces) == 10);
static_assert(offsetof(PresortSummaryPicture, MinPack) == 18);
static_assert(offsetof(PresortSummaryPicture, SackMinimum) == 22);
static_assert(offsetof(PresortSummaryPicture, SackMaximum) == 32);
static_assert(offsetof(PresortSummaryPicture, OutputOrder) == 42);
static_assert(offsetof(PresortSummaryPicture, PieceWeight) == 43);
static_assert(offsetof(PresortSummaryPicture, SackType) == 49);
static_assert(offsetof(PresortSummaryPicture, CrTierSacks) == 52);
static_assert(offsetof(PresortSummaryPicture, ResidualTierPieces) == 80);
static_assert(offsetof(PresortSummaryPicture, ZipPlus4Share) == 172);
static_assert(offsetof(PresortSummaryPicture, ZipPlus4Counted) == 180);
static_assert(offsetof(PresortSummaryPicture, DocumentedSacks) == 185);
static_assert(offsetof(PresortSummaryPicture, MailingWeightPounds) == 189);
static_assert(offsetof(PresortSummaryPicture, TrayBased) == 196);
static_assert(offsetof(PresortSummaryPicture, DeductedPieces) == 197);
static_assert(offsetof(PresortSummaryPicture, DocumentedPieces) == 201);
static_assert(offsetof(PresortSummaryPicture, LetterOrNews) == 205);
static_assert(offsetof(PresortSummaryPicture, PostageFileCount) == 206);

// Sacks and pieces of one tier of the sacking.
struct PresortTierCount {
  std::int32_t Sacks = 0;
  std::int32_t Pieces = 0;
};

// The whole record. Flags are kept as the bytes they are, so a program
// that reads the record and writes it back changes only what it sets.
struct PresortSummary {
  std::uint8_t MailClass = 0;
  std::string PresortDate;  // at most 8 characters
  std::int32_t PresortedPieces = 0;
  std::int32_t NonUspsPieces = 0;
  std::int16_t MinPack = 0;
  std::int16_t MaxPack = 0;
  std::array<std::int16_t, kSummarySackLevels> SackMinimum{};
  std::array<std::int16_t, kSummarySackLevels> SackMaximum{};
  std::uint8_t OutputOrder = 0;
  double PieceWeight = 0.0;
  std::uint8_t SackType = 0;
  std::uint8_t CarrierRouteSortation = 0;
  std::uint8_t PackageBased = 0;
  PresortTierCount CrTier, FiveDigitTier, ThreeDigitTier, ResidualTier;
  float ZipPlus4Share = 0.0f;
  std::int32_t LastCancelledLabel = 0;
  std::uint8_t ZipPlus4Counted = 0;
  std::uint8_t FlatSize = 0;
  std::uint8_t TwoTier = 0;
  std::uint8_t ZipPlus4NonBarcoded = 0;
  std::int32_t DocumentedSacks = 0;
  double MailingWeightPounds = 0.0;
  std::uint8_t MailingCategory = 0;
  std::uint8_t TrayBased = 0;
  std::int32_t DeductedPieces = 0;
  std::int32_t DocumentedPieces = 0;
  std::uint8_t LetterOrNews = 0;
  std::uint8_t PostageFileCount = 0;
};

// Writes all 512 bytes: reserved bytes zero, the date cut to 8 characters.
void EncodePresortSummary(const PresortSummary& summary, Bytes out);
// Reads the 512 bytes; the date's length byte is clamped to 8.
void DecodePresortSummary(ConstBytes in, PresortSummary& summary);
// <base>.PRE from the list's base path; false (summary untouched) when the
// file is missing or shorter than one record.
[[nodiscard]] bool ReadPresortSummaryFile(std::string_view list_base_path, PresortSummary& summary);
// Writes the record to `dos_path` as a new file renamed over the old one;
// the DOS error (0 = written).
[[nodiscard]] int WritePresortSummaryFile(std::string_view dos_path, const PresortSummary& summary);

// --- <list>.PPF ------------------------------------------------------------------
#pragma pack(push, 1)
struct PackPointerRecordPicture {
  std::uint8_t ListRecord[3];  // 0 Int3, most significant byte first
};
#pragma pack(pop)
static_assert(sizeof(PackPointerRecordPicture) == kPackPointerRecordSize);

void EncodePackPointer(std::uint32_t list_record, Bytes out);
[[nodiscard]] std::uint32_t DecodePackPointer(ConstBytes in);

// --- <list>.SCK ------------------------------------------------------------------
// Pack levels (high nibble of the level byte).
enum PackLevelCode : std::uint8_t {
  kPackNonUsps = 0,
  kPackCarrierRoute = 1,
  kPackFiveDigit = 2,
  kPackThreeDigit = 3,
  kPackLevelFour = 4,  // state, ADC or SCF
  kPackResidual = 6,   // residual pieces without a pack
};

// Sack level codes (low nibble of the level byte).
enum SackLevel : std::uint8_t {
  kSackResidualPieces = 0,           // package- and tray-based residual pieces
  kSackCarrierRoute = 1,
  kSackMixedRoute = 2,               // of one portion: written as carrier route
  kSackFiveDigit = 3,
  kSackThreeDigit = 4,
  kSackState = 5,                    // automation: also 3-digit sacks of a prefix that is not unique
  kSackScf = 6,
  kSackMixedAdc = 7,                 // First Class: the residual
  kSackMixedStates = 8,              // the residual
  kSackNonUsps = 9,
  kSackThreeDigitCarrierRoute = 10,
  kSackAdc = 11,                     // also unique 3-digit sacks of Second Class
  kSackFlatsAdcGroup = 12,           // also 5-digit mixed sacks of a unique prefix
  kSackFiveDigitMixed = 13,          // 3-tier package-based; First Class residual trays
  kSackFiveDigitMixedByScf = 14,
  kSackFiveDigitMixedByAdc = 15,
};

#pragma pack(push, 1)
struct SackPointerRecordPicture {
  std::uint8_t LevelByte;              //  0 high nibble pack level, low nibble sack level code
  std::uint8_t SackRecordCount;        //  1 records of the sack, first record only (else 0)
  std::uint8_t SackPieces[2];          //  2 int16 pieces of the sack, first record only
  std::uint8_t PortionPieces[2];       //  4 uint16 pieces of this portion
  std::uint8_t PortionZipPlus4Pieces[2];  //  6 int16 ZIP+4 pieces of this portion
  std::uint8_t FirstPiece[3];          //  8 Int3 0-based index in <list>.PPF
  std::uint8_t ZipKey[4];              // 11 int32 the pack's ZIP key
};
#pragma pack(pop)
static_assert(sizeof(SackPointerRecordPicture) == kSackPointerRecordSize);
static_assert(offsetof(SackPointerRecordPicture, SackPieces) == 2);
static_assert(offsetof(SackPointerRecordPicture, PortionPieces) == 4);
static_assert(offsetof(SackPointerRecordPicture, PortionZipPlus4Pieces) == 6);
static_assert(offsetof(SackPointerRecordPicture, FirstPiece) == 8);
static_assert(offsetof(SackPointerRecordPicture, ZipKey) == 11);

struct SackPointerRecord {
  std::uint8_t PackLevel = 0;      // 0..15
  std::uint8_t SackLevelCode = 0;  // 0..15
  std::uint8_t SackRecordCount = 0;
  std::int16_t SackPieces = 0;
  std::uint16_t PortionPieces = 0;
  std::int16_t PortionZipPlus4Pieces = 0;
  std::uint32_t FirstPiece = 0;
  std::int32_t ZipKey = 0;
};

// Pack level and level code above 15 are cut to their nibbles.
void EncodeSackPointer(const SackPointerRecord& record, Bytes out);
[[nodiscard]] SackPointerRecord DecodeSackPointer(ConstBytes in);
