// The label, presort and print menus: they decide which program runs next,
// store the job in the active list entry (FunctionCode) and the directory
// header (ReportMode, NextProgram), write the entry back and chain.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/directory.h"
#include "common/screen/keybar.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "main/mainmenu.h"
#include "main/presortwindow.h"

namespace ovmain {

namespace {

constexpr int kMessagePrintPreviousPresort = 7;
constexpr int kMessageNeedsZipPlus4 = 191;

// Popup text is one string cut into cells of this many characters, so every entry, title included,
// must be padded to exactly the width; one missing space shifts all entries after it.
constexpr int kLabelMenuWidth = 21;
constexpr int kPresortMenuWidth = 35;
constexpr int kFacsimileMenuWidth = 22;

// Entries of the label menu after its title.
enum LabelMenuEntry : int { kPrintLabels = 1, kFirstClassPresort = 2, kSecondClassPresort = 3, kThirdClassPresort = 4 };

// Six cells of 35 characters without a title, which RunPresortMenu puts in front. The chosen row
// is used directly as the presort kind, so the order here must follow the kind constants from
// kNonAutomation to kFlatSizeBarcoded.
constexpr std::string_view kPresortEntries =
    "Non-Automation Compatible          "
    "ZIP+4 Pack-Based Non-BCD   DMM M813"
    "Tray-Based BCD LTRS        DMM M814"
    "2-Tier Pack-Based BCD LTRS DMM M815"
    "3-Tier Pack-Based BCD LTRS DMM M816"
    "Flat-Size ZIP+4 BCD        DMM M823";

// Four cells of 22 characters, title first. The order of the three classes must match kForms in
// RunFacsimileMenu, which is indexed by the chosen row.
constexpr std::string_view kFacsimileMenu =
    "Facsimile Menu        First Class  PS 3600  Second Class PS 3541  Third Class  PS 3602  ";

constexpr std::string_view kPresortHelpTopics[] = {"FIRST CLASS PRESORT FUNCTION", "SECOND CLASS PRESORT FUNCTION",
                                                   "THIRD CLASS PRESORT FUNCTION"};

// Row 24 while a menu that prints at once on Ctrl-Return is open: most
// terminals send Return for Ctrl-Return, so the hint names Ctrl-J too.
constexpr std::string_view kDirectPrintHint = " Ctrl-J or Ctrl-Return: Print At Once ";
constexpr int kHintRow = 24;

// The caller must hand the returned row back to RestoreScreenRow once its menu closes, or the hint
// stays on row 24.
SavedScreenRow ShowDirectPrintHint() {
  const SavedScreenRow saved = SaveScreenRow(kHintRow);
  WriteStringAt(1, kHintRow, 0, 7, kDirectPrintHint);
  return saved;
}

// CurrentEntry must hold its final FunctionCode before this call, and the call must come before
// chaining.
void WriteActiveEntry() { WriteListEntry(ListDirectory.DirHeader.ActiveList); }

// A script asks for printing at once with a format number (DO LABELS=n),
// and for the saved presort with DO LABELS=SAVED.
bool ScriptAsksDirectPrinting() { return RunFlags.BatchRunActive && TextToInt(Batch.FormatParam) > 0; }
bool ScriptAsksSavedPresort() { return RunFlags.BatchRunActive && Batch.FormatParam == "SAVED"; }

// Chooses from a popup and tells whether the choice was confirmed with
// Ctrl-Return (Ctrl-J).
int ChooseDirectly(std::string_view items, int width, int initial_row, bool& direct) {
  // The flag is shared by all menus, so it is cleared first; otherwise a Ctrl-J from an earlier
  // menu could count as a request to print at once here.
  KeyBars.ChoiceMadeWithCtrlJ = false;
  const SavedScreenRow row24 = ShowDirectPrintHint();
  const int row = ChooseFromPopup(items, width, initial_row);
  RestoreScreenRow(kHintRow, row24);
  direct = KeyBars.ChoiceMadeWithCtrlJ;
  return row;
}

// --- previous presort ---------------------------------------------------------------

std::string Width(long value, int width) { return PadLeft(std::to_string(value), width, ' '); }

// Coordinates are relative to the text window, so OfferPreviousPresort opens the window before
// calling this. Limits fill the left half, and the counts for each tier start at column 37.
void DrawPresortSummary(const PresortSummary& s) {
  WriteInTextWindow(3, 1, std::string(MailClassName(s.MailClass)) + "  Presort ordered on " + s.PresortDate);
  WriteInTextWindow(1, 3, "   Records in output :" + Width(s.PresortedPieces, 10));
  WriteInTextWindow(1, 4, "   Non USPS records  :" + Width(s.NonUspsPieces, 10));
  WriteInTextWindow(1, 5, "   Piece weight      :" + PadLeft(fmt::format("{:.4f}", s.PieceWeight), 10, ' '));
  const std::string_view automation = AutomationLine(s);
  if (!automation.empty()) WriteInTextWindow(40, 4, automation);

  WriteInTextWindow(1, 7, "                   Min   Max        Level     Sacks      Pcs ");
  int row = 8;
  // Each call moves down one row, so the table closes up when the carrier route lines are left
  // out: 5 Digit then lands on row 9 instead of row 11, and State ends on row 11 or 13, above the
  // output line on row 15.
  auto limits = [&row](std::string_view caption, long minimum, long maximum) {
    WriteInTextWindow(1, row++, std::string(caption) + Width(minimum, 5) + Width(maximum, 6));
  };
  limits("   Pack Size     ", s.MinPack, s.MaxPack);
  if (s.CarrierRouteSortation != 0) {
    limits("   Carrier Route ", s.SackMinimum[0], s.SackMaximum[0]);
    limits("   Mixed Route   ", s.SackMinimum[1], s.SackMaximum[1]);
  }
  limits("   5 Digit       ", s.SackMinimum[2], s.SackMaximum[2]);
  limits("   3 Digit       ", s.SackMinimum[3], s.SackMaximum[3]);
  limits("   State         ", s.SackMinimum[4], s.SackMaximum[4]);

  const std::pair<std::string_view, const PresortTierCount*> tiers[] = {
      {"CR      : ", &s.CrTier}, {"5 Digit : ", &s.FiveDigitTier}, {"3 Digit : ", &s.ThreeDigitTier},
      {"Residual: ", &s.ResidualTier}};
  // The tiers count their own rows, 8 to 11, so they stay in place whether or not carrier route
  // limits were drawn on the left.
  int tier_row = 8;
  for (const auto& [caption, tier] : tiers) {
    WriteInTextWindow(37, tier_row++, std::string(caption) + Width(tier->Sacks, 5) + Width(tier->Pieces, 10));
  }
  WriteInTextWindow(1, 15, "   Output: " + std::string(OutputOrderName(s.OutputOrder)) + "        Percent ZIP+4: " +
                           ZipPlus4Percent(s));
}

// Shows the last presort and asks whether to print from it; true when the
// operator (or the script) said yes.
bool OfferPreviousPresort(const PresortSummary& summary) {
  // A script run gets its answer from the format parameter alone; no window is opened and no
  // question waits for a key.
  if (RunFlags.BatchRunActive) return ScriptAsksSavedPresort();
  DefinitionHeader window;
  DefineWindow(window, "Previous Presort Data", 6, 75, 3, 17, 3, 15, 1, 14, 1, true, "PREVIOUS PRESORT");
  OpenWindow(window, true);
  DrawPresortSummary(summary);
  const char answer = ShowMessage(kMessagePrintPreviousPresort);
  CloseWindow(window);
  return answer == 'Y';
}

// --- label menu ------------------------------------------------------------------------

void PrintLabels(bool direct) {
  ListDirectory.DirHeader.ReportMode = 0;
  ListDirectory.DirHeader.NextProgram.Set("OV-LABRP.EXE");
  Windows.HelpTopicName = "PRINT LABELS FUNCTION";
  ListDirectory.CurrentEntry.FunctionCode = 0;
  WriteActiveEntry();
  // Going straight to printing also needs a label definition already bound to the list, that is an
  // index of 0 or more. With DO LABELS=3 and LabelDefinition 0 OV-LABRP.EXE starts at once; with
  // LabelDefinition -1 OV-LBDEF.EXE runs first, and NextProgram still names OV-LABRP.EXE.
  const bool at_once = (direct || ScriptAsksDirectPrinting()) && ListDirectory.CurrentEntry.LabelDefinition >= 0;
  ChainToProgram(at_once ? "OV-LABRP.EXE" : "OV-LBDEF.EXE");
}

// Back makes RunLabelMenu show the label menu again; Leave makes it return to its caller.
enum class PresortMenuResult { Back, Leave };

// The presort menu of a class; returns when the operator backs out or an
// automation kind cannot be had (Leave: message 191 answered with F10).
PresortMenuResult RunPresortMenu(int mail_class) {
  const std::string title = std::string(MailClassName(mail_class)) + " Presort Menu";
  const std::string items = PadRight(title, kPresortMenuWidth, ' ') + std::string(kPresortEntries);
  Windows.HelpTopicName = "PRESORT MENU";
  const int kind = ChooseFromPopup(items, kPresortMenuWidth, 1);
  // A row outside the known kinds, such as one returned for a cancelled popup, must not reach
  // PresortFunctionCode.
  if (kind < kNonAutomation || kind > kFlatSizeBarcoded) return PresortMenuResult::Back;
  if (kind != kNonAutomation && !LayoutHasZip4Field()) {
    // A script cannot answer the message, and going back would only open the label menu again, so
    // the batch error ends the menu.
    if (RunFlags.BatchRunActive) {
      BatchError(true, "Automation Presorts Need A ZIP+4 Field");
      return PresortMenuResult::Leave;
    }
    ShowMessage(kMessageNeedsZipPlus4);
    return Messages.MessageAnsweredF10 ? PresortMenuResult::Leave : PresortMenuResult::Back;
  }
  // No result follows this call: the function relies on StartPresort chaining away and not coming
  // back.
  StartPresort(kind, mail_class);
}

}  // namespace

// Offers the saved presort first and shows the menu only if that is refused or absent. The
// summary's class must have a name, because the class also goes into the function code.
void RunLabelMenu() {
  // A summary of no known class (a damaged file) is not offered.
  if (PresortSummary summary; ReadPresortSummaryFile(ListDirectory.ListBasePath, summary) &&
                              !MailClassName(summary.MailClass).empty() && OfferPreviousPresort(summary)) {
    ListDirectory.DirHeader.ReportMode = 0;
    // Classes 1 to 3 become codes 5 to 7. RunFacsimileMenu stores the same codes for its forms, so
    // the code means something only together with the program being started.
    ListDirectory.CurrentEntry.FunctionCode = static_cast<std::int16_t>(summary.MailClass + 4);
    WriteActiveEntry();
    Windows.HelpTopicName = "PRESORT FUNCTION";
    ChainToProgram("OV-LABRP.EXE");
  }
  const std::string menu = PopupText("Label Menu", kLabelMenuWidth,
                                     {"Print Labels", "First Class PreSort", "Second Class PreSort",
                                      "Third Class PreSort"});
  // Only a Back from the presort menu comes round again; any entry outside the three presort
  // classes returns.
  for (;;) {
    bool direct = false;
    Windows.HelpTopicName = "LABEL MENU";
    const int entry = ChooseDirectly(menu, kLabelMenuWidth, 1, direct);
    if (entry == kPrintLabels) PrintLabels(direct);
    if (entry < kFirstClassPresort || entry > kThirdClassPresort) return;
    // Entry 1 is Print Labels, so the class is one less than the row: entry 3, Second Class
    // PreSort, gives class 2.
    if (RunPresortMenu(entry - 1) == PresortMenuResult::Leave) return;
  }
}

// Stores the job in header and entry before chaining to OV-BULKA.EXE; NextProgram names a
// different program, ov-lbdef.exe.
void StartPresort(int kind, int mail_class) {
  ListDirectory.DirHeader.NextProgram.Set("ov-lbdef.exe");
  ListDirectory.DirHeader.ReportMode = 0;
  ListDirectory.CurrentEntry.FunctionCode = static_cast<std::int16_t>(PresortFunctionCode(kind, mail_class));
  WriteActiveEntry();
  // The clamp keeps the index within the three topics: class 0 would use the first and class 4 the
  // last.
  Windows.HelpTopicName = kPresortHelpTopics[std::clamp(mail_class, 1, 3) - 1];
  ChainToProgram("OV-BULKA.EXE");
}

// --- print menu -----------------------------------------------------------------------

namespace {

// These values are the rows returned for kPrintMenuScreen and must keep the order of that screen.
enum PrintMenuEntry : int {
  kPrintReport = 1,
  kReportGenerator = 2,
  kUserDefinedForms = 3,
  kDistributionReport = 4,
  kPostalFacsimileForms = 5,
};

// The facsimile menu starts on the presort's class, marked with character 17.
void RunFacsimileMenu() {
  PresortSummary summary;  // all zeros when the list has no presort
  (void)ReadPresortSummaryFile(ListDirectory.ListBasePath, summary);
  std::string menu(kFacsimileMenu);
  // A class outside 1 to 3 leaves the menu unmarked and starts it on row 1, and keeps the index
  // below inside the string.
  const int marked = summary.MailClass >= 1 && summary.MailClass <= 3 ? summary.MailClass : 0;
  // Overwrites the last blank of the class's cell. The title takes cell 0, so class 2 covers
  // positions 44 to 65 and the mark goes to 3 * 22 - 1 = 65.
  if (marked > 0) menu[static_cast<std::size_t>((marked + 1) * kFacsimileMenuWidth - 1)] = '\x11';
  Windows.HelpTopicName = "FACSIMILE MENU";
  const int entry = ChooseFromPopup(menu, kFacsimileMenuWidth, marked > 0 ? marked : 1);
  struct Form {
    std::int16_t code;
    std::string_view program;
  };
  // First and third class share OV-PSFRM.EXE, so only the function code tells it which form is
  // wanted.
  static constexpr Form kForms[] = {{5, "OV-PSFRM.EXE"}, {6, "OV-3541.EXE"}, {7, "OV-PSFRM.EXE"}};
  if (entry < 1 || entry > 3) return;
  const Form& form = kForms[entry - 1];
  ListDirectory.CurrentEntry.FunctionCode = form.code;
  ListDirectory.DirHeader.NextProgram.Set(form.program);
  Windows.HelpTopicName = "POSTAL FORM REPORT";
  WriteActiveEntry();
  ChainToProgram(form.program);
}

}  // namespace

void RunPrintMenu() {
  KeyBars.ChoiceMadeWithCtrlJ = false;
  const SavedScreenRow row24 = ShowDirectPrintHint();
  const int entry = ChooseFromScreenMenu(kPrintMenuScreen);
  RestoreScreenRow(kHintRow, row24);
  const bool direct = KeyBars.ChoiceMadeWithCtrlJ;
  // The chaining cases have no break; they rely on ChainToProgram not returning, and one that did
  // would run on into the next case. None of them changes FunctionCode or writes the entry back,
  // unlike the facsimile menu.
  switch (entry) {
    case kPrintReport:
      ListDirectory.DirHeader.ReportMode = 1;
      Windows.HelpTopicName = "PRINT REPORT FUNCTION";
      ChainToProgram("OV-LABRP.EXE");
    case kReportGenerator:
      ListDirectory.DirHeader.ReportMode = 1;
      Windows.HelpTopicName = "REPORT GENERATOR FUNCTION";
      ListDirectory.DirHeader.NextProgram.Set("OV-REPT.EXE");
      // Ctrl-J skips the definition program only when a report definition is bound, index 0 or
      // more; otherwise OV-RPDEF.EXE comes first.
      ChainToProgram(direct && ListDirectory.CurrentEntry.ReportDefinition >= 0 ? "OV-REPT.EXE" : "OV-RPDEF.EXE");
    case kUserDefinedForms:
      ListDirectory.DirHeader.ReportMode = 0;
      Windows.HelpTopicName = "USER DEFINED FORMS FUNCTION";
      ListDirectory.DirHeader.NextProgram.Set("OV-FORMS.EXE");
      ChainToProgram(direct && ListDirectory.CurrentEntry.FormDefinition >= 0 ? "OV-FORMS.EXE" : "OV-FMDEF.EXE");
    case kDistributionReport:
      Windows.HelpTopicName = "DISTRIBUTION REPORT";
      ListDirectory.DirHeader.NextProgram.Set("OV-DISTR.EXE");
      ChainToProgram("OV-DISTR.EXE");
    case kPostalFacsimileForms:
      // Backing out of the facsimile menu leaves the print menu as well, since there is no loop
      // here.
      RunFacsimileMenu();
      return;
    default:
      return;
  }
}

}  // namespace ovmain
