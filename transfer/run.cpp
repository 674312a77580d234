// The transfer run: what to do with the names already in the list, the
// transfer values that say where each destination field comes from, the
// destination record built from the InputBuffer, its storing with the
// list's index keys, and the end of the program with the list's counts.
#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "common/listdata/batch.h"
#include "common/listdata/btree.h"
#include "common/listdata/chain.h"
#include "common/listdata/cleanup.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/listinfo.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/selectionsets.h"
#include "common/screen/dates.h"
#include "common/screen/errorhandler.h"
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
constexpr int kNoIndexMessage = kMessage150;
constexpr int kIndexErrorMessage = kMessage177;
constexpr int kExistingNamesWidth = 48;
constexpr int kMergeKeyWidth = 30;
constexpr int kEmptyFieldsWidth = 48;
constexpr int kOptionsWidth = 33;
constexpr int kRangeWidth = 8;
constexpr int kWalkingSequenceWidth = 7;
constexpr std::size_t kCarrierRouteLength = 8;
// The Enter key as the prompts draw it: a left arrow head, a line, a corner.
constexpr std::string_view kEnterKeySymbol = "\x11\xC4\xD9";

enum ExistingNamesChoice : int { kAddNames = 1, kEraseNames = 2, kMergeNames = 3, kHideNames = 4 };
enum TransferOption : int { kAllNames = 1, kSelectedNames = 2 };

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

// A date's digits in groups: the parts between separators, each of one
// digit given a leading 0, or the digits as they stand when there is no
// separator.
std::string DateDigits(std::string_view text) {
  std::string digits, part;
  const auto flush = [&] {
    if (part.empty()) return;
    if (part.size() == 1) part.insert(0, "0");
    digits += part;
    part.clear();
  };
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      part += c;
    } else {
      flush();
    }
  }
  flush();
  return digits;
}

std::string StoredYear(std::string year, int width) {
  if (year.size() == 2) year = (year >= "80" ? "19" : "20") + year;
  return width >= 8 ? year : year.substr(2);
}

}  // namespace

// A month-first source date (MDDYY, MMDDYY, MDDYYYY or MMDDYYYY, or its
// parts between separators) to the year-month-day text the destination
// field stores: a four-digit year in a field of eight or more, two digits
// in a narrower one. Two-digit years read 80-99 as 19yy, 00-79 as 20yy.
std::string ReorderMonthFirstDate(std::string text, int width) {
  text = DateDigits(text);
  if (text.size() == 5 || text.size() == 7) text.insert(0, "0");
  if (text.size() != 6 && text.size() != 8) return text;
  return StoredYear(text.substr(4), width) + text.substr(0, 4);
}

// A year-first source date (YYMMDD or YYYYMMDD, or its parts between
// separators) in the year width of the destination field.
std::string ReorderYearFirstDate(std::string text, int width) {
  text = DateDigits(text);
  if (text.size() != 6 && text.size() != 8) return text;
  return StoredYear(text.substr(0, text.size() - 4), width) + text.substr(text.size() - 4);
}

namespace {

void OpenDestinationIndexes() {
  if (OpenListIndexes() == IndexStatus::kRefused) {
    ShowMessage(kMessage144, BTree.ListIndexRefusal);
    Transfer.Run.Cancelled = true;
    EndTransfer();
  }
}

void OpenDestination() {
  if (!ListDatabase.ListDataFile.Open) {
    if (!OpenDataFile(ListDatabase.ListDataFile, DataFilePath(), ListRecordLength()) &&
        !MakeDataFile(ListDatabase.ListDataFile, DataFilePath(), ListRecordLength())) {
      ShowMessage(kMessage57, DataFilePath());
      ConfirmCancelTransfer(true);
    }
  }
  OpenDestinationIndexes();
}

// A date field shows month, day and year through its mask; a source that
// fills it in field order gives its dates in that order too, unless the
// source stores dates year first (a dBASE date).
std::uint8_t MappedDateType(const TransferValue& value, bool year_first_source) {
  if (value.FieldType != FieldTypeCode(FieldType::DateField) || year_first_source ||
      !MaskHasLiterals(value.Mask, value.DestinationWidth)) {
    return value.FieldType;
  }
  return kMonthFirstDateType;
}

std::string FieldText(DefinitionField* field) { return GetFieldText(field, false, false, false); }

void SetFieldText(DefinitionField* field, std::string text) {
  field->Text = std::move(text);
  PutFieldText(*field);
}

bool IsMapped(const DefinitionField* field) {
  return std::any_of(Transfer.Run.Values.begin(), Transfer.Run.Values.end(), [field](const TransferValue& v) {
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
  Transfer.Run.CounterField = FindCounterField(Screens.RecordScreen);
  Transfer.Run.HasMatchCodes = LayoutHasFieldType(Screens.RecordScreen, FieldTypeCode(FieldType::MatchCodeField));
  Transfer.Run.Counter = 0;
  if (Transfer.Run.CounterField == nullptr || RunFlags.BatchRunActive || Transfer.Run.HideMode) return;
  std::uint8_t end_key = 0;
  const std::string answer = PromptLine("COUNTER START", "Enter starting counter value :",
                                        std::to_string(ListDirectory.CurrentEntry.CounterValue), 8, 1, end_key);
  if (end_key != kKeyF10) Transfer.Run.Counter = static_cast<std::int32_t>(TextToInt(answer));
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
  Transfer.Run.Values.clear();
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
      Transfer.Run.Values.push_back(value);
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
  for (TransferValue& value : Transfer.Run.Values) {
    value.Length = 0;
    value.RecordOffset = 0;
    if (value.FieldType == kMonthFirstDateType) value.FieldType = FieldTypeCode(FieldType::DateField);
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
      value.FieldType = MappedDateType(value, dbf[k].Type == 'D');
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
      value.FieldType = MappedDateType(value, false);
      continue;
    } else if (IsLineShapedKind(kind)) {
      if (k >= static_cast<std::size_t>(kInputLines)) break;
      value.RecordOffset = static_cast<std::int16_t>(k * kInputLineWidth + 1);
      value.Length = static_cast<std::uint8_t>(width);
      // A date of its own line may carry separators and a four-digit year.
      if (type == FieldType::DateField) value.Length = static_cast<std::uint8_t>(std::min(width + 4, kInputLineWidth));
    } else {
      const int length = std::min(width, source.Settings.SourceRecordLength - next_start + 1);
      if (length <= 0) break;
      value.RecordOffset = static_cast<std::int16_t>(next_start);
      value.Length = static_cast<std::uint8_t>(length);
      next_start += length;
    }
    if (kind != kDbaseTable) value.FieldType = MappedDateType(value, false);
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
  // A date keeps its separators until its parts are read.
  const bool date = value.FieldType == kMonthFirstDateType || value.FieldType == FieldTypeCode(FieldType::DateField);
  if (!date && !text.empty() && text[0] != ':' && text[0] != '[' && MaskHasLiterals(value.Mask, width)) {
    text = StripPunctuation(text);
  }
  for (char& c : text) {
    if (static_cast<std::uint8_t>(c) < 32) c = ' ';
  }
  if (!Transfer.Run.ClearWhenEmpty) {
    TrimRight(text);
    if (text.empty()) return {};
  }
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
    case FieldTypeCode(FieldType::DateField):
      text = ReorderYearFirstDate(text, width);
      break;
    case kMonthFirstDateType:
      text = ReorderMonthFirstDate(text, width);
      break;
    default:
      break;
  }
  if (text.size() > static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width));
  return text;
}

namespace {

std::size_t DestinationLength() { return std::min<std::size_t>(ListRecordLength(), kRecordBufferSize); }

std::span<std::uint8_t> DestinationBytes() { return std::span(ListDatabase.RecordBuffer.data(), DestinationLength()); }

DefinitionField* FieldOfType(FieldType type) {
  return WalkFieldRing(Screens.RecordScreen.FieldRing,
                       [type](DefinitionField* node) { return IsInputField(*node) && node->FieldType == FieldTypeCode(type); });
}

// Address records number their walking sequence per carrier route.
void NumberWalkingSequence() {
  DefinitionField* route = PostalFields.CarrierRouteField;
  DefinitionField* walk = FieldOfType(FieldType::WalkingSequenceField);
  if (route == nullptr || walk == nullptr) return;
  SetFieldText(walk, NextWalkingSequence(GetFieldText(route, true, false, false)));
}

// The built record laid over its match: its non-zero bytes from the first
// data byte on replace the match's; without a match its zero bytes become
// blanks, also from the first data byte on, so the record header stays 0.
void LayBuiltRecordOverMatch() {
  const std::size_t first = static_cast<std::size_t>(FirstDataByte() - 1);
  std::span<std::uint8_t> record = DestinationBytes();
  for (std::size_t at = first; at < record.size() && at < Transfer.Run.BuiltRecord.size(); ++at) {
    const std::uint8_t c = Transfer.Run.BuiltRecord[at];
    if (Transfer.Run.MatchedRecord != 0) {
      if (c != 0) record[at] = c;
    } else {
      record[at] = c == 0 ? ' ' : c;
    }
  }
}

}  // namespace

std::string NextWalkingSequence(std::string_view route) {
  std::string key(route.substr(0, std::min(route.size(), kCarrierRouteLength)));
  if (key != Transfer.Run.LastCarrierRoute) {
    Transfer.Run.LastCarrierRoute = key;
    Transfer.Run.WalkingSequence = 0;
  }
  ++Transfer.Run.WalkingSequence;
  return fmt::format("{:{}.2f}", static_cast<double>(Transfer.Run.WalkingSequence), kWalkingSequenceWidth);
}

void BuildDestinationRecord(const InputBufferBytes& buffer) {
  const std::size_t length = DestinationLength();
  std::fill_n(ListDatabase.RecordBuffer.begin(), length, static_cast<std::uint8_t>(Transfer.Run.MergeMode ? 0 : ' '));
  std::fill_n(ListDatabase.RecordBuffer.begin(), static_cast<std::size_t>(FirstDataByte() - 1), std::uint8_t{0});
  SplitFieldsApply(buffer);
  JoinFieldsApply(buffer);
  Transfer.Run.MergeRecordNumber = 0;
  for (const TransferValue& value : Transfer.Run.Values) {
    if (value.Length == 0) continue;
    std::string text = ValueText(value, buffer);
    if (text.empty() && !Transfer.Run.ClearWhenEmpty) continue;
    if (value.FieldType == kRecordNumberValueType) {
      Trim(text);
      Transfer.Run.MergeRecordNumber = static_cast<std::uint32_t>(std::max(0L, StrToLong(text)));
      continue;
    }
    if (Transfer.Run.MergeMode) text = PadRight(text, value.DestinationWidth, ' ');
    text.resize(std::min<std::size_t>(text.size(), value.DestinationWidth));
    const int at = value.DestinationOffset;
    if (at < FirstDataByte() || static_cast<std::size_t>(at - 1) >= length) continue;
    const std::size_t room = std::min<std::size_t>(text.size(), length - static_cast<std::size_t>(at - 1));
    std::copy_n(text.begin(), room, ListDatabase.RecordBuffer.begin() + (at - 1));
  }
  if (Transfer.Run.Running && Transfer.Source.Settings.SourceType == kAddressRecords) NumberWalkingSequence();
  if (Transfer.Run.MergeMode) {
    Transfer.Run.BuiltRecord.assign(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.begin() + length);
    FindMergeTarget();
    // A hide stores nothing of the source; the editor's sample still shows
    // the record the source meets.
    if (Transfer.Run.HideMode && Transfer.Run.Running) return;
    LayBuiltRecordOverMatch();
  } else {
    Transfer.Run.MatchedRecord = 0;
  }
  TidyPostalFields();
  if (Cleanup.Wanted) CleanRecordFields(Screens.RecordScreen);
}

namespace {

// The key without its trailing blanks (and the zero bytes of fields a
// merge leaves unwritten).
std::string TrimmedKey(std::string key) {
  while (!key.empty() && (key.back() == ' ' || key.back() == '\0')) key.pop_back();
  return key;
}

// The record of the first entry of index k whose key is `key` (trailing
// blanks aside: the stored keys fill the key length); 0 when there is none.
std::uint32_t LookUpIndexKey(int k, const std::string& key) {
  IndexFile& file = BTree.ListIndexFiles[static_cast<std::size_t>(k - 1)];
  std::uint32_t record = 0;
  const std::string stored = PadRight(key, std::max<int>(IndexKeyLength(k), static_cast<int>(key.size())), ' ');
  return FindIndexEntry(file, record, stored) == IndexStatus::kOk ? record : 0;
}

bool MatchIsLive() {
  if (ListDirectory.CurrentEntry.DbaseList != 0) return ListDatabase.RecordBuffer[0] != '*';
  return GetInt3(ListDatabase.RecordBuffer, 0) == kRecordActive;
}

}  // namespace

void FindMergeTarget() {
  const int indexes = BTree.ListKeySegments.IndexCount;
  std::uint32_t record = 0;
  if (Transfer.Run.MergeKey >= 1 && Transfer.Run.MergeKey <= indexes) {
    const std::string key = TrimmedKey(BuildIndexKey(Transfer.Run.MergeKey));
    if (key != Transfer.Run.LastKey || Transfer.Run.LastKeyRecord == 0) {
      Transfer.Run.LastKey = key;
      Transfer.Run.LastKeyRecord = key.empty() ? 0 : LookUpIndexKey(Transfer.Run.MergeKey, key);
    }
    record = Transfer.Run.LastKeyRecord;
  } else if (Transfer.Run.MergeKey == indexes + 1) {
    record = Transfer.Run.MergeRecordNumber;
    if (record >= FileLength(ListDatabase.ListDataFile)) record = 0;
  }
  Transfer.Run.MatchedRecord = 0;
  if (record != 0) {
    ReadRecord(ListDatabase.ListDataFile, record, DestinationBytes());
    if (MatchIsLive()) {
      Transfer.Run.MatchedRecord = record;
      Transfer.Run.OldRecord.assign(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.begin() + DestinationLength());
      for (int k = 1; k <= indexes && k <= static_cast<int>(Transfer.Run.OldKeys.size()); ++k) {
        Transfer.Run.OldKeys[static_cast<std::size_t>(k - 1)] = BuildIndexKey(k);
      }
      return;
    }
  }
  // No match: the built record comes back into the buffer.
  Transfer.Run.LastKey.clear();
  Transfer.Run.LastKeyRecord = 0;
  Transfer.Run.OldRecord.clear();
  std::copy(Transfer.Run.BuiltRecord.begin(), Transfer.Run.BuiltRecord.end(), ListDatabase.RecordBuffer.begin());
}

namespace {

// Change code and dates of a list that keeps history: the dates of a list
// source that keeps them too, else today's.
void SetHistoryFields(bool added) {
  if (ListDirectory.CurrentEntry.DbaseList != 0 || !LayoutHistoryOn(Screens.RecordScreen)) return;
  ListRecordHeader header = DecodeListRecordHeader(DestinationBytes());
  header.ChangeCode = 'T';
  std::uint16_t today = 0;
  (void)TodayDosDate(today);
  header.ChangedDate = today;
  if (added) header.AddedDate = today;
  if (Transfer.Run.SourceHistory) {
    const ListRecordHeader source = DecodeListRecordHeader(std::span<const std::uint8_t>(Transfer.Source.InputBuffer));
    header.ChangedDate = source.ChangedDate;
    if (added) header.AddedDate = source.AddedDate;
  }
  EncodeListRecordHeader(header, DestinationBytes());
}

// The indexes of a rewritten record: a key that changed is moved.
void MoveChangedKeys(std::uint32_t record) {
  for (int k = 1; k <= BTree.ListKeySegments.IndexCount && k <= static_cast<int>(Transfer.Run.OldKeys.size()); ++k) {
    const std::string& old_key = Transfer.Run.OldKeys[static_cast<std::size_t>(k - 1)];
    const std::string key = BuildIndexKey(k);
    if (key == old_key) continue;
    IndexFile& file = BTree.ListIndexFiles[static_cast<std::size_t>(k - 1)];
    if (RemoveIndexEntry(file, record, old_key) != IndexStatus::kOk) Transfer.Run.IndexError = true;
    if (InsertIndexEntry(file, record, key) != IndexStatus::kOk) Transfer.Run.IndexError = true;
  }
}

}  // namespace

void WriteDestinationRecord() {
  const std::uint32_t matched = Transfer.Run.MatchedRecord;
  const bool stored = matched != 0 || (!Transfer.Run.HideMode && (!Transfer.Run.MergeMode || Transfer.Run.AddNewNames));
  if (stored) SetHistoryFields(matched == 0);
  if (!Transfer.Run.HideMode) {
    if (Transfer.Run.HasMatchCodes) FillComputedFields(Screens.RecordScreen);
    if (Transfer.Run.CounterField != nullptr) FillCounterField(*Transfer.Run.CounterField, Transfer.Run.Counter);
    ++Transfer.Run.Counter;
  }
  if (matched != 0) {
    if (Transfer.Run.HideMode) {
      if (SetRecordHidden(true, matched) && Transfer.Run.ActiveNames > 0) --Transfer.Run.ActiveNames;
      return;
    }
    WriteRecord(ListDatabase.ListDataFile, matched, DestinationBytes());
    MoveChangedKeys(matched);
    return;
  }
  if (!stored) {
    ++Transfer.Run.RecordsSkipped;
    return;
  }
  const std::uint32_t record = AddRecord(ListDatabase.ListDataFile, DestinationBytes());
  ListDatabase.CurrentRecordNumber = record;
  if (UpdateRecordKeys(record, true) != IndexStatus::kOk) Transfer.Run.IndexError = true;
  ++Transfer.Run.RecordsAdded;
  ++Transfer.Run.ActiveNames;
}

TransferRange SettleTransferRange(std::uint32_t start, std::uint32_t total, std::uint32_t record_count) {
  TransferRange range;
  range.First = std::max<std::uint32_t>(start, 1);
  range.Last = record_count;
  if (start == 0 || total == 0) return range;
  const std::uint64_t last = std::uint64_t{start} + total - 1;
  if (last <= record_count) range.Last = static_cast<std::uint32_t>(last);
  return range;
}

void ClearFieldValueFlags() {
  WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* node) {
    node->AutoAdvance = 0;
    return false;
  });
}

void ConfirmCancelTransfer(bool end_program) {
  if (ShowMessage(kCancelMessage, "Transfer") != 'Y') return;
  Transfer.Run.Cancelled = true;
  if (end_program) EndTransfer();
}

namespace {

// "ADD NEW NAMES": in a batch run the script's key (N or Y); nullopt for F10.
std::optional<bool> AskAddNewNames() {
  if (RunFlags.BatchRunActive) return NextBatchKey() != 'N';
  std::uint8_t end_key = 0;
  const std::string answer = PromptLine("ADD NEW NAMES", "Add new names to end of list? ", "Y", 1, 1, end_key);
  if (end_key == kKeyF10) return std::nullopt;
  return UpperCase(answer) != "N";
}

// The merge or hide key, and for a merge how empty source fields are
// handled and whether unmatched names are added; false when the first menu
// must come back.
bool AskMergeSettings(bool hide) {
  const int indexes = BTree.ListKeySegments.IndexCount;
  if (indexes == 0 && Transfer.Source.Settings.SourceType == kOtherList) {
    ShowMessage(kNoIndexMessage);
    return false;
  }
  std::vector<std::string> items = IndexDescriptions(ListDirectory.CurrentEntry, Screens.RecordScreen);
  items.resize(static_cast<std::size_t>(indexes));
  for (int k = 1; k <= indexes; ++k) {
    std::string& item = items[static_cast<std::size_t>(k - 1)];
    if (item.empty()) item = "Index " + std::to_string(k);
  }
  if (Transfer.Source.Settings.SourceType != kOtherList) items.emplace_back("Record Number");
  Windows.HelpTopicName = "MERGE TRANSFER";
  const int key = ChooseFromPopup(PopupText(hide ? "Hide Based On?" : "Merge Based On?", kMergeKeyWidth, items),
                                  kMergeKeyWidth, 1);
  if (key == 0) return false;
  bool clear = true, add = true;
  if (!hide) {
    const std::string menu =
        PopupText("How Should Empty Source Fields Be Handled?", kEmptyFieldsWidth,
                  {"Clear Destination Field if Source Field Is Empty", "Keep Destination Field if Source Field Is Empty"});
    Windows.HelpTopicName = "MERGE TRANSFER";
    const int empty = ChooseFromPopup(menu, kEmptyFieldsWidth, 1);
    if (empty == 0) return false;
    clear = empty == 1;
    const std::optional<bool> answer = AskAddNewNames();
    if (!answer) return false;
    add = *answer;
  }
  Transfer.Run.MergeMode = true;
  Transfer.Run.HideMode = hide;
  Transfer.Run.MergeKey = key;
  Transfer.Run.ClearWhenEmpty = clear;
  Transfer.Run.AddNewNames = add;
  Transfer.Run.LastKey.clear();
  Transfer.Run.LastKeyRecord = 0;
  Transfer.Run.MatchedRecord = 0;
  return true;
}

}  // namespace

void AskExistingNamesAction() {
  Transfer.Run.MergeMode = false;
  Transfer.Run.HideMode = false;
  Transfer.Run.DestinationOpen = false;
  Transfer.Run.ClearWhenEmpty = true;
  Transfer.Run.AddNewNames = true;
  Transfer.Run.MergeKey = 0;
  if (!OpenDataFile(ListDatabase.ListDataFile, DataFilePath(), ListRecordLength())) return;
  if (LiveRecordCount(ListDatabase.ListDataFile) > 0) {
    OpenDestinationIndexes();
    const std::string menu =
        PopupText("There are already names in Active List", kExistingNamesWidth,
                  {"Add Source Names To Active List", "Erase Names in Active List", "Merge Source Names With Active List",
                   "Hide Records in Active List That Exist In Source"});
    for (bool settled = false; !settled;) {
      Windows.HelpTopicName = "ALREADY NAMES";
      const int choice = ChooseFromPopup(menu, kExistingNamesWidth, 1);
      switch (choice) {
        case 0:
          ConfirmCancelTransfer(true);
          break;
        case kAddNames:
          settled = true;
          break;
        case kEraseNames:
          if (ListDirectory.CurrentEntry.DbaseList != 0) break;
          if (RunFlags.BatchRunActive || ShowMessage(kEraseNamesMessage) == 'Y') {
            EraseListNames();
            return;
          }
          break;
        case kMergeNames:
        case kHideNames:
          settled = AskMergeSettings(choice == kHideNames);
          if (!settled) Transfer.Run.MergeMode = Transfer.Run.HideMode = false;
          break;
        default:
          break;
      }
      // A batch script that answers nothing leaves the menu as cancelled.
      if (!settled && RunFlags.BatchRunActive && Transfer.Run.Cancelled) EndTransfer();
    }
  }
  Transfer.Run.DestinationOpen = true;
}

namespace {

// A number prompt of the range; nullopt for F10.
std::optional<std::uint32_t> AskRangeNumber(std::string_view help, std::string_view before, std::string_view after) {
  std::uint8_t end_key = 0;
  std::string text(before);
  text += kEnterKeySymbol;
  text += after;
  std::string answer = PromptLine(help, text, "", kRangeWidth, 1, end_key);
  if (end_key == kKeyF10) return std::nullopt;
  Trim(answer);
  return static_cast<std::uint32_t>(std::max(0L, StrToLong(answer)));
}

// The batch RANGE "S-E" (or "S"): its start and the total it gives.
void BatchRange(std::uint32_t& start, std::uint32_t& total) {
  const std::string& range = Batch.RangeParam;
  const std::size_t dash = range.find('-');
  start = static_cast<std::uint32_t>(std::max(0L, StrToLong(range.substr(0, dash))));
  total = 0;
  if (dash == std::string::npos || start == 0) return;
  const long end = StrToLong(range.substr(dash + 1));
  total = static_cast<std::uint32_t>(std::max(0L, end - static_cast<long>(start) + 1));
}

// Records before the first are read and dropped from a source read in
// order; the dropping stops at the end of the source.
void SkipSequentialRecords(std::uint32_t first) {
  for (std::uint32_t n = 1; n < first; ++n) {
    std::uint32_t at = n;
    if (!ReadSourceRecord(Transfer.Source, at)) return;
    n = at;
  }
}

}  // namespace

void AskTransferRange() {
  const std::uint32_t count = Transfer.Source.RecordCount;
  std::uint32_t start = 0, total = 0;
  const bool whole = RunFlags.BatchRunActive && UpperCase(Batch.RangeParam) == "ALL";
  if (whole) {
    start = 1;
  } else if (RunFlags.BatchRunActive) {
    BatchRange(start, total);
    if (start > count) start = count;
  } else {
    for (;;) {
      const std::optional<std::uint32_t> answer =
          AskRangeNumber("START NUMBER", "Enter Starting Record # (", " to Read Entire List):");
      if (!answer) {
        ConfirmCancelTransfer(true);
        continue;
      }
      if (*answer > count) continue;
      start = *answer;
      break;
    }
    if (start != 0) {
      SelectList(ListDirectory.CurrentListNumber);
      for (;;) {
        const std::optional<std::uint32_t> answer =
            AskRangeNumber("TRANSFER TOTAL", "Total # of Records To Transfer (", " to Read To End) :");
        if (answer) {
          total = *answer;
          break;
        }
        ConfirmCancelTransfer(false);
        if (Transfer.Run.Cancelled) break;
      }
      CloseListInformation();
      if (Transfer.Run.Cancelled) return;
    }
  }
  const TransferRange range = SettleTransferRange(start, total, count);
  Transfer.Run.FirstRecord = range.First;
  Transfer.Run.LastRecord = range.Last;
  if (IsSequentialKind(Transfer.Source.Settings.SourceType)) SkipSequentialRecords(Transfer.Run.FirstRecord);
  // A script's RANGE=ALL takes every record; its SELECT still chooses them.
  if (whole && (Batch.SelectParam.empty() || Batch.SelectParam == "0")) return;
  ClearFieldValueFlags();
  if (!RunSelectionDialog()) {
    Transfer.Run.Cancelled = true;
    return;
  }
  Transfer.Run.SelectionInForce = true;
}

namespace {

// The source of a list whose layout keeps history carries its dates over.
bool SourceKeepsHistory() {
  if (Transfer.Source.Settings.SourceType != kOtherList) return false;
  DefinitionHeader layout;
  const bool history = LoadListLayout(layout, Transfer.Source.SourceLayoutNumber) && LayoutHistoryOn(layout);
  FreeScreenFields(layout, 0);
  return history;
}

void ShowActiveNames() {
  const DefinitionHeader& window = Progress.ProgressWindow;
  WriteOnPage(window.Left + 8, window.Top + 1, 1, 7, "Active Names in Destination ");
  WriteOnPage(window.Right - 19, window.Top + 1, window.TextColor, window.TextBackground,
              LongToStrGrouped(static_cast<long>(Transfer.Run.ActiveNames), 10));
}

void ShowRunProgress(long total) {
  const long bypassed = static_cast<long>(Transfer.Source.RecordsSkipped + Transfer.Run.RecordsSkipped);
  UpdateProgress(static_cast<long>(Transfer.Run.RecordsRead + Transfer.Source.RecordsSkipped), bypassed, total);
  ShowActiveNames();
  if (RunFlags.RunCancelled) Transfer.Run.Cancelled = true;
}

// "ERASE SOURCE": a file source may be deleted once it is in the list.
void OfferToEraseSource() {
  const int kind = Transfer.Source.Settings.SourceType;
  if (kind == kOtherList || kind == kTapeRecords || kind == kTapeLabelImage || RunFlags.BatchRunActive) return;
  std::uint8_t end_key = 0;
  const std::string answer =
      PromptLine("ERASE SOURCE", "Erase Source File From Disk Drive (Y or N) :", "N", 1, 1, end_key);
  if (end_key == kKeyF10 || UpperCase(answer) != "Y") return;
  CloseTransferSource(Transfer.Source);
  (void)DeleteDosFile(Transfer.Source.Settings.FileName);
}

}  // namespace

void RunTransfer() {
  std::string problem;
  if (!OpenTransferSource(Transfer.Source, problem)) {
    ShowMessage(kMessage142, problem);
    Transfer.Run.BackToSourceChoice = true;
    return;
  }
  Transfer.Run.FirstRecord = 1;
  Transfer.Run.LastRecord = Transfer.Source.RecordCount;
  Transfer.Run.SelectionInForce = false;
  ClearSelection();
  bool selected = false;
  if (RunFlags.BatchRunActive) {
    TakeBatchCleanupOptions(1);
    selected = !Batch.SelectParam.empty() || !Batch.RangeParam.empty();
  } else {
    const std::string menu =
        PopupText("Transfer Options", kOptionsWidth, {"Import All Input Names", "Import Only Selected Names"});
    Windows.HelpTopicName = "TRANSFER OPTIONS";
    const int choice = ChooseFromPopup(menu, kOptionsWidth, 1);
    if (choice == 0) {
      Transfer.Run.BackToSourceChoice = true;
      CloseTransferSource(Transfer.Source);
      return;
    }
    selected = choice == kSelectedNames;
  }
  if (selected) AskTransferRange();
  if (Transfer.Run.Cancelled) {
    CloseTransferSource(Transfer.Source);
    return;
  }
  AskCounterStart();
  OpenDestination();
  ListDirectory.CurrentEntry.ListOpen = 1;
  Transfer.Run.ListTouched = true;
  WriteListEntry(ListDirectory.CurrentListNumber);
  CloseListDirectory();
  Transfer.Run.SourceHistory = SourceKeepsHistory();
  Transfer.Run.LastKey.clear();
  Transfer.Run.LastKeyRecord = 0;
  Transfer.Run.LastCarrierRoute = "NONE";
  Transfer.Run.WalkingSequence = 0;

  ShowDiskUsageBar(ListDirectory.CurrentEntry.DataDrive);
  if (CheckWorkDiskSpace()) {
    Transfer.Run.Cancelled = true;
    CloseTransferSource(Transfer.Source);
    return;
  }
  const bool unlimited = Transfer.Run.LastRecord >= kSequentialRecordCount;
  const long total = unlimited ? kUnknownTotal : static_cast<long>(Transfer.Run.LastRecord - Transfer.Run.FirstRecord + 1);
  OpenProgress("Transfer Progress Display", total);
  const std::uint32_t hidden = ListDirectory.CurrentEntry.HiddenCount.Value();
  const std::uint32_t used = LiveRecordCount(ListDatabase.ListDataFile);
  Transfer.Run.ActiveNames = used > hidden ? used - hidden : 0;
  ShowActiveNames();
  Transfer.Run.Running = true;
  // The names are appended in blocks; a merge's reads of names just added
  // write the block first.
  BufferAppendedRecords(ListDatabase.ListDataFile, true);
  std::uint32_t n = Transfer.Run.FirstRecord;
  while (!Transfer.Run.Cancelled && ReadSourceRecord(Transfer.Source, n) && n <= Transfer.Run.LastRecord) {
    ++Transfer.Run.RecordsRead;
    BuildDestinationRecord(Transfer.Source.InputBuffer);
    ListDatabase.CurrentRecordNumber = Transfer.Run.MatchedRecord;
    if (!Transfer.Run.SelectionInForce || RecordPassesSelection()) {
      WriteDestinationRecord();
    } else {
      ++Transfer.Run.RecordsSkipped;
    }
    if ((Transfer.Run.RecordsRead & 63) == 0) ShowRunProgress(total);
    ++n;
  }
  Transfer.Run.Running = false;
  BufferAppendedRecords(ListDatabase.ListDataFile, false);
  ShowRunProgress(total);
  if (!Transfer.Run.Cancelled) {
    ShortBeep();
    OfferToEraseSource();
  }
  CloseProgress();
  CloseTransferSource(Transfer.Source);
}

void EndTransfer() {
  if (RunFlags.BatchRunActive && Transfer.Run.Cancelled) ListDirectory.DirHeader.ScriptActive = 0;
  CloseTransferSource(Transfer.Source);
  if (Transfer.Run.ListTouched) {
    const std::uint32_t live = ListDatabase.ListDataFile.Open ? LiveRecordCount(ListDatabase.ListDataFile) : 0;
    const std::uint32_t length = ListDatabase.ListDataFile.Open ? FileLength(ListDatabase.ListDataFile) : 1;
    (void)CloseListIndexes();
    CloseDataFile(ListDatabase.ListDataFile);
    ListDirectory.CurrentEntry.RecordCount.Set(live);
    ListDirectory.CurrentEntry.DeletedCount.Set(length > live ? length - 1 - live : 0);
    if (Transfer.Run.CounterField != nullptr) ListDirectory.CurrentEntry.CounterValue = Transfer.Run.Counter;
    ListDirectory.CurrentEntry.ListOpen = 0;
    WriteListEntry(ListDirectory.CurrentListNumber);
  }
  // The layout window and whatever was opened over it come off the screen,
  // so the next program finds the screen as it was before the transfer.
  while (OpenWindowCount() > 0) CloseWindow(Windows.CurrentWindow);
  // Indexes that could not be kept up are rebuilt by the maintenance program.
  std::string next = "OV-MAIN.EXE";
  if (Transfer.Run.IndexError) {
    // Nobody answers a script: the message is left on the screen, as the
    // screens that end a program leave theirs, and the run goes on.
    if (OperatorCanAnswer()) {
      ShowMessage(kIndexErrorMessage);
    } else {
      ShowMessageUnanswered(kIndexErrorMessage);
    }
    next = "OV-MAINT.EXE";
  }
  FreeScreenFields(Screens.RecordScreen, 0);
  ChainToProgram(next);
}

}  // namespace transfer
