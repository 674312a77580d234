// OV-FORMS, the forms program: user-defined forms (letters, cards,
// preprinted forms) from the form definitions of QV86.FRM / QV86FLD.FRM,
// one filled-in form per record of the processing sequence.
//
// The forms engine shares the report engine's rules for list fields and
// the placing of texts (reportengine.h) but has no page header, no groups
// and no totals: each form is a page of FormLength lines, printed after
// the top margin and fed out to the page length (top margin + form length
// + blank lines after). Disk output to a form whose name holds "[VP]" or
// ".VP" is tagged text; a form whose name holds "[FF]" ends each form with
// a form feed. Sequence number items count on from the definition's
// SequenceNext, which the program writes back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/output/reportdef.h"
#include "common/screen/definitions.h"
#include "reports/outputmenu.h"

namespace forms {

inline constexpr std::string_view kFormsTitle = "Forms ";
inline constexpr std::string_view kFormEditorProgram = "OV-FMDEF.EXE";

// The forms engine: the definition of the program and the state of a run.
struct FormsEngineState {
  DefinitionHeader header;  // the form definition with its ring (loaded at start)
  ReportLayout layout;
  int form_length = 1;
  int width = 80;   // W
  int margin = 0;   // M
  std::vector<DefinitionField*> items;  // the ring in print order
  // Page lines 1..form length (index 0 unused), each M + W blanks when clear.
  std::vector<std::string> page;
  int forms_on_page = 0;
  // The barcode items' fields: the form's first ZIP and delivery address.
  DefinitionField* zip_field = nullptr;
  DefinitionField* delivery_field = nullptr;
  // The output.
  bool disk_output = false;
  bool tape_output = false;
  bool tagged_text = false;
  bool form_feed = false;
  // Counters.
  long sequence_number = 0;
  bool sequence_used = false;
  long printed = 0;
  long copy_printed = 0;
  long processed = 0;
  long skipped = 0;
  int copy = 1;
  int copies = 1;
  long last_record = 0;
};
inline FormsEngineState FormsEngine;

// The engine back to its start: the definition's ring released, nothing set up.
void ResetFormsEngine();

// --- the engine --------------------------------------------------------------------------------
// The print run over the positions first..last of the processing sequence,
// copies 1 to 255.
void RunForms(long first, long last, int copies);
// The definition's values, the fields of the barcode items and the output
// device of the form's slot.
void SetUpFormOutput();
// The destination (disk output; a form name with a drive is its default)
// and the print job; false when the destination was not given.
[[nodiscard]] bool StartFormPrinter();
void ClearFormPage();
void FormatFormRecord();
void FlushFormPage();
void EjectForm();
void OutputFormLine(std::string line);
void PrintFormRecord(bool skipped);
// One alignment form: the definition's own texts on the page, printed.
void PrintSampleForm();
void PaintSampleForm();
// The text of a special item on a form (the sequence number counts on).
[[nodiscard]] std::string FormSpecialText(const DefinitionField& item);

// --- the program -------------------------------------------------------------------------------
inline output_menu::OutputMenuState FormsProgram;

[[noreturn]] void FormsOutputMain();
// The "FORM TOOLS" menu: the alignment form, repeats, the starting number.
void FormToolsMenu();
// Writes SequenceNext back into the form's record of QV86.FRM when a
// sequence number was printed.
void SaveFormSequenceNumber();

}  // namespace forms
