// A presort on a fresh data home for the program tests: synthetic postal
// tables, a list of generated names (layout, data file, list directory),
// a batch script with a [PRESORT] section, and OV-BULKA run headless
// through the launcher with fixture programs standing in for OV-MAIN
// (fx_chain_a, which names OV-BULKA) and OV-LABRP (fx_chain_b).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/screen/definitions.h"
#include "common/screen/records.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace presort_test {

namespace fs = std::filesystem;

// Record positions of the test layout (from 1; 1..10 is the record header).
inline constexpr int kNameAt = 11, kNameLength = 20;
inline constexpr int kZipAt = 31, kZipLength = 10;
inline constexpr int kRouteAt = 41, kRouteLength = 4;
inline constexpr int kWalkAt = 45, kWalkLength = 4;
inline constexpr int kRecordLength = 48;

// One name of the list.
struct Name {
  std::string Zip;
  std::string Route;
  int Walk = 0;
};

// Synthetic prefix tables: value of prefix p (1..999), 0 where the
// function gives 0.
struct PostalTables {
  std::function<int(int)> Partition = [](int p) { return p == 999 ? 0 : 1 + p % 60; };
  std::function<int(int)> Scf = [](int p) { return p; };
  std::function<int(int)> Adc = [](int p) { return (p / 10) * 10 + 1; };
  std::function<int(int)> PackageTray = [](int p) { return (p / 20) * 20 + 2; };
  std::function<int(int)> FlatsGroup = [](int p) { return p / 50 + 1; };
  std::function<int(int)> Unique = [](int) { return 0; };
  std::function<int(int)> Bmc = [](int p) { return p % 31; };
};

// A generated list of `count` names: ZIP codes over the prefixes 100 to
// 139 (a few ZIP codes with many names, many with a few), routes and
// walking sequences within a ZIP, most ZIP codes with their +4, and about
// one name in a hundred without a USPS ZIP code. The same count always
// gives the same list.
inline std::vector<Name> GeneratedList(int count, int zip_plus4_percent = 95) {
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % below;
  };
  std::vector<Name> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Name name;
    const std::uint32_t kind = next(100);
    if (kind == 0) {
      name.Zip = next(2) == 0 ? "99912" : "K1A 0B1";  // prefix 999 is no USPS prefix; a foreign postcode
    } else {
      // Squaring a uniform draw crowds the names into the low prefixes
      // and the low ZIP codes of each.
      const std::uint32_t p = next(40), q = next(40);
      const int prefix = 100 + static_cast<int>(p * q / 40);
      const std::uint32_t a = next(100), b = next(100);
      const int zip = prefix * 100 + static_cast<int>(a * b / 100);
      char text[16];
      std::snprintf(text, sizeof text, "%05d", zip);
      name.Zip = text;
      if (static_cast<int>(next(100)) < zip_plus4_percent) {
        std::snprintf(text, sizeof text, "-%04u", next(10000));
        name.Zip += text;
      }
      std::snprintf(text, sizeof text, "C%03u", 1 + next(4));
      name.Route = text;
      name.Walk = static_cast<int>(1 + next(900));
    }
    names.push_back(name);
  }
  return names;
}

struct ListSetup {
  int FunctionCode = 7;           // 5..22
  bool ZipPlus4Field = true;      // type 6, else type 5
  bool RouteField = true;
  bool ScriptActive = true;
  std::int16_t OriginZip3 = 100;
  std::string NextProgram = "ov-lbdef.exe";
};

inline void WriteHostBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadHostBytes(const std::string& path) { return ReadHostText(path); }

class PresortHome {
 public:
  PresortHome() {
    fs::create_directories(programs_);
    Provide("ov-main", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a");
    Provide("ov-labrp", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_b");
    Provide("ov-bulka", std::string(ORVENDA_BIN_DIR) + "/ov-bulka");
    WriteTables(PostalTables{});
  }

  TempHome& Home() { return home_; }
  std::string Work(const std::string& name) const { return home_.Work(name); }
  std::string ListFile(const std::string& extension) const { return home_.Work("APRESORT" + extension); }

  void WriteTables(const PostalTables& t) {
    const auto prefix_table = [](const std::function<int(int)>& f) {
      std::string bytes(1998, '\0');
      for (int p = 1; p <= 999; ++p) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(f(p)));
        bytes[static_cast<std::size_t>(2 * (p - 1))] = static_cast<char>(v & 0xFF);
        bytes[static_cast<std::size_t>(2 * (p - 1) + 1)] = static_cast<char>(v >> 8);
      }
      return bytes;
    };
    for (const char* name : {"QV.SDT", "QV.SD2", "QV.SD3"}) WriteHostBytes(Work(name), prefix_table(t.Partition));
    WriteHostBytes(Work("QV.SCF"), prefix_table(t.Scf));
    for (const char* name : {"qv1.804", "qv23.804"}) WriteHostBytes(Work(name), prefix_table(t.Adc));
    for (const char* name : {"QVP1.804", "QVP23.804"}) WriteHostBytes(Work(name), prefix_table(t.PackageTray));
    for (const char* name : {"QV.101", "QV.201", "QV.701"}) WriteHostBytes(Work(name), prefix_table(t.FlatsGroup));
    std::string unique(1000, '\0');
    for (int p = 0; p < 1000; ++p) unique[static_cast<std::size_t>(p)] = static_cast<char>(t.Unique(p));
    WriteHostBytes(Work("QV.UNQ"), unique);
    std::string bmc(2000, '\0');
    for (int p = 0; p < 1000; ++p) {
      const auto v = static_cast<std::uint16_t>(t.Bmc(p));
      bmc[static_cast<std::size_t>(2 * p)] = static_cast<char>(v & 0xFF);
      bmc[static_cast<std::size_t>(2 * p + 1)] = static_cast<char>(v >> 8);
    }
    WriteHostBytes(Work("ov-blktb.bmc"), bmc);
    WriteHostBytes(Work("QV122.63C"), std::string(125, '\0'));
  }

  // The layout, the data file and the list directory of one list, written
  // with the suite's own list routines.
  void WriteList(const std::vector<Name>& names, const ListSetup& setup) {
    WriteLayout(setup);
    DataFile file;
    (void)DeleteDosFile("C:\\ORVENDA\\APRESORT.DAT");
    EXPECT_TRUE(MakeDataFile(file, "C:\\ORVENDA\\APRESORT.DAT", kRecordLength));
    std::vector<std::uint8_t> record(kRecordLength, 0);
    int n = 0;
    for (const Name& name : names) {
      std::fill(record.begin(), record.end(), std::uint8_t{' '});
      std::fill_n(record.begin(), kListRecordHeaderSize, std::uint8_t{0});
      Put(record, kNameAt, kNameLength, "NAME " + std::to_string(++n));
      Put(record, kZipAt, kZipLength, name.Zip);
      Put(record, kRouteAt, kRouteLength, name.Route);
      const std::string walk = name.Walk > 0 ? std::to_string(name.Walk) : std::string();
      Put(record, kWalkAt, kWalkLength, std::string(kWalkLength - walk.size(), ' ') + walk);
      (void)AddRecord(file, record);
    }
    CloseDataFile(file);
    WriteDirectory(static_cast<int>(names.size()), setup);
  }

  // ORVNDA.SCP: [MAIN], then [PRESORT] with the SET lines and CONTINUE.
  void WriteScript(const std::vector<std::string>& set_lines, const std::string& last = "DO CONTINUE") {
    std::string text = "[MAIN]\r\nDO LABELS PRESORT=3\r\n[PRESORT]\r\n";
    for (const std::string& line : set_lines) text += line + "\r\n";
    text += last + "\r\n[PRINT PRESORT]\r\nDO EXIT\r\n";
    WriteHostBytes(Work("ORVNDA.SCP"), text);
  }

  // The launcher with the key file: OV-MAIN's stand-in names OV-BULKA.
  ChildResult Launch(const std::string& keys = "") {
    const std::string key_file = home_.root() + "/keys.txt";
    std::ofstream(key_file) << keys << "\n";
    fs::remove(Work("fxlog.txt"));
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda"};
    run.cwd = Work("");
    run.env = {{"ORVENDA_HEADLESS", "1"},   {"ORVENDA_PROGRAM_DIR", programs_}, {"ORVENDA_KEYS", key_file},
               {"ORVENDA_VIDEO", std::nullopt}, {"FX_NEXT", "OV-BULKA.EXE"}};
    run.timeout_s = 240;
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out) << "the presort did not end";
    return result;
  }

  // The screen the run left, as 25 lines of text.
  std::vector<std::string> Screen() {
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda", "--screen"};
    run.cwd = Work("");
    run.env = {{"ORVENDA_VIDEO", std::nullopt}};
    return SplitLines(RunChildProgram(run).out);
  }
  std::string ScreenText() {
    std::string all;
    for (const std::string& line : Screen()) all += line + "\n";
    return all;
  }

  // The programs that ran, in order (from the fixtures' log; ov-bulka
  // itself logs nothing, so it shows as the gap between them).
  std::vector<std::string> FixtureStarts() const {
    std::vector<std::string> starts;
    for (const std::string& line : SplitLines(ReadHostText(Work("fxlog.txt")))) {
      starts.push_back(line.substr(0, line.find(' ')));
    }
    return starts;
  }

  // QV-DIR.3 header's ScriptActive byte and the list entry's function code.
  int ScriptActive() const { return static_cast<unsigned char>(ReadHostText(Work("QV-DIR.3")).at(114)); }
  int FunctionCode() const {
    const std::string bytes = ReadHostText(Work("QV-DIR.3"));
    return static_cast<unsigned char>(bytes.at(188 + 133)) | (static_cast<unsigned char>(bytes.at(188 + 134)) << 8);
  }

 private:
  void Provide(const std::string& program, const std::string& target) {
    fs::create_symlink(target, programs_ + "/" + program);
  }

  static void Put(std::vector<std::uint8_t>& record, int at, int length, const std::string& text) {
    for (int i = 0; i < length; ++i) {
      record[static_cast<std::size_t>(at - 1 + i)] =
          static_cast<std::uint8_t>(i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : ' ');
    }
  }

  static DefinitionField Item(std::string text, int row) {
    DefinitionField field;
    field.Text = std::move(text);
    field.Column = 2;
    field.Row = static_cast<std::uint8_t>(row);
    return field;
  }
  static DefinitionField Input(FieldType type, int at, int length, int row) {
    DefinitionField field;
    field.Kind = kInputItem;
    field.FieldType = FieldTypeCode(type);
    field.RecordOffset = static_cast<std::int16_t>(at);
    field.Length = static_cast<std::uint8_t>(length);
    field.CharClass = InputClassForType(field.FieldType);
    field.Column = 20;
    field.Row = static_cast<std::uint8_t>(row);
    return field;
  }

  void WriteLayout(const ListSetup& setup) {
    for (const char* name : {"QV86.LAY", "QV86FLD.LAY"}) fs::remove(Work(name));
    DefinitionHeader layout = ZeroDefinitionHeader();
    layout.Title = "Presort Test";
    layout.Left = 2;
    layout.Top = 2;
    layout.Right = 79;
    layout.Bottom = 22;
    layout.FirstField = -1;
    layout.LayoutNumber = -1;
    SetLayoutRecordLength(layout, kRecordLength);
    AppendScreenField(layout, Item("Name", 1));
    AppendScreenField(layout, Input(FieldType::TextField, kNameAt, kNameLength, 1));
    AppendScreenField(layout, Item("ZIP Code", 2));
    AppendScreenField(layout, Input(setup.ZipPlus4Field ? FieldType::ZipPlus4Field : FieldType::ZipCodeField, kZipAt,
                                    kZipLength, 2));
    if (setup.RouteField) {
      AppendScreenField(layout, Item("Route", 3));
      AppendScreenField(layout, Input(FieldType::CarrierRouteField, kRouteAt, kRouteLength, 3));
      AppendScreenField(layout, Item("Walk Sequence", 4));
      AppendScreenField(layout, Input(FieldType::WalkingSequenceField, kWalkAt, kWalkLength, 4));
    }
    int record = -1;
    EXPECT_EQ(SaveScreen(layout, record, "QV86.LAY", "QV86FLD.LAY"), 0);
    FreeScreenFields(layout, 0);
  }

  void WriteDirectory(int names, const ListSetup& setup) {
    DirectoryHeader header{};
    header.ListCount = 1;
    header.ActiveList = 1;
    header.MouseStepX = 8;
    header.MouseStepY = 16;
    header.ScriptActive = setup.ScriptActive ? 1 : 0;
    header.ScriptLine = setup.ScriptActive ? 2 : 0;
    header.NextProgram.Set(setup.NextProgram);
    header.OriginZip3 = setup.OriginZip3;
    header.NameSplitChar = '^';
    ListEntry entry{};
    entry.Description.Set("Presort Test");
    entry.DataDrive = 'C';
    entry.GroupChar = 'A';
    entry.ListName.Set("PRESORT");
    entry.LayoutNumber = 0;
    entry.LabelDefinition = -1;
    entry.ReportDefinition = -1;
    entry.FormDefinition = -1;
    entry.TitleDefinition = -1;
    entry.SelectionSet = -1;
    entry.FunctionCode = static_cast<std::int16_t>(setup.FunctionCode);
    entry.RecordCount.Set(static_cast<std::uint32_t>(names));
    entry.DeletedCount.Set(0);
    entry.HiddenCount.Set(0);
    entry.RecordLength = kRecordLength;
    std::string bytes(2 * kDirectoryRecordSize, '\0');
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    EncodeDirectoryHeader(header, Bytes(data, kDirectoryRecordSize));
    EncodeListEntry(entry, Bytes(data + kDirectoryRecordSize, kDirectoryRecordSize));
    WriteHostBytes(Work("QV-DIR.3"), bytes);
  }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

}  // namespace presort_test
