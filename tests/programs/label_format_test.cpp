// OV-LBDEF through the launcher on a fresh installation: a fixture plays
// OV-MAIN (fx_chain_a names the label format program) and another OV-LABRP
// (fx_chain_b ends the run), the key file drives the label format program.
// The tests read QV86.LAB / QV86FLD.LAB and QV-DIR.3 at the offsets of their
// record layouts, and the fixtures' log tells which program ran next. A
// batch script run goes through the real OV-MAIN.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/launcher_screen.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

struct LabelItem {
  int kind = 0;
  std::string text;
  int column = 0;
  int row = 0;
};

struct StoredFormat {
  std::string bytes;  // the 125-byte header record
  std::string Title() const { return PString(bytes, 0, 30); }
  int At(std::size_t offset) const { return static_cast<unsigned char>(bytes.at(offset)); }
  int Across() const { return Word(bytes, 115); }
  int Layout() const { return Word(bytes, 117); }
  int Width() const { return At(63) - At(61) + 1; }
  int Lines() const { return At(64) - At(62) + 1; }
  std::vector<LabelItem> items;
};

class LabelFormatHome {
 public:
  LabelFormatHome() {
    fs::create_directories(programs_);
    Provide("ov-main", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a");
    Provide("ov-labrp", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_b");
    Provide("ov-lbdef", std::string(ORVENDA_BIN_DIR) + "/ov-lbdef");
    // The first run installs the suite; the stand-in OV-MAIN ends it at once.
    Launch("", "");
  }

  std::string Work(const std::string& name) const { return home_.Work(name); }

  ChildResult Launch(const std::string& keys, const std::string& next = "OV-LBDEF.EXE",
                     const std::vector<std::string>& arguments = {}) {
    const std::string key_file = home_.root() + "/keys.txt";
    std::ofstream(key_file) << keys << "\n";
    fs::remove(Work("fxlog.txt"));
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda"};
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    run.cwd = Work("");
    run.env = {{"ORVENDA_HEADLESS", "1"}, {"ORVENDA_PROGRAM_DIR", programs_}, {"ORVENDA_KEYS", key_file},
               {"ORVENDA_VIDEO", std::nullopt}, {"ORVENDA_HOME", home_.root()}, {"FX_NEXT", next}};
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  void UseRealMainProgram() {
    fs::remove(programs_ + "/ov-main");
    Provide("ov-main", std::string(ORVENDA_BIN_DIR) + "/ov-main");
  }

  // The programs that ran after OV-LBDEF, by the fixtures' log.
  std::vector<std::string> FixtureStarts() const {
    std::vector<std::string> starts;
    for (const std::string& line : SplitLines(ReadHostText(Work("fxlog.txt")))) {
      starts.push_back(line.substr(0, line.find(' ')));
    }
    return starts;
  }

  std::string Screen() { return LauncherScreenText(home_.root()); }

  // QV-DIR.3: the active list and its entry's fields.
  std::string Directory() const { return ReadHostText(Work("QV-DIR.3")); }
  int ActiveList() const { return Word(Directory(), 2); }
  int LabelDefinition() const { return Word(Directory(), kDirRecord * static_cast<std::size_t>(ActiveList()) + 127); }
  int ListLayout() const { return Word(Directory(), kDirRecord * static_cast<std::size_t>(ActiveList()) + 123); }
  // Writes the header's NextProgram (string[14] at 65).
  void SetNextProgram(const std::string& name) {
    std::string bytes = Directory();
    bytes[65] = static_cast<char>(name.size());
    for (std::size_t i = 0; i < 14; ++i) bytes[66 + i] = i < name.size() ? name[i] : '\0';
    std::ofstream(Work("QV-DIR.3"), std::ios::binary) << bytes;
  }

  int FormatCount() const { return static_cast<int>(ReadHostText(Work("QV86.LAB")).size() / kHeaderSize); }
  StoredFormat Format(int n) const {
    StoredFormat format;
    const std::string headers = ReadHostText(Work("QV86.LAB"));
    const std::string fields = ReadHostText(Work("QV86FLD.LAB"));
    format.bytes = headers.substr(static_cast<std::size_t>(n) * kHeaderSize, kHeaderSize);
    const int first = Word(format.bytes, 70);
    int at = first;
    for (int steps = 0; at >= 0 && steps < 200; ++steps) {
      const std::string f = fields.substr(static_cast<std::size_t>(at) * kFieldSize, kFieldSize);
      format.items.push_back({static_cast<unsigned char>(f[92]), PString(f, 0, 80), static_cast<unsigned char>(f[84]),
                              static_cast<unsigned char>(f[85])});
      at = Word(f, 98);
      if (at == first) break;
    }
    return format;
  }
  // The record numbers of the formats of the list's layout that are not deleted.
  std::vector<int> LayoutFormats() const {
    std::vector<int> records;
    for (int n = 0; n < FormatCount(); ++n) {
      const StoredFormat f = Format(n);
      if (f.Layout() == ListLayout() && f.At(91) == 0) records.push_back(n);
    }
    return records;
  }

  void AddFormats(const std::string& source_text) {
    const std::string source = home_.root() + "/labels.txt";
    std::ofstream(source) << source_text;
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orv-labeldefs", source, Work("")};
    const ChildResult r = RunChildProgram(run);
    ASSERT_EQ(r.status, 0) << r.err;
  }

 private:
  void Provide(const std::string& program, const std::string& target) {
    fs::create_symlink(target, programs_ + "/" + program);
  }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

// A new format: the device screen (slot 0, 3 across, width 30), four fields
// of the list, the address block barcode from the special menu, saved as
// "SHIP 3-UP".
constexpr const char* kNewThreeAcrossKeys =
    "F3 Return Return Return \"3\" Return Return \"30\" F2 "
    "Return Return Return Return Return Return Return Return "
    "F4 \"I\" Return Return "
    "F2 \"SHIP 3-UP\" Return";

TEST(LabelFormatProgram, NewThreeAcrossFormatWithBarcodeIsSavedAndBecomesTheListsFormat) {
  LabelFormatHome home;
  const int before = home.FormatCount();
  const ChildResult r = home.Launch(kNewThreeAcrossKeys);
  ASSERT_EQ(r.status, 0) << r.err << home.Screen();
  ASSERT_EQ(home.FormatCount(), before + 1);
  const StoredFormat f = home.Format(before);
  EXPECT_EQ(f.Title(), "SHIP 3-UP");
  EXPECT_EQ(f.Across(), 3);
  EXPECT_EQ(f.Width(), 30);
  EXPECT_EQ(f.Lines(), 5);
  EXPECT_EQ(f.At(120), 4) << "gap";
  EXPECT_EQ(f.At(57), 'W') << "address block barcode";
  EXPECT_EQ(f.At(49), 'Y') << "with the delivery point digits";
  EXPECT_EQ(f.Layout(), home.ListLayout());
  ASSERT_EQ(f.items.size(), 5u);
  EXPECT_EQ(f.items[0].kind, 2);
  EXPECT_EQ(f.items[0].text, "First Name");
  EXPECT_EQ(f.items[0].column, 1);
  EXPECT_EQ(f.items[0].row, 1);
  // A field wider than the room left is cut at the text width (26).
  EXPECT_EQ(f.items[2].text, "Address__________________");
  EXPECT_EQ(f.items[4].kind, 1);
  EXPECT_EQ(static_cast<unsigned char>(f.items[4].text[0]), 222);
  EXPECT_EQ(f.items[4].text.size(), 29u);
  EXPECT_EQ(home.LabelDefinition(), before);
  EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-labrp"}));
}

TEST(LabelFormatProgram, SequenceNumberTakesItsStartingCountOrIsAbandonedWithoutOne) {
  const struct {
    std::string count;
    std::string item;           // the sequence item's text; empty: none placed
    std::string sequence_next;  // as stored in the header
    const char* note;
  } cases[] = {
      {"100", "\xEE    100", "    100", "zero padded, the count right-justified in 7"},
      {"0", "", "", "no count: the item is dropped and the start count emptied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    LabelFormatHome home;
    const int before = home.FormatCount();
    // The device screen as in the test above, the sequence number from the
    // special menu (right-justified with zeros), then the first list field.
    const ChildResult r = home.Launch(std::string("F3 Return Return Return \"3\" Return Return \"30\" F2 ") +
                                      "F4 \"R\" Return \"" + c.count + "\" Return Return " +
                                      (c.item.empty() ? "Return " : "") + "F2 \"SEQ\" Return");
    ASSERT_EQ(r.status, 0) << r.err << home.Screen();
    ASSERT_EQ(home.FormatCount(), before + 1);
    const StoredFormat f = home.Format(before);
    EXPECT_EQ(PString(f.bytes, 34, 7), c.sequence_next);
    bool found = false;
    for (const LabelItem& item : f.items) {
      if (item.kind == 1 && (item.text[0] == '\xEE' || item.text[0] == '\xE4')) {
        found = true;
        EXPECT_EQ(item.text, c.item);
      }
    }
    EXPECT_EQ(found, !c.item.empty());
  }
}

// Leaving the directory (F10, Y) and giving up an edit (F10, Y in the
// editor) both chain at once, never back to the directory: to where the
// program was started from.
TEST(LabelFormatProgram, LeavingTheDirectoryOrGivingUpAnEditChainsToWhereTheProgramWasStartedFrom) {
  const struct {
    std::string next_program;
    std::string keys;
    bool files_kept;
    std::string then;
    const char* note;
  } cases[] = {
      {"OV-LABRP.EXE", "F10 \"Y\"", false, "ov-main", "from the main menu: presort files erased, back to OV-MAIN"},
      {"From_Labrp", "F10 \"Y\"", true, "ov-labrp", "from the label printing program: back there, files kept"},
      {"OV-LABRP.EXE", "F4 F2 F10 \"Y\"", false, "ov-main", "an edit given up from the main menu: back to OV-MAIN"},
      {"From_Labrp", "F4 F2 F10 \"Y\"", true, "ov-labrp", "an edit given up from the label printing program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    LabelFormatHome home;
    home.SetNextProgram(c.next_program);
    const int format = home.LabelDefinition();
    for (const char* extension : {".SRT", ".TOT", ".PPF", ".SCK", ".PRE"}) {
      std::ofstream(home.Work(std::string("0PRESORT") + extension)) << "x";
    }
    const ChildResult r = home.Launch(c.keys);
    ASSERT_EQ(r.status, 0) << r.err << home.Screen();
    for (const char* extension : {".SRT", ".TOT", ".PPF", ".SCK", ".PRE"}) {
      EXPECT_EQ(fs::exists(home.Work(std::string("0PRESORT") + extension)), c.files_kept) << extension;
    }
    EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-main", c.then}));
    EXPECT_EQ(home.LabelDefinition(), format) << "leaving changes no format";
  }
}

TEST(LabelFormatProgram, DeletingTheListsFormatMarksItsRecordAndClearsTheList) {
  LabelFormatHome home;
  const int format = home.LabelDefinition();
  ASSERT_GE(format, 0);
  const std::vector<int> before = home.LayoutFormats();
  const ChildResult r = home.Launch("F5 \"Y\" F10 \"Y\"");
  ASSERT_EQ(r.status, 0) << r.err << home.Screen();
  EXPECT_EQ(home.Format(format).At(91), 1) << "the record is marked deleted";
  EXPECT_EQ(home.LabelDefinition(), -1);
  EXPECT_EQ(home.LayoutFormats().size(), before.size() - 1);
  EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-main"}));
}

TEST(LabelFormatProgram, EditedFormatSavedWithoutOverwriteIsAppendedAndTheOldOneStays) {
  LabelFormatHome home;
  const int format = home.LabelDefinition();
  ASSERT_GE(format, 0);
  const StoredFormat old = home.Format(format);
  const int count = home.FormatCount();
  // Edit, confirm the device screen, save: overwrite "N", a new name.
  const ChildResult r = home.Launch("F4 F2 F2 \"N\" Return \"COPY OF IT\" Return");
  ASSERT_EQ(r.status, 0) << r.err << home.Screen();
  ASSERT_EQ(home.FormatCount(), count + 1);
  EXPECT_EQ(home.Format(format).bytes, old.bytes);
  const StoredFormat copy = home.Format(count);
  EXPECT_EQ(copy.Title(), "COPY OF IT");
  EXPECT_EQ(copy.Across(), old.Across());
  ASSERT_EQ(copy.items.size(), old.items.size());
  for (std::size_t i = 0; i < copy.items.size(); ++i) {
    EXPECT_EQ(copy.items[i].text, old.items[i].text) << i;
    EXPECT_EQ(copy.items[i].column, old.items[i].column) << i;
    EXPECT_EQ(copy.items[i].row, old.items[i].row) << i;
  }
  EXPECT_EQ(home.LabelDefinition(), count);
  EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-labrp"}));
}

TEST(LabelFormatProgram, ScriptPicksTheFormatByTitleOrNumber) {
  const struct {
    std::string labels;
    std::string title;  // of the format chosen; empty: the list keeps its format
    const char* note;
  } cases[] = {
      {"SHIP*", "Shipping 3-Up", "a star: the first title that begins so, in any case"},
      {"SHIP", "Ship", "no star: only the title as it stands"},
      {"\"NO SUCH*\"", "", "a title not found changes nothing"},
      {"99", "", "a number beyond the directory changes nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    LabelFormatHome home;
    home.AddFormats(
        "[Shipping 3-Up]\nlayout = 6\nsize = 30 x 5\nacross = 3\ngap = 2\nfield = 1 1 10 First Name\n\n"
        "[Ship]\nlayout = 6\nsize = 30 x 5\nacross = 3\ngap = 2\nfield = 1 1 14 Last Name\n");
    home.UseRealMainProgram();
    const int kept = home.LabelDefinition();
    std::ofstream(home.Work("SHIP.SCP")) << "[MAIN]\r\nDO LABELS=" << c.labels << "\r\n";
    const ChildResult r = home.Launch("", "", {"SHIP.SCP"});
    ASSERT_EQ(r.status, 0) << r.err << home.Screen();
    EXPECT_EQ(home.FixtureStarts(), (std::vector<std::string>{"ov-labrp"}));
    if (c.title.empty()) {
      EXPECT_EQ(home.LabelDefinition(), kept);
    } else {
      ASSERT_GE(home.LabelDefinition(), 0);
      EXPECT_EQ(home.Format(home.LabelDefinition()).Title(), c.title);
    }
  }
}

}  // namespace
