// Labels to addressing systems: the Jetstream JETII tape and JSII disk
// records, Videojet VIP records with the ink-jet message file, and the MCS
// ink-jet heads set up from MCSIJ.TBL with the stacker pulses on the serial
// port's modem control lines.
//
// Jetstream record: a 40-byte header, then each line as 1Dh and the line.
// Header bytes (from 0, blanks where nothing is written): 0 1Eh; 1 "0";
// 2-10 the record counter in 9 digits; 11-20 the ZIP (5 or 10 characters)
// or, for a 12-character ZIP+4 with delivery point, 28-39; 21 "1" last in
// pack or sack; 22 "1" stack mark of the first position and not last in
// pack; 23 "1" last in sack; 24, 25 "0"; 26 "1" last in pack.
//
// Videojet record: a 30-byte header and 6 lines of 30 characters. Header:
// 0 "1" last in sack, 1 "1" last in pack (presort runs), 2-7 the record
// counter in 6 digits, 9 line 1 column 1, 10 line 1 column 3, 13-28 line 1
// columns 15-30. A message record has the message letter at 0 and the group
// digit at 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kJetstreamHeaderBytes = 40;
inline constexpr std::size_t kJetstream6LineBlockBytes = 3000;
inline constexpr std::size_t kVideojetHeaderBytes = 30;
inline constexpr std::size_t kVideojetLineBytes = 30;
inline constexpr int kVideojetLines = 6;
inline constexpr std::size_t kVideojetRecordBytes = kVideojetHeaderBytes + kVideojetLines * kVideojetLineBytes;
inline constexpr std::size_t kVideojetBlockBytes = 2520;
inline constexpr int kMessageFileLines = 6;
inline constexpr std::size_t kInkjetMessageLineLength = 90;
inline constexpr std::string_view kMcsTableFile = "MCSIJ.TBL";
inline constexpr int kMcsTableLines = 52;
inline constexpr int kMcsHeadValues = 12;

// The MCS set-up of MCSIJ.TBL (one value per line, at most 4 characters).
struct McsInkjetTable {
  std::vector<std::string> lines;  // as read, kMcsTableLines of them
  [[nodiscard]] std::string Line(int n) const;  // from 1, empty past the end
  // Value v (1-12) of head h (0-3, heads A-D).
  [[nodiscard]] std::string HeadValue(int head, int value) const;
  [[nodiscard]] int Port() const;       // 0 none, 1 COM1, 2 COM2
  [[nodiscard]] bool HighAtRest() const;
  [[nodiscard]] int PulseTenths() const;
};

struct InkjetOutputState {
  // Videojet: the message file (ChooseInkjetMessage), sent once a program run.
  std::string message_file;
  bool message_file_sent = false;
  char message_letter = 'A';
  char message_group = '1';
  // MCS: the serial port of the stacker lines (0 none) and their rest level.
  int stacker_port = 0;
  std::uint8_t rest_level = 0;
  int pulse_tenths = 0;
};
inline InkjetOutputState InkjetOutput;

// Start-up: the label run's hooks for the inkjet systems installed.
void InitInkjetOutput();

[[nodiscard]] McsInkjetTable ReadMcsInkjetTable();
// Print lines of an MCS head by its font code (0 for a code not in the table).
[[nodiscard]] int McsFontLines(int font);

// The 40-byte header of a Jetstream record.
[[nodiscard]] std::string JetstreamHeader(std::uint32_t counter, std::string_view zip, bool last_in_sack,
                                          bool last_in_pack, bool stack_mark);
// One line of a Jetstream (tape) or JSII (disk file) label.
void WriteJetstreamLabelLine(int lines, std::string_view line, std::string_view zip, bool last_in_sack,
                             bool last_in_pack);
// One of the seven calls of a Videojet record: the first builds the header
// (from the label's line 1), the next six fill the line slots.
void WriteVideojetRecord(bool message, std::string_view line, bool presort, bool last_in_sack, bool last_in_pack);

// The Videojet message file: messages of up to 6 lines ("\" ends one
// early), each sent as records of 30 columns, letters "A" to "Z", then "a".
void SendMessageFile();
// Reads the next message from the text; false at the end. `longest` is the
// length of its longest line.
[[nodiscard]] bool LoadMessageFileLines(std::string_view text, std::size_t& at,
                                        std::array<std::string, kMessageFileLines>& lines, std::size_t& longest);
void SendMessageRecords(const std::array<std::string, kMessageFileLines>& lines, std::size_t longest);

// MCS set-up at the start of a print job: MCSIJ.TBL read, the stacker
// lines put at rest, the heads set up through the printer engine.
void LoadMcsInkjetTable();
// At the first piece of a sack or pack: the stacker line pulse.
void PulseMcsStacker();
