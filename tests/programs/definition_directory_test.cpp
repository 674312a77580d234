// OV-RPDEF and OV-FMDEF through the launcher on a fresh installation: a
// fixture plays OV-MAIN (fx_chain_a names the definition program) and
// another the output program (fx_chain_b ends the run); the key file drives
// the directory. The definitions are written in process before the run, the
// tests read QV86.RPT / QV86.FRM, QV-DIR.3 and the floppy folder at the
// offsets of their record layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/listdata/passwords.h"
#include "common/output/reportdef.h"
#include "common/screen/definitions.h"
#include "platform/dos.h"
#include "tests/support/child_process.h"
#include "tests/support/launcher_screen.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

// One definition as a test writes it: a title, a few text items and a list
// field, an optional password.
struct DefinitionSample {
  std::string title;
  int layout = 0;        // -1: the list's layout plus one (another layout)
  std::string password;  // empty: none
  std::vector<std::string> lines;  // text items, one per line from line 1
  int field = 0;         // > 0: list field n of the layout on the line after the texts
};

class DefinitionHome {
 public:
  explicit DefinitionHome(const std::string& program = "ov-rpdef") : program_(program) {
    fs::create_directories(programs_);
    Provide("ov-main", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a");
    Provide("ov-rept", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_b");
    Provide("ov-forms", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_b");
    Provide(program, std::string(ORVENDA_BIN_DIR) + "/" + program);
    // The first run installs the suite; the stand-in OV-MAIN ends it at once.
    // Each test starts from its own definitions: the shipped ones go.
    Launch("", "");
    fs::remove(Work(HeaderFile()));
    fs::remove(Work(FieldFile()));
    SetListDefinition(-1);
  }

  std::string Work(const std::string& name) const { return home_.Work(name); }
  std::string Floppy(const std::string& name) const { return home_.root() + "/a/" + name; }
  bool Report() const { return program_ == "ov-rpdef"; }
  std::string HeaderFile() const { return Report() ? "QV86.RPT" : "QV86.FRM"; }
  std::string FieldFile() const { return Report() ? "QV86FLD.RPT" : "QV86FLD.FRM"; }

  ChildResult Launch(const std::string& keys, const std::string& next = "") {
    const std::string key_file = home_.root() + "/keys.txt";
    std::ofstream(key_file) << keys << "\n";
    fs::remove(Work("fxlog.txt"));
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda"};
    run.cwd = Work("");
    run.env = {{"ORVENDA_HEADLESS", "1"}, {"ORVENDA_PROGRAM_DIR", programs_}, {"ORVENDA_KEYS", key_file},
               {"ORVENDA_VIDEO", std::nullopt}, {"ORVENDA_HOME", home_.root()},
               {"FX_NEXT", next.empty() && keys.empty() ? "" : (Report() ? "OV-RPDEF.EXE" : "OV-FMDEF.EXE")}};
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  std::vector<std::string> FixtureStarts() const {
    std::vector<std::string> starts;
    for (const std::string& line : SplitLines(ReadHostText(Work("fxlog.txt")))) {
      starts.push_back(line.substr(0, line.find(' ')));
    }
    return starts;
  }

  std::string Screen() { return LauncherScreenText(home_.root()); }

  std::string Directory() const { return ReadHostText(Work("QV-DIR.3")); }
  int ActiveList() const { return Word(Directory(), 2); }
  std::size_t EntryAt() const { return kDirRecord * static_cast<std::size_t>(ActiveList()); }
  int ListLayout() const { return Word(Directory(), EntryAt() + 123); }
  int ListDefinition() const { return Word(Directory(), EntryAt() + (Report() ? 129 : 131)); }
  void SetListDefinition(int record) {
    std::string bytes = Directory();
    const std::size_t at = EntryAt() + (Report() ? 129 : 131);
    bytes[at] = static_cast<char>(record & 0xFF);
    bytes[at + 1] = static_cast<char>((record >> 8) & 0xFF);
    std::ofstream(Work("QV-DIR.3"), std::ios::binary) << bytes;
  }

  // Appends the definition to the pair in the installation; its record number.
  int Add(const DefinitionSample& sample) {
    DefinitionHeader header = ZeroDefinitionHeader();
    ReportLayout page;
    page.Title = sample.title;
    page.Width = 60;
    page.HeaderLines = 1;
    page.BodyDepth = static_cast<std::uint8_t>(sample.lines.size() + (sample.field > 0 ? 1 : 0));
    page.SequenceNext = "      101";
    if (!sample.password.empty()) {
      const std::string digest = MakePasswordDigest(sample.password, kReportPasswordLength);
      page.Password[0] = static_cast<std::uint8_t>(digest.size());
      std::copy(digest.begin(), digest.end(), page.Password.begin() + 1);
    }
    WriteReportLayout(page, header);
    header.LayoutNumber = static_cast<std::int16_t>(sample.layout < 0 ? ListLayout() + 1 : ListLayout());
    header.FirstField = -1;
    int row = 1;
    for (const std::string& line : sample.lines) {
      DefinitionField item{};
      item.Text = line;
      item.Length = static_cast<std::uint8_t>(line.size());
      item.Column = 1;
      item.Row = static_cast<std::uint8_t>(row++);
      item.Color = 0;
      item.Background = 0x71;
      item.Kind = kTextItem;
      AppendScreenField(header, item);
    }
    if (sample.field > 0) {
      DefinitionField item{};
      item.Text = "Field_____________________";
      item.Length = 26;
      item.Column = 5;
      item.Row = static_cast<std::uint8_t>(row);
      const auto code = static_cast<std::uint16_t>(-sample.field);
      item.Color = static_cast<std::uint8_t>(code >> 8);
      item.Background = static_cast<std::uint8_t>(code & 0xFF);
      item.Kind = kInputItem;
      item.RecordOffset = 999;  // what another installation's layout had there
      AppendScreenField(header, item);
    }
    int record = -1;
    EXPECT_EQ(SaveScreen(header, record, HeaderFile(), FieldFile()), 0);
    FreeScreenFields(header, 0);
    return record;
  }

  std::string Header(int n) const {
    return ReadHostText(Work(HeaderFile())).substr(static_cast<std::size_t>(n) * kHeaderSize, kHeaderSize);
  }
  int Count() const { return static_cast<int>(ReadHostText(Work(HeaderFile())).size() / kHeaderSize); }
  std::string Title(int n) const { return PString(Header(n), 0, 30); }
  bool Deleted(int n) const { return Header(n).at(91) != 0; }
  // The items of definition n, each as its field record with the chain link cleared.
  std::vector<std::string> Items(int n, const std::string& header_file = "", const std::string& field_file = "") const {
    const std::string headers = ReadHostText(header_file.empty() ? Work(HeaderFile()) : header_file);
    const std::string fields = ReadHostText(field_file.empty() ? Work(FieldFile()) : field_file);
    const std::string header = headers.substr(static_cast<std::size_t>(n) * kHeaderSize, kHeaderSize);
    std::vector<std::string> items;
    const int first = Word(header, 70);
    int at = first;
    for (int steps = 0; at >= 0 && steps < 200; ++steps) {
      std::string f = fields.substr(static_cast<std::size_t>(at) * kFieldSize, kFieldSize);
      at = Word(f, 98);
      f[98] = f[99] = '\0';
      items.push_back(f);
      if (at == first) break;
    }
    return items;
  }

 private:
  void Provide(const std::string& program, const std::string& target) {
    fs::create_symlink(target, programs_ + "/" + program);
  }

  std::string program_;
  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

TEST(DefinitionDirectory, UseMakesTheChosenDefinitionTheListsAndRunsTheReportProgram) {
  DefinitionHome home;
  const int first = home.Add({"Phone List", 0, "", {"PHONE LIST"}});
  const int second = home.Add({"Mailing Count", 0, "", {"COUNT"}});
  (void)first;
  const ChildResult r = home.Launch("Down F2");
  ASSERT_EQ(r.status, 0) << r.err << home.Screen();
  EXPECT_EQ(home.ListDefinition(), second);
  EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-rept"}));
  EXPECT_FALSE(fs::exists(home.Work("choos.$$$")));
}

TEST(DefinitionDirectory, TheFormBuildUsesTheFormsPairAndRunsTheFormsProgram) {
  DefinitionHome home("ov-fmdef");
  home.Add({"Invoice", 0, "", {"INVOICE"}});
  const int second = home.Add({"Order Form", 0, "", {"ORDER"}});
  const ChildResult r = home.Launch("B Return");  // the letter of the second row moves the bar there
  ASSERT_EQ(r.status, 0) << r.err << home.Screen();
  EXPECT_EQ(home.ListDefinition(), second);
  EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-forms"}));
}

TEST(DefinitionDirectory, AProtectedDefinitionAsksItsPasswordBeforeItsPreviewAndIsUsedOnce) {
  const struct {
    std::string keys;
    int chosen;          // -1: the list's definition is left alone
    std::string then;
    const char* note;
  } cases[] = {
      {"Down \"WRONG\" Return Return \"secret\" Return F2", 1, "ov-rept",
       "a wrong answer, then the password: previewed, used without asking again"},
      {"Down F10 F2 F10 F10 \"Y\"", -1, "ov-main", "F10 at the preview and at use: nothing chosen"},
      {"Down \"A\" Return Return \"B\" Return Return \"C\" Return Return F2 F10 F10 \"Y\"", -1, "ov-main",
       "three wrong answers refuse the preview"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    DefinitionHome home;
    home.Add({"Open Report", 0, "", {"OPEN"}});
    const int secret = home.Add({"Secret Report", 0, "SECRET", {"SALARIES"}});
    const ChildResult r = home.Launch(c.keys);
    ASSERT_EQ(r.status, 0) << r.err << home.Screen();
    EXPECT_EQ(home.ListDefinition(), c.chosen < 0 ? -1 : secret);
    EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-main", c.then}));
    // The password is kept as a digest: its text is nowhere in the file.
    EXPECT_EQ(ReadHostText(home.Work("QV86.RPT")).find("SECRET"), std::string::npos);
  }
}

TEST(DefinitionDirectory, DeletingTheListsReportClearsItAndLeavingGoesBackToTheMainProgram) {
  DefinitionHome home;
  const int kept = home.Add({"Keep Me", 0, "", {"KEEP"}});
  const int gone = home.Add({"Delete Me", 0, "", {"GONE"}});
  home.SetListDefinition(gone);
  const ChildResult r = home.Launch("F5 \"Y\" F10 \"Y\"");
  ASSERT_EQ(r.status, 0) << r.err << home.Screen();
  EXPECT_TRUE(home.Deleted(gone));
  EXPECT_FALSE(home.Deleted(kept));
  EXPECT_EQ(home.ListDefinition(), -1);
  EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-main"}));
}

TEST(DefinitionDirectory, SearchAllLayoutsAndSortPickTheEntries) {
  const struct {
    std::string keys;
    std::string chosen;  // title of the definition used
    const char* note;
  } cases[] = {
      {"F8 \"zip*\" Return F2", "ZIP Summary", "a search text ending in * matches the beginning"},
      {"F8 \"Labels By Zip\" Return F2", "Labels By Zip", "a whole name"},
      {"F9 Return End F2", "Other Layout", "all layouts: another layout's definition can be used"},
      {"F9 Down Return Home F2", "Alpha Count", "sorted by name, the first row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    DefinitionHome home;
    home.Add({"Labels By Zip", 0, "", {"A"}});
    home.Add({"ZIP Summary", 0, "", {"B"}});
    home.Add({"Alpha Count", 0, "", {"C"}});
    home.Add({"Other Layout", -1, "", {"D"}});
    const ChildResult r = home.Launch(c.keys);
    ASSERT_EQ(r.status, 0) << r.err << home.Screen();
    ASSERT_GE(home.ListDefinition(), 0);
    EXPECT_EQ(home.Title(home.ListDefinition()), c.chosen);
    EXPECT_FALSE(fs::exists(home.Work("SOWRK.$$$")));
  }
}

TEST(DefinitionDirectory, ALayoutWithoutDefinitionsGoesStraightToANewOne) {
  DefinitionHome home;
  home.Add({"Other Layout", -1, "", {"D"}});
  const ChildResult r = home.Launch("F10 \"Y\"");
  ASSERT_EQ(r.status, 0) << r.err << home.Screen();
  EXPECT_EQ(home.ListDefinition(), -1);
  EXPECT_EQ(home.FixtureStarts().back(), "ov-main");
}

// A definition copied to the floppy folder of one installation and read
// into another one comes back with the same items, bound to the other
// list's layout, its password still a digest.
TEST(DefinitionDirectory, ADefinitionCopiedToAFloppyAndBackIntoAnotherInstallationKeepsItsItems) {
  DefinitionHome from;
  const int sent = from.Add({"Travelling Report", 0, "ROAD", {"HEADING", "DETAIL LINE"}, 2});
  const ChildResult out = from.Launch("\"road\" Return F6 Return Return F10 \"Y\"");
  ASSERT_EQ(out.status, 0) << out.err << from.Screen();
  ASSERT_TRUE(fs::exists(from.Floppy("FMT.RPT"))) << from.Screen();
  const std::string floppy = ReadHostText(from.Floppy("FMT.RPT"));
  ASSERT_EQ(floppy.size(), kHeaderSize);
  EXPECT_EQ(floppy.find("ROAD"), std::string::npos) << "the password travels as its digest";

  DefinitionHome to;
  to.Add({"Local Report", 0, "", {"LOCAL"}});
  fs::copy_file(from.Floppy("FMT.RPT"), to.Floppy("FMT.RPT"));
  fs::copy_file(from.Floppy("FMTFLD.RPT"), to.Floppy("FMTFLD.RPT"));
  const ChildResult in = to.Launch("F7 Return Return \"road\" Return F2");
  ASSERT_EQ(in.status, 0) << in.err << to.Screen();
  ASSERT_EQ(to.Count(), 2);
  EXPECT_EQ(to.ListDefinition(), 1);
  EXPECT_EQ(to.Title(1), "Travelling Report");
  EXPECT_EQ(Word(to.Header(1), 117), to.ListLayout());
  // Everything but the layout, the first field and the ring is the same.
  std::string a = from.Header(sent), b = to.Header(1);
  for (std::size_t at : {70u, 71u, 117u, 118u}) a[at] = b[at] = 0;
  EXPECT_EQ(a, b);
  const std::vector<std::string> sent_items = from.Items(sent);
  const std::vector<std::string> got_items = to.Items(1);
  ASSERT_EQ(got_items.size(), 3u);
  EXPECT_EQ(got_items[0], sent_items[0]);
  EXPECT_EQ(got_items[1], sent_items[1]);
  // The list field is the layout's field 2 again, with that field's record offset.
  EXPECT_EQ(static_cast<unsigned char>(got_items[2][92]), 2) << "a list field";
  EXPECT_EQ(static_cast<std::int16_t>(static_cast<unsigned char>(got_items[2][86]) << 8 |
                                      static_cast<unsigned char>(got_items[2][87])),
            -2);
  EXPECT_NE(Word(got_items[2], 88), 999);
}

TEST(DefinitionDirectory, AFloppyWithoutTheDefinitionFilesIsAskedForAgainOrGivenUp) {
  DefinitionHome home;
  home.Add({"Local Report", 0, "", {"LOCAL"}});
  const ChildResult r = home.Launch("F7 Return Return Return F10 F10 \"Y\"");
  ASSERT_EQ(r.status, 0) << r.err << home.Screen();
  EXPECT_EQ(home.Count(), 1);
  EXPECT_EQ(home.FixtureStarts().back(), "ov-main");
}

}  // namespace
