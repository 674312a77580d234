// A list to presort, made the way the suite's own programs make one: the
// synthetic postal prefix tables, a layout with ZIP, carrier route and
// walking sequence fields, the data file and the list directory, and a
// batch script with a [PRESORT] section. Used by the presort's program
// tests and its benchmark; it includes no test framework.
#pragma once

#include <cstdint>
#include <cstdio>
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
#include "platform/dos.h"

namespace presort_test {

inline void WriteHostBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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


// Host path of a file in the work directory `work` (a folder ending "/").
inline std::string WorkPath(const std::string& work, const std::string& name) { return work + name; }

inline void WritePostalTables(const std::string& work, const PostalTables& t) {
  const auto prefix_table = [](const std::function<int(int)>& f) {
    std::string bytes(1998, '\0');
    for (int p = 1; p <= 999; ++p) {
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(f(p)));
      bytes[static_cast<std::size_t>(2 * (p - 1))] = static_cast<char>(v & 0xFF);
      bytes[static_cast<std::size_t>(2 * (p - 1) + 1)] = static_cast<char>(v >> 8);
    }
    return bytes;
  };
  for (const char* name : {"QV.SDT", "QV.SD2", "QV.SD3"}) WriteHostBytes(work + name, prefix_table(t.Partition));
  WriteHostBytes(work + "QV.SCF", prefix_table(t.Scf));
  for (const char* name : {"qv1.804", "qv23.804"}) WriteHostBytes(work + name, prefix_table(t.Adc));
  for (const char* name : {"QVP1.804", "QVP23.804"}) WriteHostBytes(work + name, prefix_table(t.PackageTray));
  for (const char* name : {"QV.101", "QV.201", "QV.701"}) WriteHostBytes(work + name, prefix_table(t.FlatsGroup));
  std::string unique(1000, '\0');
  for (int p = 0; p < 1000; ++p) unique[static_cast<std::size_t>(p)] = static_cast<char>(t.Unique(p));
  WriteHostBytes(work + "QV.UNQ", unique);
  std::string bmc(2000, '\0');
  for (int p = 0; p < 1000; ++p) {
    const auto v = static_cast<std::uint16_t>(t.Bmc(p));
    bmc[static_cast<std::size_t>(2 * p)] = static_cast<char>(v & 0xFF);
    bmc[static_cast<std::size_t>(2 * p + 1)] = static_cast<char>(v >> 8);
  }
  WriteHostBytes(work + "ov-blktb.bmc", bmc);
  WriteHostBytes(work + "QV122.63C", std::string(125, '\0'));
}

namespace detail {

inline void Put(std::vector<std::uint8_t>& record, int at, int length, const std::string& text) {
  for (int i = 0; i < length; ++i) {
    record[static_cast<std::size_t>(at - 1 + i)] =
        static_cast<std::uint8_t>(i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : ' ');
  }
}

inline DefinitionField Item(std::string text, int row) {
  DefinitionField field;
  field.Text = std::move(text);
  field.Column = 2;
  field.Row = static_cast<std::uint8_t>(row);
  return field;
}

inline DefinitionField Input(FieldType type, int at, int length, int row) {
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

// QV86.LAY / QV86FLD.LAY with the one layout of the list (record 0).
inline bool WriteLayout(const std::string& work, const ListSetup& setup) {
  for (const char* name : {"QV86.LAY", "QV86FLD.LAY"}) std::filesystem::remove(work + name);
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
  const bool saved = SaveScreen(layout, record, "QV86.LAY", "QV86FLD.LAY") == 0;
  FreeScreenFields(layout, 0);
  return saved;
}

inline void WriteDirectory(const std::string& work, int names, const ListSetup& setup) {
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
  WriteHostBytes(work + "QV-DIR.3", bytes);
}

}  // namespace detail

// The layout, the data file C:APRESORT.DAT and the list directory of one
// list, written with the suite's own list routines (the DOS layer's C: must
// map to the folder above `work`). False when a file could not be made.
inline bool WritePresortList(const std::string& work, const std::vector<Name>& names, const ListSetup& setup) {
  if (!detail::WriteLayout(work, setup)) return false;
  DataFile file;
  (void)DeleteDosFile("C:\\ORVENDA\\APRESORT.DAT");
  if (!MakeDataFile(file, "C:\\ORVENDA\\APRESORT.DAT", kRecordLength)) return false;
  std::vector<std::uint8_t> record(kRecordLength, 0);
  int n = 0;
  for (const Name& name : names) {
    std::fill(record.begin(), record.end(), std::uint8_t{' '});
    std::fill_n(record.begin(), kListRecordHeaderSize, std::uint8_t{0});
    detail::Put(record, kNameAt, kNameLength, "NAME " + std::to_string(++n));
    detail::Put(record, kZipAt, kZipLength, name.Zip);
    detail::Put(record, kRouteAt, kRouteLength, name.Route);
    const std::string walk = name.Walk > 0 ? std::to_string(name.Walk) : std::string();
    detail::Put(record, kWalkAt, kWalkLength, std::string(kWalkLength - walk.size(), ' ') + walk);
    (void)AddRecord(file, record);
  }
  CloseDataFile(file);
  detail::WriteDirectory(work, static_cast<int>(names.size()), setup);
  return true;
}

// ORVNDA.SCP: [MAIN], then [PRESORT] with the SET lines and CONTINUE.
inline void WritePresortScript(const std::string& work, const std::vector<std::string>& set_lines,
                               const std::string& last = "DO CONTINUE") {
  std::string text = "[MAIN]\r\nDO LABELS PRESORT=3\r\n[PRESORT]\r\n";
  for (const std::string& line : set_lines) text += line + "\r\n";
  text += last + "\r\n[PRINT PRESORT]\r\nDO EXIT\r\n";
  WriteHostBytes(work + "ORVNDA.SCP", text);
}

}  // namespace presort_test
