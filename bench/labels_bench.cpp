// The label run: 1,000,000 labels 3 across with address block barcodes in
// bar characters (BARCHARS.TXT on the disk file slot), printed to a disk
// file, against writing the same bytes with one buffered write loop.
//
// The records come from 1,000 generated names held in memory and handed to
// the engine as its record source, so the figure is the engine's: item
// texts, squeezing and close-up, the barcode lines, the row lines and the
// destination file.
//
//   labels_bench [--labels N] [--keep]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/sequence.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/screen/progress.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "tests/common/output/label_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The processor time the process has used so far, in user code and in the
// kernel (the writes).
struct CpuTimes {
  // Both fields are in seconds.
  double user = 0;
  double system = 0;
};
// Covers all threads of the process. Each time comes as whole seconds and microseconds: 2 s and
// 250,000 us give 2.25.
CpuTimes CpuTimesNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}
// Processor time can differ from the elapsed time: waiting for the disk adds only to the latter,
// and several threads can add up to more than it.
CpuTimes CpuTimesSince(const CpuTimes& start) {
  const CpuTimes now = CpuTimesNow();
  return {now.user - start.user, now.system - start.system};
}

// Positions count from 1, and the name starts right after the 10-byte header. Several lengths come
// from the postal field constants while the positions are fixed here, so the gaps set the limits:
// 25 for company, 30 for street, 18 for city, 2 for state and 11 for ZIP. A longer field would run
// into its neighbour or past the record.
constexpr int kNameAt = 11, kNameLength = 24;
constexpr int kCompanyAt = 35, kCompanyLength = kCompanyFieldLength;
constexpr int kStreetAt = 60, kStreetLength = kStreetFieldLength;
constexpr int kCityAt = 90, kCityLength = kCityFieldLength;
constexpr int kStateAt = 108, kStateLength = kStateFieldLength;
constexpr int kZipAt = 110, kZipLength = kZipFieldLength;
constexpr int kRecordLength = 120;
constexpr int kDistinctRecords = 1000;

// Filled once by MakeRecords before the clock starts and only read during the run, so fetching a
// record costs a memory copy and no disk access.
std::vector<std::array<std::uint8_t, kRecordLength>> records;
// Global because the NextRecord hook has no parameter that could carry the limit.
long label_count = 1'000'000;

void MakeRecords() {
  std::mt19937_64 random(42);
  const char* first[] = {"JOHN", "MARY", "ROBERT", "LINDA", "JAMES", "SUSAN", "DAVID", "KAREN"};
  const char* last[] = {"SMITH", "JOHNSON", "WILLIAMS", "BROWN", "JONES", "GARCIA", "MILLER", "DAVIS"};
  const char* street[] = {"MAIN ST", "OAK AVE", "ELM ST", "PARK BLVD", "LAKE SHORE DR", "FIFTH AVE"};
  const char* city[] = {"SPRINGFIELD", "PEORIA", "BOSTON", "AMES", "DOVER", "CHICAGO"};
  for (int n = 0; n < kDistinctRecords; ++n) {
    std::array<std::uint8_t, kRecordLength> r{};
    r.fill(' ');
    // The header is binary and stays zero, while the fields after it are padded with blanks.
    std::fill_n(r.begin(), 10, std::uint8_t{0});
    // Last name first with a caret between, as in "SMITH^JOHN". The longest pair has 15
    // characters, which fits the 24 of the field.
    PutRecordField(r, kNameAt, kNameLength, std::string(last[random() % 8]) + "^" + first[random() % 8]);
    // About one record in three keeps a blank company, which gives the run empty lines to squeeze
    // as well as full ones.
    if (random() % 3 != 0) PutRecordField(r, kCompanyAt, kCompanyLength, "COMPANY " + std::to_string(random() % 500));
    PutRecordField(r, kStreetAt, kStreetLength, std::to_string(random() % 9000 + 1) + " " + street[random() % 6]);
    PutRecordField(r, kCityAt, kCityLength, city[random() % 6]);
    PutRecordField(r, kStateAt, kStateLength, "IL");
    char zip[16];
    // About a quarter of the records get a five-digit ZIP and the others ZIP+4, so the barcode
    // line is built from both lengths. The longer form takes 10 characters and the terminator,
    // within the 16 bytes.
    if (random() % 4 == 0) std::snprintf(zip, sizeof zip, "%05d", static_cast<int>(random() % 99999));
    else std::snprintf(zip, sizeof zip, "%05d-%04d", static_cast<int>(random() % 99999), static_cast<int>(random() % 9999));
    PutRecordField(r, kZipAt, kZipLength, zip);
    records.push_back(r);
  }
}

// There is nothing to open, so this only reports success.
bool BeginRecords() { return true; }
// The return value tells whether the records are at an end: true past the last label, false when a
// record was delivered. Positions count from 1 and wrap round the generated set, so 1000 takes
// records[999] and 1001 takes records[0] again.
bool NextRecord(std::uint32_t position, bool& skip) {
  if (position > static_cast<std::uint32_t>(label_count)) return true;
  const auto& r = records[(position - 1) % kDistinctRecords];
  std::copy(r.begin(), r.end(), ListDatabase.RecordBuffer.begin());
  // The record number follows the position and not the repeated data, so each label still belongs
  // to a record number of its own.
  ListDatabase.CurrentRecordNumber = position;
  skip = false;
  return false;
}
void EndRecords() {}

// 3 across, 40 columns with a gap of 2, 6 lines: name, company, street,
// city, state and ZIP, the address block barcode on line 6.
bool MakeLabel() {
  // The numbers returned here are what the placing calls below use to name the fields, so the
  // fields have to be added first.
  const int name = AddLayoutField("Name", FieldType::TextField, kNameAt, kNameLength);
  const int company = AddLayoutField("Company", FieldType::TextField, kCompanyAt, kCompanyLength);
  const int street = AddLayoutField("Street", FieldType::DeliveryAddressField, kStreetAt, kStreetLength);
  const int city = AddLayoutField("City", FieldType::CityField, kCityAt, kCityLength);
  const int state = AddLayoutField("State", FieldType::StateField, kStateAt, kStateLength);
  const int zip = AddLayoutField("Zip", FieldType::ZipCodeField, kZipAt, kZipLength);
  // Runs once the fields are all on the record screen; one added later would not be seen by this
  // call.
  LocatePostalFields(Screens.RecordScreen);
  LabelEditState edit;
  edit.format.Title = "Bench Labels";
  edit.format.PrinterNumber = kSlotDiskFile;
  edit.format.LabelsAcross = 3;
  edit.format.LabelGap = 2;
  edit.format.LabelMargin = 0;
  edit.format.LayoutNumber = 0;
  edit.format.BarcodeType = 'W';
  // Three labels of 40 columns with two gaps of 2 make rows 124 columns wide. The grid is laid out
  // from this format, so SetGridGeometry has to come after it and before anything is locked into
  // the grid.
  SetLabelGeometry(edit.format, 40, 6);
  SetGridGeometry(edit);
  LockFieldIntoGrid(edit, name, kNameLength, {1, 1});
  PlaceAddressLines(edit, {company, street, city, state, zip});
  LockSpecialIntoGrid(edit, SpecialItemText(edit, kPlaceAddressBlockBarcode), {1, 6});
  // The run uses the format as loaded back from its saved form, not the edit state. False means
  // there is nothing to print from, and main stops.
  return SaveAndLoadLabel(edit, LabelUnit.ActiveLabelHeader);
}

// Binary mode keeps the byte count exact. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The reference: the same bytes, line by line, through one buffered stream.
double WriteReference(const std::string& bytes, const std::string& path) {
  // Opening and closing are timed too, because fclose writes out what is still in the buffer.
  const Clock::time_point start = Clock::now();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return -1;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    // Each piece includes its newline, and a last line without one runs to the end. "AB\nC" is
    // written as 3 bytes, then 1.
    end = end == std::string::npos ? bytes.size() : end + 1;
    std::fwrite(bytes.data() + at, 1, end - at, out);
    at = end;
  }
  std::fclose(out);
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    // The value must follow: "--labels" as the last word falls through to the usage text and exit
    // code 2.
    if (std::strcmp(argv[i], "--labels") == 0 && i + 1 < argc) label_count = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else {
      std::fprintf(stderr, "usage: labels_bench [--labels N] [--keep]\n");
      return 2;
    }
  }
  char root_template[] = "/tmp/orvenda-labels-bench-XXXXXX";
  if (mkdtemp(root_template) == nullptr) return 1;
  const std::string root = root_template;
  std::filesystem::create_directories(root + "/c/ORVENDA");
  setenv("ORVENDA_HOME", root.c_str(), 1);
  // Set before the settings are reloaded and the console started, so the run does not depend on a
  // terminal.
  setenv("ORVENDA_HEADLESS", "1", 1);
  ReloadSettings();
  InitDosDrives();
  (void)SetCurrentDrive('C');
  (void)ChangeDirectory("C:\\ORVENDA");
  StartConsole();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the label run can look for it.
  std::ofstream(root + "/c/ORVENDA/BARCHARS.TXT") << ".:|!\r\n";

  InitProgressUnit();
  InitOutputDestination();
  InitPrintOutput();
  InitLabelRun();
  MakeRecords();
  ListDirectory.CurrentEntry = ListEntry{};
  // The count is capped at 16,777,214. The L suffix makes both arguments long, as std::min needs
  // one common type. NextRecord ends the run by label_count, not by this figure.
  ListDirectory.CurrentEntry.RecordCount.Set(static_cast<std::uint32_t>(std::min(label_count, 0xFFFFFEL)));
  ListDirectory.CurrentEntry.RecordLength = kRecordLength;
  if (!MakeLabel()) {
    std::fprintf(stderr, "labels_bench: the label format cannot be written\n");
    return 1;
  }
  // The hooks replace the engine's record source with the records in memory. They are set after
  // InitLabelRun, so that its set-up cannot undo them.
  LabelUnit.LabelRunHooks.BeginRecords = BeginRecords;
  LabelUnit.LabelRunHooks.NextRecord = NextRecord;
  LabelUnit.LabelRunHooks.EndRecords = EndRecords;
  Sequence.RangeStart = 1;
  // Taken from the current directory of C:, so the output lands in the host file that is read back
  // below.
  Destination.DestinationName = "C:BENCH.TXT";

  // The processor clock is read outside the elapsed one at both ends, so its own cost stays out of
  // the labels per second.
  const CpuTimes engine_cpu_start = CpuTimesNow();
  const Clock::time_point start = Clock::now();
  RunLabelPrinting("Label ", 1, label_count, 1);
  const double engine_seconds = SecondsSince(start);
  const CpuTimes engine_cpu = CpuTimesSince(engine_cpu_start);
  StopConsole();

  const std::string output = root + "/c/ORVENDA/BENCH.TXT";
  // Read before the reference clocks start, so the reference pays for writing only.
  const std::string bytes = ReadFile(output);
  const CpuTimes reference_cpu_start = CpuTimesNow();
  const double reference_seconds = WriteReference(bytes, root + "/reference.txt");
  const CpuTimes reference_cpu = CpuTimesSince(reference_cpu_start);
  std::printf("labels printed:       %ld (3 across, barcodes in bar characters)\n", LabelRun.labels_printed);
  std::printf("output:               %zu bytes\n", bytes.size());
  std::printf("label run:            %.3f s, %.0f labels/s\n", engine_seconds,
              static_cast<double>(LabelRun.labels_printed) / engine_seconds);
  std::printf("  processor:          %.3f s user, %.3f s kernel\n", engine_cpu.user, engine_cpu.system);
  std::printf("buffered write loop:  %.3f s\n", reference_seconds);
  std::printf("  processor:          %.3f s user, %.3f s kernel\n", reference_cpu.user, reference_cpu.system);
  // Above 1 the engine is slower than plain writing: 1.2 s against 0.1 s prints 12.0.
  std::printf("ratio:                %.1f x the buffered write loop\n", engine_seconds / reference_seconds);
  // Leaves before the clean-up, so the work folder stays even without --keep.
  if (!LabelRun.run_completed || LabelRun.labels_printed != label_count) {
    std::fprintf(stderr, "labels_bench: the run did not complete\n");
    return 1;
  }
  if (!keep) std::filesystem::remove_all(root);
  else std::printf("kept in %s\n", root.c_str());
  return 0;
}
