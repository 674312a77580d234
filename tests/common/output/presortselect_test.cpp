// The presort selection: the typed selection and its caption, the site
// lists with their rest entry and their passes, the site dialog, <list>.PSL
// and the labelling list's destination ZIP.
#include "common/output/presortselect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listdata/sequence.h"
#include "common/screen/runstate.h"
#include "tests/common/listdata/printer_fixture.h"

namespace {

// Fixture for the selection on its own, without a list or a label. It gives each test a cleared
// selection, a small SCF table in memory and the Third Class kind of presort, on which the passing
// of sack levels depends.
class PresortSelectTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    InitPresortSelection();
    PresortPrint.PresortTables = PresortPrintTables{};
    Sequence.ZipTables = ZipTranslationTables{};
    // Prefixes 140 and 141 in SCFs 1 and 2, 142 in SCF 2 as well.
    Sequence.ZipTables.Scf[139] = 1;
    Sequence.ZipTables.Scf[140] = 2;
    Sequence.ZipTables.Scf[141] = 2;
    // The index is the prefix minus one, so this puts prefix 150 in SCF 3. The tests use ZIP 15005
    // as the piece that belongs to none of the listed sites.
    Sequence.ZipTables.Scf[149] = 3;
    Sequence.ZipTables.Loaded = true;
    PresortPrint.PresortKind.third_class = true;
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteWorkFile(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::string ReadText(const std::string& name) const {
    const std::vector<std::uint8_t> bytes = ReadWorkFile(name);
    return {bytes.begin(), bytes.end()};
  }
  // Walks the sites from the start and counts the successful steps. The limit of ten ends the loop
  // if the sites never run out.
  static int CountPasses() {
    RestartDestinationSites();
    int passes = 0;
    while (NextDestinationSite() && passes < 10) ++passes;
    return passes;
  }
};

TEST_F(PresortSelectTest, SiteListsReadNumbersAndOneRestEntry) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> sites;
    const char* bad;
  };
  // Blanks and line ends both separate entries. A zero or negative number is a rest entry, and a
  // second one is dropped: "0 -5 140" gives 0 and 140. A word that is not a number is handed back
  // in bad, while the entries after it are still read.
  const Case cases[] = {
      {"140 141 0", {140, 141, 0}, ""},
      {"140\r\n141\r\n\r\n", {140, 141}, ""},
      {"0 -5 140", {0, 140}, ""},
      {"140 REST 141", {140, 141}, "REST"},
      {"14x 141", {141}, "14x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string bad;
    EXPECT_EQ(ParseSiteList(c.text, bad), c.sites);
    EXPECT_EQ(bad, c.bad);
  }
}

TEST_F(PresortSelectTest, TheSelectionKeepsItsLettersAndNamesThemInTheCaption) {
  SetPresortSelection("3 5 x");
  EXPECT_EQ(PresortSelect.selection, "35");
  // The caption has a fixed order of its own: 5DG comes before 3DG although the 3 was typed first.
  // The blank and the x are dropped from the selection.
  EXPECT_EQ(PresortSelect.caption, "Select: 5DG 3DG");
  SetPresortSelection("nrc");
  // Small letters are accepted like capitals.
  EXPECT_EQ(PresortSelect.caption, "Select: CR RES NON");
  EXPECT_FALSE(DestinationEntryActive());
}

TEST_F(PresortSelectTest, ARestEntryAfterTheLastSiteRidesInItsPass) {
  WriteText("OVDEST.SCF", "140 141 0\r\n");
  SetPresortSelection("S");
  ASSERT_TRUE(PresortSelect.scf_entry);
  EXPECT_EQ(PresortSelect.sites, (std::vector<std::int32_t>{140, 141, 0}));
  RestartDestinationSites();
  ASSERT_TRUE(NextDestinationSite());
  EXPECT_EQ(PresortSelect.destination_letter, 'A');
  EXPECT_EQ(PresortSelect.site_text, "140");
  // The site covers its whole SCF. Prefix 140 is in SCF 1, 141 in SCF 2 and 150 in SCF 3, so only
  // the first of these three ZIPs belongs to this pass.
  EXPECT_TRUE(IsZipInCurrentSite(14005));
  EXPECT_FALSE(IsZipInCurrentSite(14105));
  EXPECT_FALSE(IsZipInCurrentSite(15005));
  ASSERT_TRUE(NextDestinationSite());
  EXPECT_TRUE(PresortSelect.rest_follows);
  EXPECT_TRUE(IsZipInCurrentSite(14105));
  // The flag describes the ZIP asked about last, so it has to be read before the next call.
  EXPECT_FALSE(PresortSelect.outside_sites);
  EXPECT_FALSE(IsZipInCurrentSite(14005));
  // A piece of another SCF rides along, marked outside the sites.
  EXPECT_TRUE(IsZipInCurrentSite(15005));
  EXPECT_TRUE(PresortSelect.outside_sites);
  // Still refers to 15005, the last ZIP asked about: a piece that only rides along gets no entry
  // level.
  EXPECT_FALSE(IsEntryEligibleLevel(3));
  EXPECT_FALSE(NextDestinationSite());
}

TEST_F(PresortSelectTest, PassesByList) {
  struct Case {
    const char* file;
    const char* text;
    const char* selection;
    int passes;
    const char* note;
  };
  // Prefixes 141 and 142 are both in SCF 2 and so make one pass, not two. A rest entry adds a pass
  // only when it stands before the sites. Each selection letter reads its own file, so lists left
  // by earlier cases do not matter.
  const Case cases[] = {
      {"OVDEST.SCF", "140 141 0", "S", 2, "two sites, the rest with the second"},
      {"OVDEST.SCF", "0 140 141", "S", 3, "the rest first: a pass of its own"},
      {"OVDEST.SCF", "141 142", "S", 1, "two prefixes of one SCF: one site"},
      {"OVDEST.DDU", "14001 14002", "D", 1, "a DDU list alone: one pass"},
      {"OVDEST.BMC", "140", "B", 1, "one BMC site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    WriteText(c.file, c.text);
    SetPresortSelection(c.selection);
    EXPECT_TRUE(DestinationEntryActive());
    EXPECT_EQ(CountPasses(), c.passes);
  }
}

// With the 0 in front the rest is a pass of its own: 15005 goes with it and 14005 does not, and in
// the next pass it is the other way round. No piece is printed twice.
TEST_F(PresortSelectTest, TheRestPassEndsWithItsEntry) {
  WriteText("OVDEST.SCF", "0 140");
  SetPresortSelection("S");
  RestartDestinationSites();
  ASSERT_TRUE(NextDestinationSite());
  EXPECT_TRUE(PresortSelect.rest_pass);
  EXPECT_EQ(PresortSelect.site_text, " Excluding Drop-off pieces");
  EXPECT_FALSE(IsZipInCurrentSite(14005));
  EXPECT_TRUE(IsZipInCurrentSite(15005));
  ASSERT_TRUE(NextDestinationSite());
  EXPECT_FALSE(PresortSelect.rest_pass);
  EXPECT_TRUE(IsZipInCurrentSite(14005));
  EXPECT_FALSE(IsZipInCurrentSite(15005));
}

TEST_F(PresortSelectTest, DduZipsAreCarrierRouteSacksOfTheList) {
  WriteText("OVDEST.DDU", "14001\r\n");
  SetPresortSelection("D");
  EXPECT_EQ(PresortSelect.caption, "Select: DDU");
  SackPointerRecord sack;
  sack.SackLevelCode = 1;
  sack.ZipKey = 14001;
  EXPECT_TRUE(SackPassesPresortSelection(sack));
  EXPECT_TRUE(IsDduZip(14001));
  EXPECT_FALSE(IsDduZip(14002));
  // The answer of IsDduZip depends on the sack last given to SackPassesPresortSelection. With
  // level 3 the same ZIP 14001 no longer counts as a DDU ZIP, though the sack itself still passes.
  sack.SackLevelCode = 3;
  EXPECT_TRUE(SackPassesPresortSelection(sack));
  EXPECT_FALSE(IsDduZip(14001));
}

TEST_F(PresortSelectTest, SackLevelsPassByTheKindOfPresort) {
  struct Case {
    PresortRunKind kind;
    const char* selection;
    std::vector<int> levels;  // the levels 0..15 that pass
  };
  PresortRunKind package;
  package.third_class = package.package_based = true;
  PresortRunKind flats;
  flats.third_class = flats.flats = true;
  PresortRunKind first;
  first.first_class = true;
  PresortRunKind third;
  third.third_class = true;
  // The same letter takes different levels by kind: R takes 8 in both cases here, but 11 only when
  // package-based and 6 and 13 only for First Class. An empty selection lets every level through.
  const Case cases[] = {
      {package, "5", {3, 12, 13, 14, 15}},
      {package, "R", {0, 8, 11}},
      {flats, "3", {0, 4, 5, 6, 7, 11, 12, 13, 14, 15}},
      {first, "R", {0, 6, 8, 13}},
      {third, "C", {0, 1, 2, 10, 12, 13, 14, 15}},
      {third, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    PresortPrint.PresortKind = c.kind;
    // Assigned directly, because SetPresortSelection with an empty text would ask the operator.
    PresortSelect.selection = c.selection;
    std::vector<int> passed;
    for (int level = 0; level < 16; ++level) {
      SackPointerRecord sack;
      sack.SackLevelCode = static_cast<std::uint8_t>(level);
      sack.ZipKey = 14005;
      if (SackPassesPresortSelection(sack)) passed.push_back(level);
    }
    EXPECT_EQ(passed, c.levels);
  }
}

TEST_F(PresortSelectTest, TheSelectionTravelsInThePslFile) {
  SetPresortSelection("35");
  SavePresortSelection("C:ALIST");
  EXPECT_EQ(ReadText("ALIST.PSL"), "35\r\n");
  // Clears the selection in memory, so the 35 found afterwards can only come from the file.
  // Loading also removes the file, so a selection is used once.
  InitPresortSelection();
  LoadPresortSelection("C:ALIST");
  EXPECT_EQ(PresortSelect.selection, "35");
  EXPECT_TRUE(PresortSelect.preset);
  EXPECT_FALSE(std::filesystem::exists(home_->Work("ALIST.PSL")));
  // An empty selection writes nothing.
  InitPresortSelection();
  SavePresortSelection("C:ALIST");
  EXPECT_FALSE(std::filesystem::exists(home_->Work("ALIST.PSL")));
}

TEST_F(PresortSelectTest, TheOperatorTypesTheSelectionAndTheSites) {
  // The dialog shows numbered messages, so the message file must be open before it starts.
  ASSERT_EQ(OpenMessageFile(), 0);
  // The selection, then message 175 (enter the sites?), the sites with a
  // word that is refused (message 300), F2, and message 176 (accept them?).
  KeysFromFile("\"S3\" Return y \"140\" Return \"1X\" Return Return \"141\" F2 y");
  // An empty text is the request to ask the operator. The refused 1X reaches neither the list nor
  // the file, which gets one site to a line.
  SetPresortSelection("");
  EXPECT_EQ(PresortSelect.selection, "S3");
  EXPECT_EQ(PresortSelect.caption, "Select: SCF 3DG");
  EXPECT_EQ(PresortSelect.sites, (std::vector<std::int32_t>{140, 141}));
  EXPECT_EQ(ReadText("OVDEST.SCF"), "140\r\n141\r\n");
}

TEST_F(PresortSelectTest, RefusedSitesDropTheLetter) {
  ASSERT_EQ(OpenMessageFile(), 0);
  // No site list and "N" to entering one; then F10 while entering one.
  KeysFromFile("n");
  // The letter S without a site list leads to the question; the answer n removes only the S, and
  // the 5 typed with it stays.
  SetPresortSelection("S5");
  EXPECT_EQ(PresortSelect.selection, "5");
  EXPECT_FALSE(PresortSelect.scf_entry);
  // F10 gives up the list as well as the letter: the ZIP already typed is not written to disk.
  KeysFromFile("\"D\" Return y \"14001\" F10");
  SetPresortSelection("");
  EXPECT_EQ(PresortSelect.selection, "");
  EXPECT_FALSE(std::filesystem::exists(home_->Work("OVDEST.DDU")));
}

TEST_F(PresortSelectTest, TheLabellingListGivesADestinationZipOnlyForRecordsItHolds) {
  // Records of 31 bytes (string[30]): a text, "/" and a code, in pairs.
  std::vector<std::uint8_t> file;
  for (const std::string& text : {std::string("SCF ALBANY NY 120/01"), std::string("SECOND LINE"),
                                  std::string("SCF BUFFALO NY 140/02")}) {
    // A length byte and 30 characters make the 31 bytes; the unused part is filled with blanks.
    std::vector<std::uint8_t> record(31, ' ');
    record[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), record.begin() + 1);
    file.insert(file.end(), record.begin(), record.end());
  }
  WriteWorkFile("QVL23.804", file);
  PresortPrint.PresortTables.DestinationLineFile = "QVL23.804";
  // The ZIP is the number before the slash. Entry n begins at record 2 * (n - 1), counted from 0:
  // entry 2 is record 2, the Buffalo line, and entry 3 would be record 4, beyond the three records
  // written.
  EXPECT_EQ(LabelListDestinationZip(1), 120);
  EXPECT_EQ(LabelListDestinationZip(2), 140);
  EXPECT_EQ(LabelListDestinationZip(3), 0);  // record 4 is not there
  EXPECT_EQ(LabelListDestinationZip(0), 0);
  PresortPrint.PresortTables.DestinationLineFile = "MISSING.804";
  EXPECT_EQ(LabelListDestinationZip(1), 0);
}

}  // namespace
