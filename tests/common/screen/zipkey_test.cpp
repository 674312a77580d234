// The ZIP lookups behind the resident ZIP program's operations, on a small
// ZIP table named through the [zip] TABLE setting.
#include "common/screen/zipkey.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/zipkey.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

class ZipLookup : public ::testing::Test {
 protected:
  // Order matters: the table is written, the loaded copy dropped, and only then is the lookup
  // initialised from the file.
  void Load(const std::string& text) {
    std::ofstream(table_) << text;
    ForgetZipTable();
    InitZipLookup();
  }
  void TearDown() override {
    ForgetZipTable();
    InitZipLookup();
  }
  // Members are built in this order, and each of the next two uses the one before it: the path
  // needs the directory, the setting needs the path.
  TempHome home_;
  std::string table_ = home_.root() + "/zips.tsv";
  ScopedEnv setting_{"ORVENDA_ZIP_TABLE", table_};
};

TEST_F(ZipLookup, WithoutTheTableEveryLookupIsEmpty) {
  // Overrides the fixture's setting inside this test. ForgetZipTable follows so that no table
  // loaded earlier answers.
  ScopedEnv none("ORVENDA_ZIP_TABLE", "");
  ForgetZipTable();
  InitZipLookup();
  EXPECT_FALSE(ZipKeyPresent());
  EXPECT_EQ(StateForZip("53703"), "");
  EXPECT_EQ(CityForZip("53703"), "");
  EXPECT_EQ(StateNameForZip("53703"), "");
}

TEST_F(ZipLookup, StateAndCityOfAZip) {
  // The lines mix valid rows, one ending in CR LF, with a comment, a line without tabs and a
  // four-digit ZIP, to show what loading strips and skips.
  Load("# ZIP\tST\tState\tCity\n"
       "53703\tWI\tWisconsin\tMadison\r\n"
       "60601\tIL\tIllinois\tChicago\n"
       "53202\tWI\tWisconsin\tMilwaukee\n"
       "bad line\n"
       "1234\tXX\tShort\tZip\n");
  ASSERT_TRUE(ZipKeyPresent());
  struct Case {
    const char* zip;
    const char* state;
    const char* city;
    const char* state_name;
  };
  const Case cases[] = {
      {"53703", "WI", "Madison", "Wisconsin"},
      {"53703-1234", "WI", "Madison", "Wisconsin"},  // cut to five characters
      {"60601", "IL", "Chicago", "Illinois"},
      {"53202", "WI", "Milwaukee", "Wisconsin"},
      {"99999", "", "", ""},                         // not known: no state
      {"01234", "", "", ""},                         // the short line was skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    EXPECT_EQ(StateForZip(c.zip), c.state);
    EXPECT_EQ(CityForZip(c.zip), c.city);
    EXPECT_EQ(StateNameForZip(c.zip), c.state_name);
  }
  // Two Wisconsin ZIPs share one state number. An unknown ZIP gives 255, and a state number
  // without an entry gives two blanks, not an empty string.
  EXPECT_EQ(ZipKeyStateNumber(53703), ZipKeyStateNumber(53202));
  EXPECT_EQ(ZipKeyStateNumber(99999), 255);
  EXPECT_EQ(ZipKeyStateAbbrev(200), "  ");
}

TEST_F(ZipLookup, AMissingTableFileIsNotLoaded) {
  ScopedEnv missing("ORVENDA_ZIP_TABLE", home_.root() + "/no-such-file");
  ForgetZipTable();
  InitZipLookup();
  EXPECT_FALSE(ZipKeyPresent());
}

}  // namespace
