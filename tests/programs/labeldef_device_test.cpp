// The label format program's device limits, in process: the defaults a new
// format takes from its output device, and the device screen's checks of
// the label's size against the longest line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/listdata/printertable.h"
#include "labeldef/lbdef.h"
#include "tests/support/temp_home.h"

namespace labeldef {
namespace {

// Checks the label program's device rules by direct calls, with no screen and no run of the whole
// program. Set-up returns the program's global state to its start and names a blank current
// device. Each test then puts values into the edited format and calls either ApplyDeviceLimits,
// which fills in a device's defaults, or CheckDeviceField, which judges one typed value against
// the values already there. Results are read back from the same format, so the fields have to be
// set before the call.
class LabelDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLabelProgram();
    InitDeviceSelection();
    PrinterTable.CurrentDevice = ZeroPrinterDefinition();
    // The same name that WritePrinterTable gives its record; change both together.
    PrinterTable.CurrentDeviceName = "Wide Printer";
  }
  // Runs before home_ is destroyed, so the table is closed while its directory still exists.
  void TearDown() override { (void)ClosePrinterTable(); }

  // ov-print.tbl of one model: a printer of `page_width` columns.
  void WritePrinterTable(int page_width) {
    PrinterDefinition record = ZeroPrinterDefinition();
    record.Name.Set("Wide Printer");
    record.PageWidth = static_cast<std::uint8_t>(page_width);
    record.BarcodeMethod = kNoBarcodeMethod;
    PrinterDefinitionBytes bytes{};
    EncodePrinterDefinition(record, bytes);
    // The temporary stream closes at the end of this statement, so the whole record is on disk
    // before the test goes on.
    std::ofstream(home_.Work("ov-print.tbl"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  LabelFormat& F() { return Prog.Edit.format; }

  TempHome home_;
};

TEST_F(LabelDeviceTest, NewFormatOnAWidePrinterTakesFourAcross) {
  WritePrinterTable(132);
  F().PrinterNumber = kSlotDefaultPrinter;
  ApplyDeviceLimits(true);
  EXPECT_EQ(F().LabelsAcross, 4);
  // 4 x 33 = 132, the full width of the page.
  EXPECT_EQ(LabelWidth(F()), 33);
  EXPECT_EQ(LabelLines(F()), 5);
  EXPECT_EQ(F().LabelGap, 4);
  EXPECT_EQ(F().LabelMargin, 1);
  EXPECT_EQ(F().LinesPerInch, 6);
  EXPECT_EQ(F().CharsPerInch, 10);
  EXPECT_EQ(F().Indentation, 0);
}

TEST_F(LabelDeviceTest, BuiltInDevicesSetTheirOwnGeometry) {
  const struct {
    int slot;
    int width;
    int lines;
    int gap;
    int protected_row;
    const char* note;
  } cases[] = {
      {kSlotVideojet, 30, 7, 0, 1, "Videojet VIP: one 30-column label of 7 lines, the header row protected"},
      {kSlotDiconix, 40, 6, 1, 0, "Diconix/Admark: 40 columns, 6 lines, one gap column"},
      {kSlotTape, 44, 8, 0, 0, "9-track tape: 8 lines, the widest new label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // The format is global, so without this a device would start from the geometry of the case
    // before it.
    ResetLabelProgram();
    F().PrinterNumber = static_cast<std::uint8_t>(c.slot);
    ApplyDeviceLimits(true);
    EXPECT_EQ(F().LabelsAcross, 1);
    EXPECT_EQ(LabelWidth(F()), c.width);
    EXPECT_EQ(LabelLines(F()), c.lines);
    EXPECT_EQ(F().LabelGap, c.gap);
    EXPECT_EQ(F().LabelMargin, 0);
    EXPECT_EQ(Prog.Edit.protected_header_row, c.protected_row);
  }
}

TEST_F(LabelDeviceTest, DeviceScreenValuesAreCheckedAgainstTheLongestLine) {
  const struct {
    int field;
    std::string text;
    bool good;
    int message;
    const char* note;
  } cases[] = {
      {kGapField, "0", true, 0, "5 x 44 = 220 columns stay below 230: no gap needed"},
      {kIndentationField, "10", true, 0, "the indentation may take what is left of 230"},
      {kIndentationField, "11", false, 22, "one more is past the longest line"},
      {kWidthField, "44", true, 0, "within (230 - indentation) / across"},
      {kWidthField, "47", false, 19, "wider than 230 / 5"},
      {kWidthField, "20", false, 19, "narrower than 21"},
      {kLinesField, "11", false, 19, "at most 10 lines"},
      {kAcrossField, "6", false, 19, "at most 5 across"},
      {kSpacingField, "3", false, 19, "no such line spacing code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // A check may write to the format, as the refused indentation in the next test does, so each
    // case starts from fresh values.
    ResetLabelProgram();
    F().PrinterNumber = kSlotDefaultPrinter;
    F().LabelsAcross = 5;
    F().LabelGap = 0;
    F().Indentation = 0;
    SetLabelGeometry(F(), 44, 5);
    const DeviceValueCheck check = CheckDeviceField(c.field, c.text);
    EXPECT_EQ(check.good, c.good);
    EXPECT_EQ(check.message, c.message);
  }
}

TEST_F(LabelDeviceTest, RefusedIndentationBecomesTheLargestAllowed) {
  F().LabelsAcross = 5;
  F().LabelGap = 2;
  SetLabelGeometry(F(), 44, 5);
  // The gap counts once in favour of the limit: 5 x 44 = 220 of 230 + 2 columns leaves 12. The
  // refusal still writes the field, which ends at 12 and not at the typed 40.
  EXPECT_FALSE(CheckDeviceField(kIndentationField, "40").good);
  EXPECT_EQ(F().Indentation, 12) << "230 + 2 - 220";
}

TEST_F(LabelDeviceTest, LineSpacingCodeFourMakesSevenLinesWithoutMargin) {
  // Margin 1 and 5 lines differ from the expected 0 and 7, so both changes must come from the
  // spacing code.
  F().LabelMargin = 1;
  SetLabelGeometry(F(), 35, 5);
  ASSERT_TRUE(CheckDeviceField(kSpacingField, "4").good);
  EXPECT_EQ(F().LinesPerInch, 4);
  EXPECT_EQ(LabelLines(F()), 7);
  EXPECT_EQ(F().LabelMargin, 0);
}

}  // namespace
}  // namespace labeldef
