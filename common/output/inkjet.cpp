// Labels to the Jetstream, JSII, Videojet and MCS addressing systems.
#include "common/output/inkjet.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "common/listdata/destination.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/output/devicenames.h"
#include "common/output/labelrun.h"
#include "common/output/tapeoutput.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/dos.h"
#include "platform/serial.h"

namespace {

constexpr char kJetstreamLineMark = '\x1D';
constexpr char kJetstreamRecordMark = '\x1E';
// The commands for a head's values 3 to 12 in the order of the table, so value v takes entry v -
// 3. Reordering them would send a value under the wrong command.
constexpr std::array<std::string_view, kMcsHeadValues - 2> kMcsCommands = {"BO", "WI", "SL", "PO", "DE",
                                                                          "GA", "IN", "RE", "LO", "SM"};
// The bits a pulse changes: a sack pulse moves both low bits, a pack pulse only the lowest.
// PulseMcsStacker passes the complements, 0 and 2, for lines that rest high.
constexpr std::uint8_t kSackPulse = 3;
constexpr std::uint8_t kPackPulse = 1;

std::string RemoveBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// Writes the text only when the whole of it fits and otherwise leaves the record as it is, so a
// fixed-length record never grows. Callers cut or pad to the field's width first.
void Put(std::string& record, std::size_t at, std::string_view text) {
  if (at + text.size() > record.size()) return;
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
}

char Flag(bool on) { return on ? '1' : '0'; }

[[nodiscard]] bool JsiiOutput() { return DeviceNameIs(PrinterTable.CurrentDeviceName, kJsiiDevice); }

// Moves the finished record behind those already in the block, calling NextTapeVolume first when
// it would pass the limit. A record that fits exactly stays: 210-byte Videojet records fill an
// empty block of 2520 with the twelfth, and the thirteenth makes the call. On cancellation the
// record is left unmoved.
void MoveIntoBlock(std::size_t limit) {
  TapeOutputState& tape = TapeOutput;
  if (tape.block.size() + tape.record.size() > limit) NextTapeVolume();
  if (RunFlags.RunCancelled) return;
  tape.block.insert(tape.block.end(), tape.record.begin(), tape.record.end());
  tape.record.clear();
}

void StartTapeWhenIdle() {
  if (!TapeOutput.active) StartTapeOutput(kLabelTapeBlockBytes);
}

}  // namespace

std::string McsInkjetTable::Line(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) > lines.size()) return {};
  return lines[static_cast<std::size_t>(n - 1)];
}

std::string McsInkjetTable::HeadValue(int head, int value) const { return Line(2 + (value - 1) * 4 + head); }

int McsInkjetTable::Port() const {
  std::string port = Line(50);
  Trim(port);
  return port == "1" ? 1 : port == "2" ? 2 : 0;
}

bool McsInkjetTable::HighAtRest() const {
  std::string rest = Line(51);
  Trim(rest);
  return UpperCase(rest) == "Y";
}

int McsInkjetTable::PulseTenths() const { return std::max(0, TextToInt(Line(52))); }

McsInkjetTable ReadMcsInkjetTable() {
  McsInkjetTable table;
  std::string bytes;
  if (ReadWholeDosFile(kMcsTableFile, bytes) != kDosOk) return table;
  std::size_t at = 0;
  // Reading stops after 52 lines. A newline at the very end adds no empty line, because the
  // position then equals the size.
  while (at < bytes.size() && table.lines.size() < static_cast<std::size_t>(kMcsTableLines)) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    table.lines.push_back(line.substr(0, 5));
    at = end + 1;
  }
  return table;
}

int McsFontLines(int font) {
  if (font == 5) return 5;
  if (font == 7 || font == 8) return 4;
  if (font == 9 || font == 95) return 3;
  if (font == 15 || font == 16) return 2;
  if ((font >= 31 && font <= 36) || (font >= 90 && font <= 94) || (font >= 96 && font <= 99)) return 1;
  return 0;
}

// --- Jetstream and JSII --------------------------------------------------------------------------

std::string JetstreamHeader(std::uint32_t counter, std::string_view zip, bool last_in_sack, bool last_in_pack,
                            bool stack_mark) {
  std::string header(kJetstreamHeaderBytes, ' ');
  header[0] = kJetstreamRecordMark;
  header[1] = '0';
  // The counter wraps to keep nine digits: 1,000,000,000 is written as 000000000.
  Put(header, 2, fmt::format("{:09}", counter % 1'000'000'000u));
  // Up to 10 characters go to offset 11; a longer ZIP goes to offset 28 and leaves the first place
  // blank. The cut to 12 matters because 28 + 12 is exactly the header's end, and Put would drop a
  // longer text whole.
  if (zip.size() <= 10) Put(header, 11, PadRight(zip, 10, ' '));
  else Put(header, 28, PadRight(zip.substr(0, 12), 12, ' '));
  header[21] = Flag(last_in_pack || last_in_sack);
  header[22] = Flag(stack_mark && !last_in_pack);
  header[23] = Flag(last_in_sack);
  header[24] = '0';
  header[25] = '0';
  header[26] = Flag(last_in_pack);
  return header;
}

void WriteJetstreamLabelLine(int lines, std::string_view line, std::string_view zip, bool last_in_sack,
                             bool last_in_pack) {
  // The record grows over one call for each label line, with TapeOutput.line_index holding the
  // place between calls, so a label must be finished before the next one starts.
  TapeOutputState& tape = TapeOutput;
  const bool jsii = JsiiOutput();
  // JSII records go to the destination file: the tape is never opened.
  if (!jsii) StartTapeWhenIdle();
  else if (!Destination.DestinationOpen && tape.line_index == 0) tape.record_counter = 1;
  if (RunFlags.RunCancelled) return;
  if (tape.line_index == 0) {
    tape.record = JetstreamHeader(tape.record_counter, zip, last_in_sack, last_in_pack, LabelRun.stack_marks[0]);
  }
  tape.record += kJetstreamLineMark;
  tape.record.append(line);
  PrintEngine.LinePosition = tape.line_index + 1;
  if (++tape.line_index < std::max(lines, 1)) return;
  tape.line_index = 0;
  if (jsii) {
    // A full disk is changed by the destination unit before the record goes.
    if (!WriteDestinationLine(tape.record, false)) RunFlags.RunCancelled = true;
    tape.record.clear();
  } else {
    MoveIntoBlock(lines == 6 ? kJetstream6LineBlockBytes : kLabelTapeBlockBytes);
  }
  ++tape.record_counter;
}

// --- Videojet ----------------------------------------------------------------------------------

void WriteVideojetRecord(bool message, std::string_view line, bool presort, bool last_in_sack, bool last_in_pack) {
  TapeOutputState& tape = TapeOutput;
  StartTapeWhenIdle();
  if (RunFlags.RunCancelled) return;
  if (tape.line_index == 0) {
    std::string& record = tape.record;
    record.assign(kVideojetRecordBytes, ' ');
    if (message) {
      record[0] = InkjetOutput.message_letter;
      record[1] = InkjetOutput.message_group;
    } else {
      record[0] = Flag(presort && last_in_sack);
      record[1] = Flag(presort && last_in_pack);
    }
    Put(record, 2, fmt::format("{:06}", tape.record_counter % 1'000'000u));
    // Padding to 30 columns lets a short line be indexed and cut below: substr(14, 16) would throw
    // on a line of fewer than 14 characters.
    const std::string first = PadRight(line, 30, ' ');
    record[9] = first[0];
    record[10] = first[2];
    Put(record, 13, first.substr(14, 16));
    ++tape.record_counter;
  } else {
    // Index 1 gives the slot at byte 30 and index 6 the one at 180, which ends at 210, the
    // record's length.
    const std::size_t slot = kVideojetHeaderBytes + static_cast<std::size_t>(tape.line_index - 1) * kVideojetLineBytes;
    Put(tape.record, slot, PadRight(line.substr(0, kVideojetLineBytes), kVideojetLineBytes, ' '));
  }
  PrintEngine.LinePosition = tape.line_index + 1;
  if (++tape.line_index <= kVideojetLines) return;
  tape.line_index = 0;
  MoveIntoBlock(kVideojetBlockBytes);
}

bool LoadMessageFileLines(std::string_view text, std::size_t& at, std::array<std::string, kMessageFileLines>& lines,
                          std::size_t& longest) {
  lines.fill({});
  longest = 0;
  if (at >= text.size()) return false;
  for (int n = 0; n < kMessageFileLines && at < text.size(); ++n) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    // The position moves past the line before the end mark is tested, so the next call starts
    // behind the "\" and not on it.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "\\") break;
    line.resize(std::min(line.size(), kInkjetMessageLineLength));
    longest = std::max(longest, line.size());
    lines[static_cast<std::size_t>(n)] = line;
  }
  return true;
}

void SendMessageRecords(const std::array<std::string, kMessageFileLines>& lines, std::size_t longest) {
  // Each group carries 30 columns of all six lines as one record. A longest line of 45 gives 45 /
  // 30 + 1 = 2 groups, and a message of empty lines still gives 1.
  const std::size_t groups = longest / kVideojetLineBytes + 1;
  for (std::size_t g = 1; g <= groups && !RunFlags.RunCancelled; ++g) {
    InkjetOutput.message_group = static_cast<char>('0' + g % 10);
    // Starts at the header even if a record was left partly filled; one header call and six line
    // calls then make up exactly one record.
    TapeOutput.line_index = 0;
    WriteVideojetRecord(true, "", false, false, false);
    for (const std::string& line : lines) {
      const std::size_t from = (g - 1) * kVideojetLineBytes;
      // A line that ended in an earlier group sends blanks. The test also keeps substr from
      // throwing on a start past the line's end.
      WriteVideojetRecord(true, from < line.size() ? std::string_view(line).substr(from, kVideojetLineBytes) : "",
                          false, false, false);
    }
  }
}

void SendMessageFile() {
  std::string text;
  if (InkjetOutput.message_file.empty() || ReadWholeDosFile(InkjetOutput.message_file, text) != kDosOk) return;
  const SavedScreenRow bottom = SaveScreenRow(25);
  ShowStatusLine("Sending Message File");
  std::size_t at = 0;
  std::array<std::string, kMessageFileLines> lines;
  std::size_t longest = 0;
  InkjetOutput.message_letter = 'A';
  while (!RunFlags.RunCancelled && LoadMessageFileLines(text, at, lines, longest)) {
    SendMessageRecords(lines, longest);
    char& letter = InkjetOutput.message_letter;
    letter = letter == 'Z' ? 'a' : static_cast<char>(letter + 1);
  }
  RestoreScreenRow(25, bottom);
}

// --- MCS ----------------------------------------------------------------------------------------

void LoadMcsInkjetTable() {
  const McsInkjetTable table = ReadMcsInkjetTable();
  InkjetOutputState& out = InkjetOutput;
  out.stacker_port = table.Port();
  out.rest_level = table.HighAtRest() ? 3 : 0;
  out.pulse_tenths = table.PulseTenths();
  if (out.stacker_port != 0) (void)WriteModemControl(out.stacker_port - 1, out.rest_level);
  PrintText("\rCLY\r");
  PrintText("ENY\r");
  PrintText("TRF\r");
  int lines = 0;
  for (int head = 0; head < kMcsHeads; ++head) {
    McsHeadLayout& layout = PrintEngine.McsHeads[static_cast<std::size_t>(head)];
    // Cleared before the test below, so a head the table no longer names keeps no layout from an
    // earlier job.
    layout = McsHeadLayout{};
    std::string number = table.HeadValue(head, 1);
    if (TextToInt(number) == 0) continue;
    PrintText(std::string("HE") + static_cast<char>('A' + head) + "\r");
    number = PadRight(number.substr(0, 2), 2, ' ');
    // The head number is always two characters, with a blank second one made 0: "5" becomes "5 "
    // and then "50".
    if (number[1] == ' ') number[1] = '0';
    for (int v = 3; v <= kMcsHeadValues; ++v) {
      PrintText(std::string(kMcsCommands[static_cast<std::size_t>(v - 3)]) + RemoveBlanks(table.HeadValue(head, v)) +
                "\r");
    }
    PrintText("SE" + number + "\r");
    PrintText("ED" + number + "\r");
    const std::string font = RemoveBlanks(table.HeadValue(head, 2));
    layout.id = number;
    layout.line_count = McsFontLines(TextToInt(font));
    lines += layout.line_count;
    // Pass-through covers only this command, which begins with the control byte 06h, and is
    // switched off before the next head's text.
    PrintEngine.PassThrough = true;
    PrintText("\x06" + font + "\r");
    PrintEngine.PassThrough = false;
  }
  PrintEngine.McsLinesPerMessage = std::max(1, lines);
}

void PulseMcsStacker() {
  const InkjetOutputState& out = InkjetOutput;
  if (out.stacker_port == 0) return;
  const PresortPieceState& piece = LabelRun.presort;
  const bool at_rest_high = out.rest_level != 0;
  const auto pulse = [&](std::uint8_t low_rest_level, std::uint8_t high_rest_level) {
    (void)WriteModemControl(out.stacker_port - 1, at_rest_high ? high_rest_level : low_rest_level);
    // The wait holds up the label run for the whole pulse: 5 tenths are 500 milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * out.pulse_tenths));
    (void)WriteModemControl(out.stacker_port - 1, out.rest_level);
  };
  // A piece that opens a sack and a pack gives two pulses one after the other, the sack's first.
  if (piece.first_in_sack) pulse(kSackPulse, 0);
  if (piece.first_in_pack) pulse(kPackPulse, 2);
}

void InitInkjetOutput() {
  InkjetOutput = InkjetOutputState{};
  LabelUnit.LabelRunHooks.WriteJetstreamLabelLine = WriteJetstreamLabelLine;
  LabelUnit.LabelRunHooks.WriteVideojetRecord = WriteVideojetRecord;
  LabelUnit.LabelRunHooks.LoadMcsInkjetTable = LoadMcsInkjetTable;
  LabelUnit.LabelRunHooks.PulseMcsStacker = PulseMcsStacker;
}
