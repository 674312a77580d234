// OV-BULKA's packs, sack tiers and parameter checks, in process through the
// program's core (presort_core): the parameter screen's checks on the
// built-in sets, three-digit packs made from a small sorted work file, and
// the tiers of the summary from the sack counters.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "presort/parameters.h"
#include "presort/presort.h"
#include "tests/support/temp_home.h"

namespace {

using namespace presort;

// The parameter screen's items as the class's built-in set fills them.
ParameterScreenValues ScreenOfSet(const ParameterSet& set) {
  ParameterScreenValues screen;
  const auto put = [&](int item, int field) { screen.Text[static_cast<std::size_t>(item)] = set[field]; };
  put(2, kSetWeight);
  put(4, kSetLetter);
  put(6, kSetThickness);
  put(8, kSetLowHi);
  put(10, kSetSackType);
  put(12, kSetDocr);
  put(14, kSetMakeSmall);
  put(16, kSetMinPack);
  put(18, kSetMaxPack);
  for (int level = 1; level <= 5; ++level) {
    put(3 * level + 18, kSetMinCr + 2 * (level - 1));
    put(3 * level + 19, kSetMaxCr + 2 * (level - 1));
  }
  put(36, kSetOrder);
  put(38, kSetOrigin);
  return screen;
}

class PresortCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPresortState();
    Bulka.Presort = FoldPresortTypeCode(7);  // Third Class, no automation
  }
};

TEST_F(PresortCoreTest, TheThirdClassBuiltInSetPassesAndSetsTheLimits) {
  PresortParameters params;
  const ParameterCheck check = ValidatePresortParameters(ScreenOfSet(BuiltInParameterSet(7)), params);
  ASSERT_EQ(check.Message, 0) << check.Text;
  EXPECT_TRUE(params.Validated);
  EXPECT_EQ(params.MinPack, 10);
  EXPECT_EQ(params.MaxPack, 250);
  EXPECT_EQ(params.SackType, 2);
  EXPECT_EQ(params.SackMinimum[3], 125);
  EXPECT_EQ(params.SackMaximum[5], 400);
  // The derived level: 5-digit mixed by ADC, at least 10, up to the 5-digit maximum.
  EXPECT_EQ(params.SackMinimum[6], 10);
  EXPECT_EQ(params.SackMaximum[6], params.SackMaximum[3]);
}

TEST_F(PresortCoreTest, RefusedEntriesNameTheirItemAndLeaveTheParametersAlone) {
  struct Case {
    int item;
    std::string value;
    int message;
    std::string text;
  };
  const Case cases[] = {
      {2, "0", 67, "Piece Weight Must Be Greater Than 0"},
      {2, "16.5", 179, "16.0 Oz for 3rd Class Sorts"},
      {6, "0", 67, "Piece Thickness Must Be Greater Than 0"},
      {16, "0", 67, "Minimum Pack Size Must Be Between 1-127"},
      {18, "10", 67, "Max Pack Size Must Be Greater Than 10"},
      {18, "30001", 67, "Max Pack Size Must Be Less Than 30001"},
      {31, "130", 67, "Max Must Be Greater Than 135"},  // 3-digit: minimum 125 + a pack of 10
      {36, "5", 67, "Valid entries are 1,2,3 or 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParameterScreenValues screen = ScreenOfSet(BuiltInParameterSet(7));
    screen.Text[static_cast<std::size_t>(c.item)] = c.value;
    PresortParameters params;
    params.MinPack = 77;
    const ParameterCheck check = ValidatePresortParameters(screen, params);
    EXPECT_EQ(check.Message, c.message);
    EXPECT_NE(check.Text.find(c.text), std::string::npos) << check.Text;
    EXPECT_EQ(check.Item, c.item);
    EXPECT_EQ(params.MinPack, 77);
    EXPECT_FALSE(params.Validated);
  }
}

TEST_F(PresortCoreTest, AFiveDigitMinimumOfNoneSkipsTheFiveDigitLevel) {
  ParameterScreenValues screen = ScreenOfSet(BuiltInParameterSet(7));
  screen.Text[27] = "0";
  PresortParameters params;
  ASSERT_EQ(ValidatePresortParameters(screen, params).Message, 0);
  EXPECT_TRUE(params.SkipFiveDigit);
}

// Three-digit packs from a sorted work file: a prefix with at least the
// pack minimum of free pieces becomes one pack (its key the prefix times
// 100, its pieces listed in .PPF); a smaller prefix stays for later levels.
TEST_F(PresortCoreTest, ThreeDigitPacksTakeEachPrefixWithEnoughPieces) {
  TempHome home;
  Bulka.Run = PresortRunState{};
  Bulka.PackCount = PackCounters{};
  ClearPackIndexTable();
  Bulka.PackLimit.Minimum = 10;
  Bulka.PackLimit.Maximum = 250;
  Bulka.Params.MinPack = 10;
  Bulka.Params.MaxPack = 250;
  CreateWorkFile(Bulka.Work.Work, "TEST.$$$", kSortWorkRecordSize);
  CreateWorkFile(Bulka.Work.Packs, "TEST.PCK", kPackRecordSize);
  CreateWorkFile(Bulka.Work.PackPointers, "TEST.PPF", 3);
  CreateWorkFile(Bulka.Work.Left, "TEST.LFT", kResidualRecordSize);
  CreateWorkFile(Bulka.Work.LeftZip4, "TEST.LZ4", kResidualRecordSize);
  std::vector<std::int32_t> zips;
  for (int i = 0; i < 12; ++i) zips.push_back(10001 + i % 4);  // prefix 100: 12 pieces
  for (int i = 0; i < 3; ++i) zips.push_back(20001);           // prefix 200: 3 pieces
  std::uint32_t list_record = 1;
  for (const std::int32_t zip : zips) {
    SortWorkRecord piece;
    piece.ListRecord = list_record++;
    piece.Partition = 1;
    piece.Zip5 = zip;
    piece.RouteCode = -1;
    std::array<std::uint8_t, kSortWorkRecordSize> bytes{};
    EncodeSortWorkRecord(piece, bytes);
    AppendWorkRecord(Bulka.Work.Work, bytes);
  }

  MakePacksAtLevel(3);

  ASSERT_EQ(Bulka.Work.Packs.Count, 1u);
  std::array<std::uint8_t, kPackRecordSize> bytes{};
  ReadWorkRecord(Bulka.Work.Packs, 0, bytes);
  const PackRecord pack = DecodePackRecord(bytes);
  EXPECT_EQ(pack.Level, 3);
  EXPECT_EQ(pack.ZipKey, 10000);
  EXPECT_EQ(pack.Pieces, 12);
  EXPECT_EQ(pack.FirstPiece, 0u);
  EXPECT_EQ(pack.SubPackCount, 1);
  EXPECT_EQ(Bulka.Work.PackPointers.Count, 12u);
  EXPECT_EQ(Bulka.PackIndex[1][3].First, 0);
  // The prefix 200 pieces are still free for the next level.
  for (std::uint32_t n = 12; n < 15; ++n) {
    std::array<std::uint8_t, kSortWorkRecordSize> piece{};
    ReadWorkRecord(Bulka.Work.Work, n, piece);
    EXPECT_EQ(DecodeSortWorkRecord(piece).Taken, Bulka.Run.PassParity) << n;
  }
  for (WorkFile* file :
       {&Bulka.Work.Work, &Bulka.Work.Packs, &Bulka.Work.PackPointers, &Bulka.Work.Left, &Bulka.Work.LeftZip4})
    EraseWorkFile(*file);
}

// The summary's tiers: carrier route, 5-digit and 3-digit sacks gather their
// steps; for Third Class without automation the ADC level's sacks count as
// residual, and the non-USPS pieces are residual too.
TEST_F(PresortCoreTest, TiersGatherTheSackStepsOfTheirLevel) {
  Bulka.SackCount = SackCounters{};
  Bulka.SackCount.CarrierRoute = {2, 40};
  Bulka.SackCount.MixedRoute = {1, 15};
  Bulka.SackCount.FiveDigit = {3, 300};
  Bulka.SackCount.MixedFiveDigit = {1, 20};
  Bulka.SackCount.ThreeDigit = {2, 260};
  Bulka.SackCount.Scf = {1, 130};
  Bulka.SackCount.LevelFour = {1, 50};
  Bulka.SackCount.Residual = {1, 12};
  Bulka.SackCount.NonUsps = {1, 3};
  const PresortTiers tiers = ComputeTiers();
  EXPECT_EQ(tiers.CarrierRoute.Sacks, 3);
  EXPECT_EQ(tiers.CarrierRoute.Pieces, 55);
  EXPECT_EQ(tiers.FiveDigit.Pieces, 320);
  EXPECT_EQ(tiers.ThreeDigit.Sacks, 3);
  EXPECT_EQ(tiers.ThreeDigit.Pieces, 390);
  EXPECT_EQ(tiers.Residual.Sacks, 3);
  EXPECT_EQ(tiers.Residual.Pieces, 65);
}

}  // namespace
