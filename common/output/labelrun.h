// The label print run engine: the records of the active list printed as
// labels several across and several lines down under a label format
// (labeldef.h), to a printer through the printer output engine, to a disk
// file, a fixed-length file, or a tape or inkjet system.
//
// A run walks the current processing sequence (sequence.h) or, in presort
// order, the presort's sacks; each record gives its label RepeatCount times
// into the next across position of the row buffer, and a full row is
// printed line by line: blank lines inside a label are squeezed out, list
// fields close up to one blank, POSTNET markers become bars (barcode.h).
//
// The row buffer (LabelRowBuffer) is the label row lines of the DOS
// services' buffer unit (LabelRowLines, dosservices.h): 10 lines of a
// length byte and up to 230 characters, column c of the printed line being
// character c; label k of a row (from 0) starts at column
// Indentation + k x width + 1.
//
// A presort run prints the presort's sacks through presortlabels.h: break
// labels, presort specials and marks. Units that come later are reached
// through LabelRunHooks: field substitution, the line item report, tape and
// inkjet records, the zone table. Each null hook has a sound default, noted
// at the hook.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/output/labeldef.h"
#include "common/screen/definitions.h"

inline constexpr int kLabelLineChars = 230;   // characters a row line holds
inline constexpr int kLabelTextLimit = 80;    // characters an item gives
inline constexpr std::size_t kRunTitleLength = 59;
inline constexpr long kNoStackLimit = 2147483647;
inline constexpr std::string_view kFixedLabelFile = "Fixed.lbl";
inline constexpr std::string_view kReportRunTitle = "Report ";
inline constexpr int kNoLiveRecordsMessage = 26;
inline constexpr int kPrintingKeyBar = 9;

// --- the label definition of the run -----------------------------------------------------

// --- the run state ---------------------------------------------------------------------------
struct PresortPieceState {
  bool presort_run = false;
  long sack_number = 0;
  long pack_number = 0;
  int sack_level = 0;
  int pack_level = 0;
  bool first_in_pack = false;
  bool last_in_pack = false;
  bool first_in_sack = false;
  bool last_in_sack = false;
  std::string endorsement;        // of the current pack, up to 44 characters
  bool marked_piece = false;      // the label being formatted is marked
  bool row_marked_piece = false;  // the row holds a marked piece
  int level_code_line = 2;        // line of the three-letter level codes
};

// How often a run looks at the pause key and shows its counts: for the
// first label, then after kCallsPerCheck labels or an interval, whichever
// comes first (labelrun.cpp).
inline constexpr long kCallsPerCheck = 64;
struct LabelCheckPace {
  long calls = kCallsPerCheck;  // the first call is due
  std::chrono::steady_clock::time_point last{};
};
// An item's text and how it is placed. One serves every item of every
// label, and a label costs no allocation: a list field's text is read where
// it stands in the record buffer, and a text that has to be made is made in
// `buffer`, which keeps its room.
struct LabelItemOutput {
  std::string buffer;
  std::string_view text;  // the record's bytes or `buffer`
  int clip = 0;           // columns the item may take from the label's start
  bool pinned = false;    // keeps its row: no squeezing at or after it
  bool fixed = false;     // a fixed sack/pack number: no close-up

  void Reset(int clip_width) {
    buffer.clear();
    text = {};
    clip = clip_width;
    pinned = false;
    fixed = false;
  }
};

struct LabelRunState {
  LabelFormat format;
  // Geometry.
  int across = 1;
  int width = 35;
  int lines = 5;
  int text_width = 35;
  int line_width = 80;
  int edge_code_column = 0;
  // Position and squeezing of the label being formatted.
  int position = 0;               // next across position, 0..across
  int last_row_written = 1;
  int lines_squeezed = 0;
  // Device flags.
  bool disk_output = false;
  bool tape_output = false;       // tape or inkjet system
  bool jsii_output = false;
  bool jetstream_output = false;  // "Jetstream JETII" or "JSII Format Disk"
  bool fixed_length = false;
  bool mcs_inkjet = false;
  bool squeeze = true;
  bool fixed_lines = false;
  bool form_feed_per_row = false;
  bool expanded_four_line = false;
  bool hp_laser = false;
  bool genicom_without_firmware = false;
  bool line_feed_mode = false;
  // Repeats.
  DefinitionField* repeat_field = nullptr;
  long repeat_count = 1;
  // Stacker.
  long stack_counter = 0;
  long stack_limit = kNoStackLimit;
  std::array<bool, kMaxLabelsAcross> stack_marks{};
  std::array<char, kMaxLabelsAcross> edge_marks{};
  // Presort pieces (sack and pack state).
  PresortPieceState presort;
  // Report run (line item report).
  bool report_run = false;
  // Counters.
  long labels_printed = 0;
  long pieces_skipped = 0;
  long pieces_printed = 0;
  long record_counter = 1;   // position of the next record or piece of the run, from 1
  long range_first = 1;      // the first and last record (or piece) of the run
  long range_last = 0;
  long records_done = 0;     // records of this copy given to PrintRecordLabels
  long rows_printed = 0;
  long last_row_record = 0;  // record_counter of the last label in a row written whole
  int copy = 1;
  int copies = 1;
  long labels_per_copy = 0;
  bool run_completed = false;
  bool row_has_barcode = false;
  // The record or piece PrintRecordLabels is given only counts as skipped
  // (before the restart point, outside the destination site).
  bool skip_current = false;
  // The last texts of the ZIP+4 and zone items (field substitution).
  std::string last_zip_plus4_text;
  std::string last_zone_text;

  // --- kept between calls by the engine
  LabelCheckPace pause_pace;
  LabelCheckPace progress_pace;
  bool progress_behind = false;  // counts were not shown at the last record
  LabelItemOutput item_output;
  // Buffers that keep their room from label to label: the ZIP text and the
  // delivery address of the address routines and the barcode marks, the bar
  // line taken from the barcode unit, the line of the row being printed.
  std::string zip_text;
  std::string address_text;
  std::string pending_line;
  std::string row_line;
  // A row of disk labels is being collected (BeginDiskRow).
  bool collecting_row = false;
  // The column of the bars on a file or device that is not a printer.
  int file_column = 1;
};
inline LabelRunState LabelRun;

// The run is cancelled: the operator's F10 (RunCancelled), a printer cancel
// (LabelRunCancelled of the printer engine) or a failed destination.
[[nodiscard]] bool LabelRunIsCancelled();

// --- the seams ----------------------------------------------------------------------------------
struct LabelRunHookTable {
  // The MCS stacker pulses at the first piece of a sack or pack. Default: nothing.
  void (*PulseMcsStacker)() = nullptr;

  // Field substitution: the marked fields written into the record after its
  // labels. Default: no marks, nothing written.
  void (*ApplyFieldChanges)() = nullptr;

  // Line item report: the page job and its headings; one record's line; the
  // start and the end of a copy. Default: a page job on the label's slot,
  // the record number on a line, the page finished between copies.
  void (*StartLineItemReport)(std::string_view heading) = nullptr;
  void (*PrintLineItem)(std::uint32_t record_number) = nullptr;
  void (*BeginReportCopy)(int copy, int copies) = nullptr;
  void (*FinishReportCopy)() = nullptr;

  // Tape and inkjet systems: one label line each. Default: the line goes to
  // the destination ("TAPE:" or a file) like a disk label line.
  void (*WriteTapeLabelLine)(int lines, std::string_view line) = nullptr;
  void (*WriteJetstreamLabelLine)(int lines, std::string_view line, std::string_view zip, bool last_in_sack,
                                  bool last_in_pack) = nullptr;
  void (*WriteVideojetRecord)(bool message, std::string_view line, bool presort, bool last_in_sack,
                              bool last_in_pack) = nullptr;
  // The MCS inkjet set-up at the start of a job. Default: nothing.
  void (*LoadMcsInkjetTable)() = nullptr;
  // The end of a tape or inkjet run. Default: nothing.
  void (*FinishTapeOutput)() = nullptr;

  // The zone digit of a 3-digit ZIP. Default: the zone table of the
  // presorted run (presortselect.h), empty without one.
  std::string (*ZoneDigit)(int zip3) = nullptr;

  // The record source of plain runs. Default: the processing sequence
  // (BeginSequence, NextRecordInSequence, EndSequence).
  bool (*BeginRecords)() = nullptr;
  bool (*NextRecord)(std::uint32_t position, bool& skip) = nullptr;
  void (*EndRecords)() = nullptr;
};
// The unit's state between calls.
struct LabelUnitState {
  // The label format the program loaded (header and item ring); the engine
  // reads it at PrepareLabelDevice.
  DefinitionHeader ActiveLabelHeader;

  // The label sequence counter (loaded by the label program from
  // SequenceNext) and whether a run printed a sequence number.
  long LabelSequenceCounter = 0;
  bool SequencePrinted = false;

  // Passes of the label program: a counting pass only counts (nothing is
  // formatted); with output suppressed rows are built but never printed.
  bool CalculationPass = false;
  bool OutputSuppressed = false;
  // Blank pages between copies (one FF CR each on devices that are not tape
  // or inkjet systems).
  int LabelBlankPages = 0;

  LabelRunHookTable LabelRunHooks;
};
inline LabelUnitState LabelUnit;

// --- the engine ----------------------------------------------------------------------------------
// Program start: the run state reset (repeat count 1, no repeat field,
// squeeze on, no stack limit); the row buffer allocated when the buffer
// unit has not; the tape writers installed (tapeoutput.h).
void InitLabelRun();
// Loads the output slot's device and derives the geometry and the device
// flags from it and from ActiveLabelHeader.
void PrepareLabelDevice();
// Opens the print job and sends the set-up codes.
void StartLabelPrinter();
// End-of-run codes.
void EndLabelPrinter();
// Blanks every line to the line width, across position 0, marks cleared,
// printer line counter 1.
void ClearLabelRow();
// Formats the current record into the next across position.
void FormatLabel();
// A prepared label of five lines (a break label) into the next across
// position; with `markers` the definition's marker specials are scanned first.
void PlaceLabelInRow(const std::array<std::string, 5>& lines, bool markers);
// Prints the row and clears it.
void FlushLabelRow();
// One line to the destination: printer (PrintLine / PrintText), disk file
// (WriteTapeOrFileText), tape or inkjet (LabelRunHooks). Nothing once the
// run is cancelled.
void EmitLabelLine(std::string_view text, bool line_end);
// The per-record step of a run.
void PrintRecordLabels();
// The run: title (a title of "Report " is the line item report), the first
// and last record (or piece) of the processing sequence, copies.
void RunLabelPrinting(std::string_view title, long first, long last, int copies);
// One row of alignment labels filled with the items' definition texts.
void PrintSampleLabels();
// The definition texts of every item into the row for label p (from 1).
void PlaceSampleFields(int p);

// --- repeats ------------------------------------------------------------------------------------
// A fixed count above 1 wins; else the repeat field's text ("," and "$"
// removed) as a number, at least 1; else 1.
[[nodiscard]] long RepeatCountForRecord();
// The repeat choice without the record screen: a field (null: none) and a
// count (at least 1).
void SetRepeatChoice(DefinitionField* field, long count);
// The record screen's fields that can give each record's repeat count
// (numeric, digits and calculated input fields), in screen order.
[[nodiscard]] std::vector<DefinitionField*> RepeatFieldCandidates();
// Such a field's caption: the text item before it, "Field At n" without one.
[[nodiscard]] std::string RepeatFieldCaption(const DefinitionField& field);

// --- the row buffer --------------------------------------------------------------------------------
// Line n (1..10) of the row as it stands (its length byte's characters).
[[nodiscard]] std::string_view LabelRowLine(int n);
// Writes the text at column c (from 1) of line n, cut at the line width.
void PutLabelRowText(int n, int column, std::string_view text);

// --- address routines ---------------------------------------------------------------------------------
// The last group of digits of a word (a hyphen starts a new group).
[[nodiscard]] std::string LastNumberDigits(std::string_view word);
// The two delivery point digits of the current record: a 2-character
// delivery point code field, else the house number's last two digits ("0"
// before a single digit; "99" without digits).
[[nodiscard]] std::string DeliveryPointDigits();
[[nodiscard]] std::string DeliveryPointPair();
// The record's ZIP text (10 characters, blanks and control characters
// removed), with the delivery point digits behind a full ZIP+4; without the
// hyphen when asked.
[[nodiscard]] std::string ZipPlus4WithDp(bool drop_hyphen);
// The POSTNET check digit of a ZIP text (hyphen removed) of 5, 9 or 11
// digits; a blank for any other length.
[[nodiscard]] char ZipCheckDigit(std::string_view zip);
