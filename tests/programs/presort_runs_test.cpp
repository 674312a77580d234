// Presorts of a generated list of 10,000 names for each class with and
// without automation, run twice from a batch script: the hand-over files
// are the same bytes both times, and they hold together when read from
// outside (every name once in .PPF, sacks that respect the limits in force,
// an order file that lists every sack, a summary whose tiers add up).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/programs/presort_fixture.h"

namespace {

using namespace presort_test;

constexpr int kNames = 10000;
constexpr int kLevelMinimum = 100;
constexpr int kLevelMaximum = 600;

std::int32_t I32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return static_cast<std::int32_t>(v);
}
int I16(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8));
}
std::uint32_t Int3(const std::string& b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at))) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 1))) << 8) |
         static_cast<unsigned char>(b.at(at + 2));
}

// One record of .SCK, read by its published layout.
struct Portion {
  int PackLevel, LevelCode, RecordCount, SackPieces, Pieces, ZipPlus4;
  std::uint32_t FirstPiece;
  std::int32_t ZipKey;
};
struct Sack {
  std::size_t FirstRecord = 0;
  std::vector<Portion> Portions;
  int Pieces() const {
    int n = 0;
    for (const Portion& p : Portions) n += p.Pieces;
    return n;
  }
};

std::vector<Portion> ReadPortions(const std::string& sck) {
  std::vector<Portion> portions;
  for (std::size_t at = 0; at + 15 <= sck.size(); at += 15) {
    const auto level = static_cast<unsigned char>(sck[at]);
    portions.push_back({level >> 4, level & 15, static_cast<unsigned char>(sck[at + 1]), I16(sck, at + 2),
                        static_cast<int>(static_cast<std::uint16_t>(I16(sck, at + 4))), I16(sck, at + 6), Int3(sck, at + 8),
                        I32(sck, at + 11)});
  }
  return portions;
}

struct PresortFiles {
  std::string Pre, Ppf, Sck, Ord;
  bool operator==(const PresortFiles&) const = default;
};

struct Case {
  int FunctionCode;
  const char* Note;
};

class PresortRunsTest : public ::testing::TestWithParam<Case> {
 protected:
  PresortFiles RunOnce() {
    home_.WriteList(GeneratedList(kNames), {.FunctionCode = GetParam().FunctionCode});
    const std::string low = std::to_string(kLevelMinimum), high = std::to_string(kLevelMaximum);
    home_.WriteScript({"SET DOCR=Y MINPACK=10 MAXPACK=100 ORDER=1 WEIGHT=1.0 THICKNESS=0.03",
                       "SET MINCR=" + low + " MINCR3=" + low + " MIN5=" + low + " MIN3=" + low + " MINS=" + low,
                       "SET MAXCR=" + high + " MAXCR3=" + high + " MAX5=" + high + " MAX3=" + high + " MAXS=" + high});
    const ChildResult r = home_.Launch();
    EXPECT_EQ(r.status, 0) << r.err << home_.ScreenText();
    return {ReadHostBytes(home_.ListFile(".PRE")), ReadHostBytes(home_.ListFile(".PPF")),
            ReadHostBytes(home_.ListFile(".SCK")), ReadHostBytes(home_.ListFile(".ORD"))};
  }

  PresortHome home_;
};

TEST_P(PresortRunsTest, TheSameListGivesTheSameFilesAndTheyHoldTogether) {
  PresortFiles first = RunOnce();
  PresortFiles second = RunOnce();
  ASSERT_EQ(first.Pre.size(), 512u);
  ASSERT_EQ(second.Pre.size(), 512u);
  // The date (bytes 1 to 9) is the day's.
  first.Pre.replace(1, 9, 9, '\0');
  second.Pre.replace(1, 9, 9, '\0');
  EXPECT_TRUE(first == second) << "two runs differ";
  const PresortFiles& f = first;

  // Every name of the list exactly once in .PPF.
  ASSERT_EQ(f.Ppf.size(), static_cast<std::size_t>(kNames) * 3);
  std::vector<int> seen(kNames + 1, 0);
  for (std::size_t at = 0; at < f.Ppf.size(); at += 3) {
    const std::uint32_t record = Int3(f.Ppf, at);
    ASSERT_GE(record, 1u);
    ASSERT_LE(record, static_cast<std::uint32_t>(kNames));
    ++seen[record];
  }
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), kNames);

  // The limits in force, as the summary gives them.
  const int class_code = f.Pre[0];
  const int min_pack = I16(f.Pre, 18);
  const int max_pack = I16(f.Pre, 20);
  int level_maximum = 0;
  for (int level = 0; level < 5; ++level) level_maximum = std::max(level_maximum, I16(f.Pre, 32 + 2 * level));
  const bool first_class_letters = class_code == 1 && f.Pre[196] == 0 && f.Pre[51] == 0;
  const int must_stay = class_code == 1 ? std::max(min_pack, 50) : min_pack;
  EXPECT_EQ(min_pack, 10);
  EXPECT_EQ(level_maximum, kLevelMaximum) << "the script's limits are in force";

  // The sacks: a first record with the count, the rest with 0.
  const std::vector<Portion> portions = ReadPortions(f.Sck);
  ASSERT_FALSE(portions.empty());
  std::vector<Sack> sacks;
  for (std::size_t i = 0; i < portions.size();) {
    ASSERT_GT(portions[i].RecordCount, 0) << "record " << i << " starts no sack";
    Sack sack{i, {}};
    for (int k = 0; k < portions[i].RecordCount; ++k) {
      ASSERT_LT(i + static_cast<std::size_t>(k), portions.size());
      if (k > 0) {
        EXPECT_EQ(portions[i + static_cast<std::size_t>(k)].RecordCount, 0);
      }
      sack.Portions.push_back(portions[i + static_cast<std::size_t>(k)]);
    }
    i += sack.Portions.size();
    sacks.push_back(sack);
  }
  // The portions cover .PPF once, each piece in one portion.
  std::vector<int> covered(kNames, 0);
  for (const Portion& p : portions) {
    ASSERT_LE(p.FirstPiece + static_cast<std::uint32_t>(p.Pieces), static_cast<std::uint32_t>(kNames));
    for (int k = 0; k < p.Pieces; ++k) ++covered[p.FirstPiece + static_cast<std::uint32_t>(k)];
  }
  EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), kNames);

  std::map<std::pair<int, std::int32_t>, int> pack_pieces;
  const Sack* previous = nullptr;
  for (const Sack& sack : sacks) {
    SCOPED_TRACE("sack at record " + std::to_string(sack.FirstRecord));
    const Portion& head = sack.Portions.front();
    const int pieces = sack.Pieces();
    if (head.LevelCode == 9) {
      // Non-USPS: one record; the count is pieces div sacks + sacks + 1.
      EXPECT_EQ(sack.Portions.size(), 1u);
      EXPECT_LE(head.Pieces, head.SackPieces);
    } else {
      EXPECT_EQ(head.SackPieces, pieces);
      // A sack never holds more than its maximum plus a package that may
      // not be split below the pack minimum.
      EXPECT_LT(pieces, level_maximum + must_stay + 1) << pieces;
    }
    for (const Portion& p : sack.Portions) {
      EXPECT_GT(p.Pieces, 0);
      EXPECT_LE(p.ZipPlus4, p.Pieces);
      if (p.PackLevel >= 1 && p.PackLevel <= 4) {
        EXPECT_LT(p.Pieces, max_pack + must_stay) << "a portion larger than a package may be";
        pack_pieces[{p.PackLevel, p.ZipKey}] += p.Pieces;
      }
    }
    // Carrier route, mixed route, 5-digit and 3-digit sacks reach the
    // level minimum, unless they are the overflow of a group that filled a
    // sack before them.
    if (head.LevelCode >= 1 && head.LevelCode <= 4 && pieces < kLevelMinimum) {
      const bool overflow = previous != nullptr && previous->Portions.front().LevelCode == head.LevelCode &&
                            previous->Portions.front().ZipKey / 100 == head.ZipKey / 100;
      EXPECT_TRUE(overflow) << "a sack of " << pieces << " pieces, level code " << head.LevelCode;
    }
    if ((head.LevelCode == 10 || head.LevelCode == 15 || (head.LevelCode == 7 && !first_class_letters)) &&
        head.PackLevel != 6) {
      EXPECT_GE(pieces, min_pack) << "level code " << head.LevelCode;
    }
    previous = &sack;
  }
  // Packs hold at least the pack minimum.
  for (const auto& [key, pieces] : pack_pieces) {
    EXPECT_GE(pieces, min_pack) << "pack level " << key.first << " ZIP key " << key.second;
  }

  // The order file lists every sack once.
  std::multiset<std::int32_t> ordered;
  for (std::size_t at = 0; at + 4 <= f.Ord.size(); at += 4) ordered.insert(I32(f.Ord, at));
  std::multiset<std::int32_t> heads;
  for (const Sack& sack : sacks) heads.insert(static_cast<std::int32_t>(sack.FirstRecord));
  EXPECT_EQ(ordered, heads);

  // The summary: the pieces and the tiers add up to the sack file.
  EXPECT_EQ(I32(f.Pre, 10) + I32(f.Pre, 14), kNames);
  int tier_sacks = 0, tier_pieces = 0;
  for (int tier = 0; tier < 4; ++tier) {
    tier_sacks += I32(f.Pre, 52 + 8 * static_cast<std::size_t>(tier));
    tier_pieces += I32(f.Pre, 56 + 8 * static_cast<std::size_t>(tier));
  }
  EXPECT_EQ(tier_sacks, static_cast<int>(sacks.size()));
  EXPECT_EQ(tier_pieces, kNames);
}

INSTANTIATE_TEST_SUITE_P(Classes, PresortRunsTest,
                         ::testing::Values(Case{5, "FirstClass"}, Case{11, "FirstClassTrays"}, Case{6, "SecondClass"},
                                           Case{15, "SecondClassTwoTier"}, Case{7, "ThirdClass"},
                                           Case{19, "ThirdClassThreeTier"}, Case{22, "ThirdClassFlats"},
                                           Case{10, "ThirdClassZipPlus4"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Note); });

}  // namespace
