// The transfer run: what to do with the names already in the list, the
// transfer values that say where each destination field comes from, the
// destination record built from the InputBuffer, its storing with the
// list's index keys, and the end of the program with the list's counts.
#include <algorithm>

#include "common/listdata/batch.h"
#include "common/listdata/btree.h"
#include "common/listdata/chain.h"
#include "common/listdata/cleanup.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/recordentry.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "transfer/parsing.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

constexpr int kCancelMessage = kMessage17;
constexpr int kEraseNamesMessage = kMessage116;
constexpr int kExistingNamesWidth = 48;
constexpr int kOptionsWidth = 33;

enum ExistingNamesChoice : int { kAddNames = 1, kEraseNames = 2, kMergeNames = 3, kHideNames = 4 };

std::string DataFilePath() { return ListDirectory.ListDataFileName + ListDirectory.ListDataExtension; }
std::uint32_t ListRecordLength() {
  return static_cast<std::uint32_t>(std::max<int>(ListDirectory.CurrentEntry.RecordLength, 1));
}

bool MaskHasLiterals(int mask, int length) { return mask != 0 && MaskLiteralCount(mask, length) > 0; }

std::string StripPunctuation(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '-' && c != '/' && c != '(' && c != ')' && c != ' ' && c != '"') out += c;
  }
  return out;
}

}  // namespace

// A month-first source date (MDDYY, MMDDYY, MDDYYYY or MMDDYYYY, any
// separators gone) to the year-month-day text the destination field
// stores: a four-digit year in a field of eight or more, two digits in a
// narrower one. Two-digit years read 80-99 as 19yy, 00-79 as 20yy.
std::string ReorderMonthFirstDate(std::string text, int width) {
  std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
  if (text.size() == 5 || text.size() == 7) text.insert(0, "0");
  if (text.size() != 6 && text.size() != 8) return text;
  const std::string month_day = text.substr(0, 4);
  std::string year = text.substr(4);
  if (year.size() == 2) year = (year >= "80" ? "19" : "20") + year;
  return (width >= 8 ? year : year.substr(2)) + month_day;
}

namespace {

void OpenDestination() {
  if (!ListDatabase.ListDataFile.Open) {
    if (!OpenDataFile(ListDatabase.ListDataFile, DataFilePath(), ListRecordLength()) &&
        !MakeDataFile(ListDatabase.ListDataFile, DataFilePath(), ListRecordLength())) {
      ShowMessage(kMessage57, DataFilePath());
      ConfirmCancelTransfer(true);
    }
  }
  if (OpenListIndexes() == IndexStatus::kRefused) {
    ShowMessage(kMessage144, BTree.ListIndexRefusal);
    Run.Cancelled = true;
    EndTransfer();
  }
}

std::string FieldText(DefinitionField* field) { return GetFieldText(field, false, false, false); }

void SetFieldText(DefinitionField* field, std::string text) {
  field->Text = std::move(text);
  PutFieldText(*field);
}

bool IsMapped(const DefinitionField* field) {
  return std::any_of(Run.Values.begin(), Run.Values.end(), [field](const TransferValue& v) {
    return v.Length > 0 && v.DestinationOffset == field->RecordOffset;
  });
}

DefinitionField* InputFieldBefore(DefinitionField* field) {
  for (DefinitionField* node = field->Prev; node != nullptr && node != field; node = node->Prev) {
    if (IsInputField(*node)) return node;
  }
  return nullptr;
}

// A ZIP code left in the city line or an address line moves into the
// postal fields; a first address line alone moves to the delivery line.
void TidyPostalFields() {
  DefinitionField* zip = PostalFields.ZipField;
  DefinitionField* city = PostalFields.CityField;
  if (zip != nullptr && city != nullptr && FieldText(zip).empty()) {
    const std::string city_text = FieldText(city);
    if (!city_text.empty()) {
      (void)MoveZipFromCityLine(city_text);
    } else {
      for (DefinitionField* line : {PostalFields.DeliveryAddressField, PostalFields.FirstAddressLine}) {
        if (line == nullptr || !MoveZipFromCityLine(FieldText(line))) continue;
        if (DefinitionField* before = InputFieldBefore(line)) {
          SetFieldText(line, FieldText(before));
          SetFieldText(before, "");
        }
        break;
      }
    }
  }
  DefinitionField* first = PostalFields.FirstAddressLine;
  DefinitionField* last = PostalFields.DeliveryAddressField;
  if (first != nullptr && last != nullptr && PostalFields.AddressLinesSameLength && IsMapped(last) &&
      FieldText(last).empty() && !FieldText(first).empty()) {
    SetFieldText(last, FieldText(first));
    SetFieldText(first, "");
  }
}

// The counter starts at 0; with a counter field in the layout the
// operator may start it elsewhere (the list's last value by default).
void AskCounterStart() {
  Run.CounterField = FindCounterField(Screens.RecordScreen);
  Run.HasMatchCodes = LayoutHasFieldType(Screens.RecordScreen, FieldTypeCode(FieldType::MatchCodeField));
  Run.Counter = 0;
  if (Run.CounterField == nullptr || RunFlags.BatchRunActive) return;
  std::uint8_t end_key = 0;
  const std::string answer = PromptLine("COUNTER START", "Enter starting counter value :",
                                        std::to_string(ListDirectory.CurrentEntry.CounterValue), 8, 1, end_key);
  if (end_key != kKeyF10) Run.Counter = static_cast<std::int32_t>(TextToInt(answer));
}

void EraseListNames() {
  if (ListDirectory.CurrentEntry.DbaseList != 0) return;
  CloseDataFile(ListDatabase.ListDataFile);
  (void)CloseListIndexes();
  DeleteFilesByPattern(ListDirectory.ListBasePath + ".???");
  ListDirectory.CurrentEntry.RecordCount.Set(0);
  ListDirectory.CurrentEntry.DeletedCount.Set(0);
  ListDirectory.CurrentEntry.HiddenCount.Set(0);
  WriteListEntry(ListDirectory.CurrentListNumber);
}

}  // namespace

int FirstDataByte() {
  if (ListDirectory.CurrentEntry.DbaseList != 0) return 2;
  return LayoutHistoryOn(Screens.RecordScreen) ? 11 : 4;
}

void CreateTransferValues(DefinitionHeader& layout) {
  Run.Values.clear();
  int n = 0;
  for (DefinitionField* field = layout.FieldRing; field != nullptr;) {
    ++n;
    if (IsInputField(*field)) {
      TransferValue value;
      value.Text = ScreenFieldLabel(layout, n);
      value.Mask = field->Mask;
      value.FieldType = field->FieldType;
      value.DestinationOffset = field->RecordOffset;
      value.DestinationWidth = field->Length;
      Run.Values.push_back(value);
    }
    field = field->Next;
    if (field == layout.FieldRing || n > kMaxRingNodes) break;
  }
}

void MapValuesInOrder(const SourceState& source) {
  const int kind = source.Settings.SourceType;
  const DbfFieldList dbf = kind == kDbaseTable ? DbfFieldsOf(source.Table) : DbfFieldList{};
  int next_start = 1;
  std::size_t k = 0;
  for (TransferValue& value : Run.Values) {
    value.Length = 0;
    value.RecordOffset = 0;
    const auto type = static_cast<FieldType>(value.FieldType);
    if (type == FieldType::MatchCodeField || type == FieldType::CounterField || value.FieldType >= 249) continue;
    const int width = std::min<int>(value.DestinationWidth, kInputLineWidth);
    if (kind == kOtherList) {
      // A list's field of the same caption.
      int start = 0, length = 0;
      if (SourceListFieldFor(value.Text, start, length)) {
        value.RecordOffset = static_cast<std::int16_t>(start);
        value.Length = static_cast<std::uint8_t>(std::min<int>({length, value.DestinationWidth, 255}));
      }
      continue;
    }
    if (kind == kDbaseTable) {
      if (k >= dbf.size()) break;
      value.RecordOffset = static_cast<std::int16_t>(dbf[k].Offset);
      value.Length = static_cast<std::uint8_t>(std::min<int>(dbf[k].Length, width));
    } else if (kind == kLabelImageText) {
      // The parse puts the address at line L - 1, city, state and ZIP at
      // L to L + 2; names fill the lines from 1.
      const int l = source.Settings.LabelLines;
      int line = 0;
      switch (static_cast<FieldType>(value.FieldType)) {
        case FieldType::CityField: line = l; break;
        case FieldType::StateField: line = l + 1; break;
        case FieldType::ZipCodeField:
        case FieldType::ZipPlus4Field: line = l + 2; break;
        case FieldType::DeliveryAddressField: line = l - 1; break;
        default:
          if (static_cast<int>(k) < l - 2) line = static_cast<int>(++k);
          break;
      }
      if (line == 0) continue;
      value.RecordOffset = static_cast<std::int16_t>((line - 1) * kInputLineWidth + 1);
      value.Length = static_cast<std::uint8_t>(width);
      continue;
    } else if (IsLineShapedKind(kind)) {
      if (k >= static_cast<std::size_t>(kInputLines)) break;
      value.RecordOffset = static_cast<std::int16_t>(k * kInputLineWidth + 1);
      value.Length = static_cast<std::uint8_t>(width);
    } else {
      const int length = std::min(width, source.Settings.SourceRecordLength - next_start + 1);
      if (length <= 0) break;
      value.RecordOffset = static_cast<std::int16_t>(next_start);
      value.Length = static_cast<std::uint8_t>(length);
      next_start += length;
    }
    ++k;
  }
}

std::string ValueText(const TransferValue& value, const InputBufferBytes& buffer) {
  if (value.Length == 0) return {};
  const bool lookup = value.FieldType == FieldTypeCode(FieldType::LookUpField);
  std::string text;
  if (value.RecordOffset == -1) {
    text = value.Text;
  } else if (value.RecordOffset >= 1 && static_cast<std::size_t>(value.RecordOffset) <= kInputBufferSize) {
    const std::size_t from = static_cast<std::size_t>(value.RecordOffset - 1);
    const std::size_t length = std::min<std::size_t>({value.Length, kInputBufferSize - from, lookup ? 4u : 255u});
    text.assign(reinterpret_cast<const char*>(buffer.data() + from), length);
  }
  const int width = lookup ? 4 : value.DestinationWidth;
  if (!text.empty() && text[0] != ':' && text[0] != '[' && MaskHasLiterals(value.Mask, width)) {
    text = StripPunctuation(text);
  }
  for (char& c : text) {
    if (static_cast<std::uint8_t>(c) < 32) c = ' ';
  }
  if (!Run.ClearWhenEmpty) TrimRight(text);
  switch (value.FieldType) {
    case 3:
    case 9:
    case 16:
    case 17:
      Trim(text);
      text = PadLeftBlanks(text, width);
      break;
    case 11:
      if (value.RecordOffset != -1) PadNumericField(width, text);
      break;
    case 12:
      FormatMoney(text);
      break;
    case kMonthFirstDateType:
      TrimRight(text);
      text = ReorderMonthFirstDate(text, width);
      break;
    default:
      break;
  }
  if (text.size() > static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width));
  return text;
}

void BuildDestinationRecord(const InputBufferBytes& buffer) {
  const std::size_t length = std::min<std::size_t>(ListRecordLength(), kRecordBufferSize);
  std::fill_n(ListDatabase.RecordBuffer.begin(), length, static_cast<std::uint8_t>(' '));
  std::fill_n(ListDatabase.RecordBuffer.begin(), static_cast<std::size_t>(FirstDataByte() - 1), std::uint8_t{0});
  SplitFieldsApply(buffer);
  JoinFieldsApply(buffer);
  Run.MergeRecordNumber = 0;
  for (const TransferValue& value : Run.Values) {
    if (value.Length == 0) continue;
    const std::string text = ValueText(value, buffer);
    if (value.FieldType == kRecordNumberValueType) {
      Run.MergeRecordNumber = static_cast<std::uint32_t>(std::max<long>(StrToLong(text), 0));
      continue;
    }
    if (text.empty() && !Run.ClearWhenEmpty) continue;
    const int at = value.DestinationOffset;
    if (at < FirstDataByte() || static_cast<std::size_t>(at - 1) >= length) continue;
    const std::size_t room = std::min<std::size_t>(text.size(), length - static_cast<std::size_t>(at - 1));
    std::copy_n(text.begin(), room, ListDatabase.RecordBuffer.begin() + (at - 1));
  }
  TidyPostalFields();
  if (Cleanup.Wanted) CleanRecordFields(Screens.RecordScreen);
}

void ConfirmCancelTransfer(bool end_program) {
  if (ShowMessage(kCancelMessage, "Transfer") != 'Y') return;
  Run.Cancelled = true;
  if (end_program) EndTransfer();
}

void AskExistingNamesAction() {
  Run.ClearWhenEmpty = true;
  Run.DestinationOpen = false;
  if (!OpenDataFile(ListDatabase.ListDataFile, DataFilePath(), ListRecordLength())) return;
  if (LiveRecordCount(ListDatabase.ListDataFile) > 0) {
    const std::string menu = PopupText("There are already names in Active List", kExistingNamesWidth,
                                       {"Add Source Names To Active List", "Erase Names in Active List"});
    for (;;) {
      Windows.HelpTopicName = "ALREADY NAMES";
      const int choice = ChooseFromPopup(menu, kExistingNamesWidth, 1);
      if (choice == 0) {
        ConfirmCancelTransfer(true);
        continue;
      }
      if (choice == kAddNames) break;
      if (choice == kEraseNames) {
        if (ListDirectory.CurrentEntry.DbaseList != 0) continue;
        if (RunFlags.BatchRunActive || ShowMessage(kEraseNamesMessage) == 'Y') {
          EraseListNames();
          return;
        }
      }
    }
  }
  Run.DestinationOpen = true;
}

void RunTransfer() {
  std::string problem;
  if (!OpenTransferSource(Source, problem)) {
    ShowMessage(kMessage142, problem);
    Run.BackToSourceChoice = true;
    return;
  }
  if (RunFlags.BatchRunActive) {
    TakeBatchCleanupOptions(1);
  } else {
    const std::string menu = PopupText("Transfer Options", kOptionsWidth, {"Import All Input Names"});
    Windows.HelpTopicName = "TRANSFER OPTIONS";
    if (ChooseFromPopup(menu, kOptionsWidth, 1) == 0) {
      Run.BackToSourceChoice = true;
      CloseTransferSource(Source);
      return;
    }
  }
  Run.FirstRecord = 1;
  Run.LastRecord = Source.RecordCount;
  AskCounterStart();
  OpenDestination();
  ListDirectory.CurrentEntry.ListOpen = 1;
  Run.ListTouched = true;
  WriteListEntry(ListDirectory.CurrentListNumber);
  CloseListDirectory();

  const long total = IsSequentialKind(Source.Settings.SourceType) ? 0 : static_cast<long>(Source.RecordCount);
  OpenProgress("Transfer Progress Display", total);
  std::uint32_t n = Run.FirstRecord;
  while (!Run.Cancelled && n <= Run.LastRecord && ReadSourceRecord(Source, n)) {
    BuildDestinationRecord(Source.InputBuffer);
    if (Run.HasMatchCodes) FillComputedFields(Screens.RecordScreen);
    if (Run.CounterField != nullptr) FillCounterField(*Run.CounterField, Run.Counter);
    ++Run.Counter;
    const std::uint32_t record = AddRecord(ListDatabase.ListDataFile, std::span(ListDatabase.RecordBuffer.data(), ListRecordLength()));
    if (UpdateRecordKeys(record, true) != IndexStatus::kOk) Run.IndexError = true;
    ++Run.RecordsAdded;
    ++Run.RecordsRead;
    if ((Run.RecordsRead & 63) == 0) {
      UpdateProgress(static_cast<long>(Run.RecordsRead), static_cast<long>(Source.RecordsSkipped), total);
      if (CheckPauseKey("List Transfer")) ConfirmCancelTransfer(false);
    }
    ++n;
  }
  UpdateProgress(static_cast<long>(Run.RecordsRead), static_cast<long>(Source.RecordsSkipped), total);
  CloseProgress();
  CloseTransferSource(Source);
}

void EndTransfer() {
  if (RunFlags.BatchRunActive && Run.Cancelled) ListDirectory.DirHeader.ScriptActive = 0;
  CloseTransferSource(Source);
  if (Run.ListTouched) {
    const std::uint32_t live = ListDatabase.ListDataFile.Open ? LiveRecordCount(ListDatabase.ListDataFile) : 0;
    const std::uint32_t length = ListDatabase.ListDataFile.Open ? FileLength(ListDatabase.ListDataFile) : 1;
    (void)CloseListIndexes();
    CloseDataFile(ListDatabase.ListDataFile);
    ListDirectory.CurrentEntry.RecordCount.Set(live);
    ListDirectory.CurrentEntry.DeletedCount.Set(length > live ? length - 1 - live : 0);
    if (Run.CounterField != nullptr) ListDirectory.CurrentEntry.CounterValue = Run.Counter;
    ListDirectory.CurrentEntry.ListOpen = 0;
    WriteListEntry(ListDirectory.CurrentListNumber);
  }
  // The layout window and whatever was opened over it come off the screen,
  // so the next program finds the screen as it was before the transfer.
  while (OpenWindowCount() > 0) CloseWindow(Windows.CurrentWindow);
  FreeScreenFields(Screens.RecordScreen, 0);
  ChainToProgram("OV-MAIN.EXE");
}

}  // namespace transfer
