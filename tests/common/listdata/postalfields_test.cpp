/*
 * Exercises finding the postal fields of a screen layout, turning their record bytes into label
 * text and flags, and cleaning up field contents. The postal tests build a layout, have its fields
 * located or set the pointers by hand, put bytes into the global record buffer and read the
 * result. The clean-up tests set switches in the global Cleanup options and call
 * SettleCleanupOptions before text is cleaned, since that step works out the dependent switches.
 * Record positions count from 1, while the buffer is indexed from 0.
 */
#include "common/listdata/postalfields.h"

#include <gtest/gtest.h>

#include <string>

#include "common/listdata/cleanup.h"
#include "common/listdata/datafile.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/screen/masks.h"
#include "tests/common/listdata/layout_fixtures.h"

namespace {

// Position 11 lands at index 10. Just the given bytes are overwritten, so a shorter value leaves
// the end of an earlier one standing unless the field is blanked first. The caller must keep
// position and length inside the buffer.
void Store(int position, std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), ListDatabase.RecordBuffer.begin() + position - 1);
}

class PostalFieldTest : public ::testing::Test {
 protected:
  // Record buffer, postal pointers and masks are globals, so what an earlier test left there is
  // cleared before the layout is built.
  void SetUp() override {
    ListDatabase.RecordBuffer.fill(' ');
    ResetPostalFields();
    Masks.InputMasks = InputMaskTable{};
  }
  // The postal pointers refer to fields of the layouts freed here, so they are reset right after.
  // The active layout is emptied too, because one test appends fields to that global layout.
  void TearDown() override {
    FreeScreenFields(layout_, 0);
    FreeScreenFields(ActiveLayout(), 0);
    ResetPostalFields();
  }
  // A label goes in before the input field, so the searches have to pass over entries that are no
  // input. The pointer returned is the input field, for comparing with what is located.
  DefinitionField* Add(FieldType type, int position, int length) {
    AppendScreenField(layout_, Label("Field:"));
    return AppendScreenField(layout_, InputField(type, position, length));
  }
  DefinitionHeader layout_;
};

TEST_F(PostalFieldTest, ZipPlus4AloneIsTheZipAndReadsAsZipAfterwards) {
  Add(FieldType::TextField, 11, 30);
  DefinitionField* zip = Add(FieldType::ZipPlus4Field, 41, 9);
  // LocatePostalFields changes the layout as well as filling PostalFields: with no ZIP code field
  // present, the ZIP+4 field takes that place and its type is rewritten. Kinds that are absent
  // leave null pointers.
  LocatePostalFields(layout_);
  EXPECT_EQ(PostalFields.ZipField, zip);
  EXPECT_EQ(zip->FieldType, FieldTypeCode(FieldType::ZipCodeField));
  EXPECT_EQ(PostalFields.CarrierRouteField, nullptr);
  EXPECT_EQ(PostalFields.DeliveryPointField, nullptr);
}

// Of two delivery address fields the later one stays the delivery address, and the earlier one is
// retyped as the first address line. Both are 30 long, so they count as the same length.
TEST_F(PostalFieldTest, TwoAddressFieldsGiveTwoLines) {
  DefinitionField* first = Add(FieldType::DeliveryAddressField, 11, 30);
  DefinitionField* second = Add(FieldType::DeliveryAddressField, 41, 30);
  DefinitionField* city = Add(FieldType::CityField, 71, 20);
  DefinitionField* state = Add(FieldType::StateField, 91, 2);
  DefinitionField* route = Add(FieldType::CarrierRouteField, 93, 4);
  DefinitionField* point = Add(FieldType::DeliveryPointCodeField, 97, 3);
  LocatePostalFields(layout_);
  EXPECT_EQ(PostalFields.DeliveryAddressField, second);
  EXPECT_EQ(PostalFields.FirstAddressLine, first);
  EXPECT_EQ(first->FieldType, FieldTypeCode(FieldType::FirstAddressLineField));
  EXPECT_TRUE(PostalFields.AddressLinesSameLength);
  EXPECT_EQ(PostalFields.CityField, city);
  EXPECT_EQ(PostalFields.StateField, state);
  EXPECT_EQ(PostalFields.CarrierRouteField, route);
  EXPECT_EQ(PostalFields.DeliveryPointField, point);
  // A later search for the delivery address passes the first line by.
  EXPECT_EQ(FindFieldByKind(layout_.FieldRing, FieldTypeCode(FieldType::DeliveryAddressField)), second);
}

TEST_F(PostalFieldTest, AddressLinesOfDifferentLengths) {
  Add(FieldType::DeliveryAddressField, 11, 30);
  Add(FieldType::DeliveryAddressField, 41, 25);
  LocatePostalFields(layout_);
  EXPECT_FALSE(PostalFields.AddressLinesSameLength);
}

TEST_F(PostalFieldTest, FindFieldByKindFallsBackToTheActiveLayout) {
  DefinitionHeader& active = ActiveLayout();
  AppendScreenField(active, InputField(FieldType::DeliveryAddressField, 11, 30));
  // LocatePostalFields isn't called here, so both fields still have the delivery address type, and
  // the later one has to be chosen by the search itself.
  DefinitionField* second_line = AppendScreenField(active, InputField(FieldType::DeliveryAddressField, 41, 30));
  Add(FieldType::TextField, 11, 10);
  // Not in the ring searched: the active layout's second address line.
  EXPECT_EQ(FindFieldByKind(layout_.FieldRing, FieldTypeCode(FieldType::DeliveryAddressField)), second_line);
  EXPECT_EQ(FindFieldByKind(layout_.FieldRing, FieldTypeCode(FieldType::CityField)), nullptr);
  // A null ring is allowed. The active layout is then the one place left to look, and it has no
  // city field.
  EXPECT_EQ(FindFieldByKind(nullptr, FieldTypeCode(FieldType::CityField)), nullptr);
}

// A route that starts with a digit gets "CR" put before it, so "001" becomes "** CR001", while
// "C001" keeps its own letter. An empty route gives empty text, without the stars.
TEST_F(PostalFieldTest, CarrierRouteAsLabelsShowIt) {
  struct Case {
    std::string route, shown;
  } cases[] = {{"001", "** CR001"}, {"C001", "** C001"}, {"", ""}, {"R012", "** R012"}};
  PostalFields.CarrierRouteField = AppendScreenField(layout_, InputField(FieldType::CarrierRouteField, 11, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    EXPECT_EQ(FormatCarrierRoute(c.route), c.shown);
    // The four bytes are blanked first because Store writes no padding: without this, the empty
    // route would still show the "C001" of the case before. "001" is thus stored with a trailing
    // blank, which must not appear in the text.
    Store(11, "    ");
    Store(11, c.route);
    EXPECT_EQ(CarrierRouteText(), c.shown);
  }
  // The text is held to 19 characters: five for "** CR" and 14 of the 20 digits.
  EXPECT_EQ(FormatCarrierRoute(std::string(20, '7')), "** CR" + std::string(14, '7'));
}

TEST_F(PostalFieldTest, ZipTextWithItsMask) {
  // Blanks in the mask are places for digits and the hyphen is put in between, so nine stored
  // digits become ten characters. The argument of ZipCodeText limits the length: 10 gives the
  // whole, 5 the part before the hyphen.
  Masks.InputMasks[4] = "     -    ";
  DefinitionField* zip = Add(FieldType::ZipPlus4Field, 11, 9);
  zip->Mask = 4;
  PostalFields.ZipField = zip;
  Store(11, "123456789");
  EXPECT_EQ(ZipCodeText(10), "12345-6789");
  EXPECT_EQ(ZipCodeText(5), "12345");
}

// Entries of three, four and five digits can stand side by side in one list. 12345 is found
// because 12345 / 100 = 123, and 14560 because 14560 / 10 = 1456; 14570 gives 145 and 1457, which
// aren't listed. 9999 and 20001 lie outside the range from Lowest to Highest.
TEST(CountyZipListTest, EntriesByPrefixStartOrWholeZip) {
  CountyZipList list;
  list.Lowest = 10000;
  list.Highest = 19999;
  list.Count = 3;
  list.Entries[0] = 123;    // 123xx
  list.Entries[1] = 1456;   // 1456x
  list.Entries[2] = 17001;  // 17001 only
  struct Case {
    long zip;
    bool in;
  } cases[] = {{12345, true}, {12399, true}, {14560, true}, {14570, false}, {17001, true},
               {17002, false}, {9999, false}, {20001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    EXPECT_EQ(ZipInCountyList(list, c.zip), c.in);
  }
  list.Count = 100000;  // a count beyond the entries is held to them
  // 18888 lies within the range and matches no entry, so the search has to run to its end, which
  // must be the end of the array and not the count.
  EXPECT_FALSE(ZipInCountyList(list, 18888));
}

// 12345 is in the range and starts with 123, so the flag is Y. With the entry changed to 124,
// 12999 is still in the range but matches nothing: N.
TEST_F(PostalFieldTest, RecordCodeFlagFromFieldOrCountyList) {
  PostalFields.ZipField = Add(FieldType::ZipCodeField, 11, 5);
  Store(11, "12345");
  PostalFields.CountyZips = CountyZipList{};
  PostalFields.CountyZips.Lowest = 12000;
  PostalFields.CountyZips.Highest = 12999;
  PostalFields.CountyZips.Count = 1;
  PostalFields.CountyZips.Entries[0] = 123;
  EXPECT_EQ(GetRecordCodeFlag(), 'Y');
  Store(11, "12999");
  PostalFields.CountyZips.Entries[0] = 124;
  EXPECT_EQ(GetRecordCodeFlag(), 'N');
  // Once the layout has an in-county field, its content decides: the ZIP is still 12999, which the
  // list refuses, yet the "y" gives 'Y', in upper case.
  PostalFields.InCountyField = Add(FieldType::InCountyField, 16, 1);
  Store(16, "y");
  EXPECT_EQ(GetRecordCodeFlag(), 'Y');
  // The county list is a global too, and is emptied by hand so that its range doesn't reach a
  // later test.
  PostalFields.CountyZips = CountyZipList{};
}

TEST_F(PostalFieldTest, SplitFlag) {
  // Without a split flag field in the layout the answer is yes; a field that is there must hold Y
  // or y.
  EXPECT_TRUE(IsFlagFieldYes());
  PostalFields.SplitFlagField = Add(FieldType::SplitFlagField, 11, 1);
  Store(11, "y");
  EXPECT_TRUE(IsFlagFieldYes());
  Store(11, "N");
  EXPECT_FALSE(IsFlagFieldYes());
}

// --- field clean-up -----------------------------------------------------------------

class CleanupTest : public ::testing::Test {
 protected:
  // The options are reset before and after a test, so neither an earlier test nor a later one
  // shares its switches.
  void SetUp() override { ResetCleanupOptions(); }
  void TearDown() override { ResetCleanupOptions(); }
};

TEST_F(CleanupTest, DefaultsStripControlsAndHighBits) {
  EXPECT_TRUE(Cleanup.Wanted);
  // The tab is a control character and is dropped. C1h loses its high bit and becomes 41h, the
  // letter A.
  EXPECT_EQ(CleanFieldText("A\tB\xC1", FieldTypeCode(FieldType::TextField)), "ABA");
  Cleanup.StripCtrl = false;
  Cleanup.StripHi = false;
  Cleanup.WithSpace = true;
  SettleCleanupOptions();
  // WithSpace merely says what takes the place of a filtered character, so with the other switches
  // off nothing is left to do. Wanted is worked out by SettleCleanupOptions.
  EXPECT_FALSE(Cleanup.Wanted) << "WITH_SPACE alone asks for nothing";
}

TEST_F(CleanupTest, OptionsByFieldType) {
  struct Case {
    // The lambdas capture nothing, so they convert to this plain function pointer. They change the
    // default options, in which control characters and high bits are stripped already.
    void (*set)(CleanupOptions&);
    FieldType type;
    std::string text, cleaned;
    const char* note;
  } cases[] = {
      {[](CleanupOptions& o) { o.Filter = "-"; }, FieldType::TextField, "555-1234", "5551234",
       "filter removes the hyphen"},
      {[](CleanupOptions& o) { o.Filter = "-", o.WithSpace = true; }, FieldType::TextField, "555-1234", "555 1234",
       "filter with space"},
      {[](CleanupOptions& o) { o.StripLead0 = true; }, FieldType::ZipCodeField, "01234", "01234",
       "ZIP keeps its zeros"},
      {[](CleanupOptions& o) { o.StripLead0 = true; }, FieldType::TextField, "00042", "42", "text loses them"},
      {[](CleanupOptions& o) { o.StripLead0 = true; }, FieldType::DateField, "010194", "010194", "dates keep them"},
      {[](CleanupOptions& o) { o.StripSpace = true; }, FieldType::TextField, "  A   B  C", "A B C",
       "single blanks"},
      {[](CleanupOptions& o) { o.StripLead = true; }, FieldType::TextField, "   A  B", "A  B", "leading blanks"},
      {[](CleanupOptions& o) { o.UpperCase = true; }, FieldType::TextField, "Main St", "MAIN ST", "upper case"},
      {[](CleanupOptions& o) { o.MixedCase = true; }, FieldType::TextField, "MAIN ST", "Main St", "proper case"},
      {[](CleanupOptions& o) { o.MixedCase = true; }, FieldType::StateField, "NY", "NY", "states keep case"},
      {[](CleanupOptions& o) { o.MixedCase = true; }, FieldType::CarrierRouteField, "C001", "C001",
       "routes keep case"},
      {[](CleanupOptions& o) { o.Filter = "."; o.StripSpace = true; }, FieldType::TextField, "J. R.  SMITH",
       "J R SMITH", "filter before the blanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Resetting must come first, or the switches of the case before would still be on; settling
    // must follow the change and precede the cleaning.
    ResetCleanupOptions();
    c.set(Cleanup);
    SettleCleanupOptions();
    EXPECT_EQ(CleanFieldText(c.text, FieldTypeCode(c.type)), c.cleaned);
  }
}

TEST_F(CleanupTest, UpperCaseSwitchesMixedCaseOff) {
  Cleanup.UpperCase = true;
  Cleanup.MixedCase = true;
  // Settling resolves the conflict in the options themselves, so the cleaning meets just one of
  // the two switches.
  SettleCleanupOptions();
  EXPECT_FALSE(Cleanup.MixedCase);
  EXPECT_EQ(CleanFieldText("main st", FieldTypeCode(FieldType::TextField)), "MAIN ST");
}

TEST_F(CleanupTest, CleansEveryInputFieldOfTheRecord) {
  ListDatabase.RecordBuffer.fill(' ');
  DefinitionHeader layout;
  AppendScreenField(layout, Label("Name:"));
  AppendScreenField(layout, InputField(FieldType::TextField, 11, 10));
  AppendScreenField(layout, InputField(FieldType::NumericField, 21, 6));
  DefinitionField lookup = InputField(FieldType::LookUpField, 27, 24);
  AppendScreenField(layout, lookup);
  // Nine bytes for a field of ten; the tenth is a blank from the fill above. The filter removes
  // the hyphen and the default control stripping removes 01h, so "AB" is left and is padded with
  // blanks on the right.
  Store(11, "a-b\x01     ");
  Store(21, "  0042");
  Store(27, "0007");
  Cleanup.UpperCase = true;
  Cleanup.Filter = "-";
  Cleanup.StripLead = true;
  Cleanup.StripLead0 = true;
  SettleCleanupOptions();
  CleanRecordFields(layout);
  // Index 10 is record position 11, and 16 bytes cover the text field and the numeric field. The
  // numeric "  0042" loses its blanks and zeros and is written back against the right edge of its
  // six places.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ListDatabase.RecordBuffer.data()) + 10, 16),
            "AB        "
            "    42");
  // The lookup code is cleaned as the code it is (no file is read).
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ListDatabase.RecordBuffer.data()) + 26, 4), "   7");
  FreeScreenFields(layout, 0);
}

TEST_F(CleanupTest, OptionsTravelThroughScreen37) {
  DefinitionHeader screen;
  // Labels count as fields too, so option i has its label at number 2i - 1 and its input at 2i.
  // The fifth input, number 10, is the filter and is 30 wide; the others hold a single letter.
  for (int i = 1; i <= 9; ++i) {
    AppendScreenField(screen, Label("Option:"));
    AppendScreenField(screen, InputField(FieldType::TextField, 0, i == 5 ? 30 : 1));
  }
  Cleanup.StripLead0 = true;
  Cleanup.Filter = "-/";
  CleanupOptionsToScreen(screen);
  EXPECT_EQ(ScreenFieldText(screen, 14), "Y");  // STRIP_CTRL
  EXPECT_EQ(ScreenFieldText(screen, 2), "N");   // STRIP_SPACE
  EXPECT_EQ(ScreenFieldText(screen, 10), "-/");
  EXPECT_EQ(ScreenFieldText(screen, 1), "Option:");
  // The operator: upper case and mixed case on, the filter emptied, the
  // control and high-bit switches off.
  SetScreenFieldText(screen, 6, "y", 0, false);
  SetScreenFieldText(screen, 8, "Y", 0, false);
  // A filter of blanks alone must come back as no filter, not as one that removes blanks.
  SetScreenFieldText(screen, 10, "   ", 0, false);
  SetScreenFieldText(screen, 14, "N", 0, false);
  // Number 16 is emptied instead of being set to N, and that has to read as off as well.
  SetScreenFieldText(screen, 16, "", 0, false);
  SetScreenFieldText(screen, 18, "N", 0, false);
  CleanupOptionsFromScreen(screen);
  EXPECT_TRUE(Cleanup.UpperCase);
  // The screen said Y for mixed case, so reading it back also settles the options: upper case
  // wins, and Wanted is worked out anew.
  EXPECT_FALSE(Cleanup.MixedCase);
  EXPECT_TRUE(Cleanup.Filter.empty());
  EXPECT_FALSE(Cleanup.StripCtrl);
  EXPECT_FALSE(Cleanup.StripHi);
  EXPECT_FALSE(Cleanup.StripLead0);
  EXPECT_TRUE(Cleanup.Wanted);
  FreeScreenFields(screen, 0);
}

}  // namespace
