// The coding product's run parameters, QPPARMS.TXT: read, defaults, write,
// and the edit on form screen 39.
#include "main/codingproduct.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/screen/screen_fixture.h"
#include "tests/support/text_lines.h"

namespace {

using namespace ovmain;

class CodingParametersTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitCodingParameters();
  }
  void WriteParameters(const std::string& text) { WriteWorkFile("QPPARMS.TXT", {text.begin(), text.end()}); }
  std::string Written() const { return ReadHostText(home_->Work("QPPARMS.TXT")); }
};

TEST_F(CodingParametersTest, AMissingFileIsCreatedWithTheDefaults) {
  CodingParameters p;
  ASSERT_TRUE(ReadCodingParameters(p));
  EXPECT_EQ(Written(), "N\r\nY\r\nN\r\nY\r\n\r\n\r\n\r\n\r\nY\r\nY\r\nN\r\n");
}

TEST_F(CodingParametersTest, FlagsDToFTakeTheirDefaultsTheOthersKeepWhatTheySay) {
  const struct {
    std::string file;
    char a, d, e, f;
    std::string text1;
    const char* note;
  } cases[] = {
      {"N\nX\nN\nY\nONE\n\n\n\nY\nY\nX\n", 'X', 'Y', 'Y', 'N', "ONE", "X on line 2 stays, on line 11 reads N"},
      {"N\nY\nN\nY\n\n\n\n\nN\nQ\nY\n", 'Y', 'N', 'Y', 'Y', "", "flag E neither Y nor N: Y"},
      {"C\nN\n", 'N', 'Y', 'Y', 'N', "", "a short file leaves the rest as it was"},
      {"N\r\nY\r\nN\r\nY\r\n" + std::string(40, 'T') + "\r\n", 'Y', 'Y', 'Y', 'N', std::string(30, 'T'),
       "CR/LF lines; a text is kept to 30 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    WriteParameters(c.file);
    // A fresh object for each case: a file of two lines leaves the later fields untouched, so
    // values from the case before would otherwise show up here.
    CodingParameters p;
    ASSERT_TRUE(ReadCodingParameters(p));
    EXPECT_EQ(p.FlagA, c.a);
    EXPECT_EQ(p.FlagD, c.d);
    EXPECT_EQ(p.FlagE, c.e);
    EXPECT_EQ(p.FlagF, c.f);
    EXPECT_EQ(p.Texts[0], c.text1);
  }
}

TEST_F(CodingParametersTest, WritingGivesElevenLines) {
  CodingParameters p;
  p.Option = 'C';
  p.Texts = {"first", "second", "", "fourth"};
  p.FlagF = 'Y';
  ASSERT_TRUE(WriteCodingParameters(p));
  EXPECT_EQ(Written(), "C\r\nY\r\nN\r\nY\r\nfirst\r\nsecond\r\n\r\nfourth\r\nY\r\nY\r\nY\r\n");
  CodingParameters back;
  ASSERT_TRUE(ReadCodingParameters(back));
  EXPECT_EQ(back.Texts[3], "fourth");
  EXPECT_EQ(back.Option, 'C');
}

}  // namespace
