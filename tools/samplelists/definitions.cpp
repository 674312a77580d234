// The layouts of QV86.LAY and the label formats of QV86.LAB.
#include <array>

#include "common/listdata/datafile.h"
#include "common/listdata/layout.h"
#include "common/output/labeldef.h"
#include "common/screen/strings.h"
#include "tools/samplelists/samplelists.h"

namespace {

using enum FieldType;

// Record 0.
constexpr SampleField kNameAddress[] = {
    {"First Name", TextField, 12}, {"Last Name", TextField, 16},  {"Address", DeliveryAddressField, 30},
    {"City", CityField, 20},       {"State", StateField, 2},      {"ZIP Code", ZipPlus4Field, 10},
};
// Record 1: the maintenance list. Index 1 is last and first name, index
// 2 the company, index 3 the sound of both names and the ZIP.
constexpr SampleField kBusinessContacts[] = {
    {"Account No", NumericTextField, 6}, {"Company", TextField, 25},
    {"Dept", TextField, 4},              {"First Name", TextField, 12},
    {"Initial", AlphaField, 1},          {"Last Name", TextField, 16},
    {"Job Title", TextField, 14},        {"Address", DeliveryAddressField, 25},
    {"Suite", SuiteField, 10},           {"City", CityField, 16},
    {"State", StateField, 2},            {"Phone", DigitsField, 10},
    {"Customer Since", DateField, 6},    {"Active", BooleanField, 1},
    {"Orders", NumericField, 4},         {"ZIP Code", ZipCodeField, 5},
};
// Record 2.
constexpr SampleField kNameAddressPhone[] = {
    {"First Name", TextField, 12}, {"Last Name", TextField, 16},     {"Address", DeliveryAddressField, 30},
    {"City", CityField, 20},       {"State", StateField, 2},         {"ZIP Code", ZipPlus4Field, 10},
    {"Phone", DigitsField, 10},    {"Carrier Route", CarrierRouteField, 4},
};
// Record 3.
constexpr SampleField kMembership[] = {
    {"Member No", NumericTextField, 6}, {"First Name", TextField, 12}, {"Last Name", TextField, 16},
    {"Address", DeliveryAddressField, 30}, {"City", CityField, 20}, {"State", StateField, 2},
    {"ZIP Code", ZipPlus4Field, 10},    {"Joined", DateField, 6},      {"Dues Paid", BooleanField, 1},
};
// Record 4.
constexpr SampleField kDonors[] = {
    {"First Name", TextField, 12}, {"Last Name", TextField, 16}, {"Address", DeliveryAddressField, 30},
    {"City", CityField, 20},       {"State", StateField, 2},     {"ZIP Code", ZipPlus4Field, 10},
    {"Last Gift", DateField, 6},   {"Amount", NumericField, 8},  {"Total Given", NumericField, 10},
};
// Record 5.
constexpr SampleField kCustomers[] = {
    {"Company", TextField, 30},      {"Contact", TextField, 30},   {"Address", DeliveryAddressField, 30},
    {"Address 2", DeliveryAddressField, 30}, {"City", CityField, 20}, {"State", StateField, 2},
    {"ZIP Code", ZipPlus4Field, 10}, {"Phone", DigitsField, 10},   {"Last Order", DateField, 6},
};
// Record 6: the presort list. Index 1 is the ZIP and the carrier route.
constexpr SampleField kPresortDemo[] = {
    {"First Name", TextField, 10},       {"Last Name", TextField, 14},
    {"Address", DeliveryAddressField, 25}, {"City", CityField, 15},
    {"State", StateField, 2},            {"Key Code", TextField, 2},
    {"Member", BooleanField, 1},         {"Walk Sequence", WalkingSequenceField, 4},
    {"Member Since", DateField, 6},      {"Rating", NumericField, 1},
    {"Region", TextField, 1},            {"ZIP+4", ZipPlus4Field, 10},
    {"Delivery Point", DeliveryPointCodeField, 2}, {"Carrier Route", CarrierRouteField, 5},
};

constexpr std::array<SampleLayout, 7> kLayouts{{
    {"Name And Address", false, kNameAddress},
    {"Business Contacts Demo", true, kBusinessContacts},
    {"Name, Address And Phone", false, kNameAddressPhone},
    {"Membership Roster", true, kMembership},
    {"Donor File", false, kDonors},
    {"Customer File", false, kCustomers},
    {"Presort Demo Layout", false, kPresortDemo},
}};
static_assert(kLayouts.size() == kPresortLayout + 1);

constexpr SampleLabelItem kNameAddressItems[] = {{1, 1, 1}, {2, 14, 1}, {3, 1, 2}, {4, 1, 3}, {5, 22, 3}, {6, 25, 3}};
constexpr SampleLabelItem kMemberItems[] = {{2, 1, 1}, {3, 14, 1}, {4, 1, 2}, {5, 1, 3}, {6, 22, 3}, {7, 25, 3},
                                            {1, 30, 4}};
constexpr SampleLabelItem kDonorItems[] = {{1, 1, 1}, {2, 14, 1}, {3, 1, 2}, {4, 1, 3}, {5, 22, 3}, {6, 25, 3}};
constexpr SampleLabelItem kCustomerItems[] = {{2, 1, 1}, {1, 1, 2}, {3, 1, 3}, {4, 1, 4}, {5, 1, 5}, {6, 22, 5},
                                              {7, 25, 5}};
// Name, address, city, state and ZIP+4 on a 3-up label of 3.5 inches.
constexpr SampleLabelItem kPresortItems[] = {{1, 1, 1}, {2, 12, 1}, {3, 1, 2}, {4, 1, 3}, {5, 17, 3}, {12, 20, 3}};

constexpr std::array<SampleLabel, 5> kLabels{{
    {"Name And Address 1-Up", 0, 40, 5, 1, 2, kNameAddressItems},
    {"Member Label 1-Up", 3, 40, 5, 1, 2, kMemberItems},
    {"Donor Label 2-Up", 4, 40, 5, 2, 2, kDonorItems},
    {"Customer Label 1-Up", 5, 40, 6, 1, 2, kCustomerItems},
    {"Presort Demo 3-Up", 6, 35, 5, 3, 2, kPresortItems},
}};
static_assert(kLabels.size() == kPresortLabel + 1);

// The record screen: prompts from column 3, fields from column 22, one a
// row from row 3 (rows 1 and 2 carry the record header and record line).
constexpr int kPromptColumn = 3;
constexpr int kFieldColumn = 22;
constexpr int kFirstFieldRow = 3;

DefinitionField PromptItem(std::string_view caption, int row) {
  DefinitionField item;
  item.Text = std::string(caption) + " :";
  item.Kind = kTextItem;
  item.Column = kPromptColumn;
  item.Row = static_cast<std::uint8_t>(row);
  item.Length = static_cast<std::uint8_t>(item.Text.size());
  item.Color = 15;
  item.Background = 1;
  return item;
}

DefinitionField InputItem(const SampleField& field, int row, int position) {
  DefinitionField item;
  item.Kind = kInputItem;
  item.Length = field.Length;
  item.FieldType = FieldTypeCode(field.Type);
  item.Mask = field.Type == DateField ? kDateFieldMask : 0;
  item.CharClass = InputClassForType(item.FieldType);
  item.Column = kFieldColumn;
  item.Row = static_cast<std::uint8_t>(row);
  item.Color = 0;
  item.Background = 7;
  item.RecordOffset = static_cast<std::int16_t>(position);
  return item;
}

// Input field n (from 1) of a layout ring.
const DefinitionField* InputFieldAt(const DefinitionHeader& layout, int n) {
  int seen = 0;
  return WalkFieldRing(layout.FieldRing, [&](DefinitionField* node) { return IsInputField(*node) && ++seen == n; });
}

}  // namespace

std::span<const SampleLayout> SampleLayouts() { return kLayouts; }
std::span<const SampleLabel> SampleLabels() { return kLabels; }

int SampleRecordLength(const SampleLayout& layout) {
  int length = static_cast<int>(kListRecordHeaderSize);
  for (const SampleField& field : layout.Fields) length += field.Length;
  return length;
}

DefinitionHeader BuildLayoutDefinition(const SampleLayout& layout) {
  DefinitionHeader header = ZeroDefinitionHeader();
  header.Title = std::string(layout.Title);
  header.Left = 2;
  header.Top = 2;
  header.Right = 79;
  header.Bottom = 22;
  header.FrameStyle = 3;
  header.FrameColor = 15;
  header.FrameBackground = 1;
  header.TextColor = 14;
  header.TextBackground = 1;
  header.FirstField = -1;
  header.LayoutNumber = -1;
  SetLayoutRecordLength(header, static_cast<std::int16_t>(SampleRecordLength(layout)));
  SetLayoutHistoryOn(header, layout.HistoryOn);
  int row = kFirstFieldRow;
  int position = static_cast<int>(kListRecordHeaderSize) + 1;
  for (const SampleField& field : layout.Fields) {
    AppendScreenField(header, PromptItem(field.Caption, row));
    AppendScreenField(header, InputItem(field, row, position));
    position += field.Length;
    ++row;
  }
  return header;
}

DefinitionHeader BuildLabelDefinition(const SampleLabel& label, const DefinitionHeader& layout) {
  LabelFormat format;
  format.Title = std::string(label.Title);
  format.SequenceNext = StartCountText("1");
  format.PackCountPiece = 1;       // pack counts on the first piece
  format.SackCountPiece = 1;       // sack count on the first piece
  format.SackPackNumberPiece = 1;  // sack/pack number on the first piece
  format.StackHeight = "  0";      // no stacker control
  format.BarcodeWithDeliveryPoint = 'N';
  format.Special12On = 'N';        // lines as typed, not in capitals
  format.PieceMarkPiece = 1;
  format.EdgeCodeAfter = '0';      // edge code after the last label of a row
  format.Special10On = 'N';        // no form feed after each row
  format.EndorsePiece = 1;         // endorsement on the first piece of a pack
  format.DummyLabels = 'N';        // no sack break labels
  format.LabelsAcross = static_cast<std::int16_t>(label.Across);
  format.LayoutNumber = static_cast<std::int16_t>(label.Layout);
  format.LabelGap = static_cast<std::uint8_t>(label.Gap);
  format.CharsPerInch = 10;
  format.LinesPerInch = 6;
  format.LabelMargin = 1;          // a blank line after each row
  SetLabelGeometry(format, label.Width, label.Lines);
  DefinitionHeader header = ZeroDefinitionHeader();
  WriteLabelFormat(format, header);
  header.FirstField = -1;
  for (const SampleLabelItem& placed : label.Items) {
    const DefinitionField* field = InputFieldAt(layout, placed.Field);
    if (field == nullptr) continue;
    DefinitionField item = *field;
    item.Next = item.Prev = nullptr;
    item.Kind = kInputItem;
    // The caption of the record screen, filled with "_" to the width.
    std::string caption = std::string(layout.FieldRing ? ScreenFieldLabel(layout, 2 * placed.Field) : "");
    item.Text = PadRight(caption, field->Length, '_').substr(0, field->Length);
    item.Column = static_cast<std::uint8_t>(placed.Column);
    item.Row = static_cast<std::uint8_t>(placed.Row);
    // The grid code of a list field is its place in the field list: the
    // layout ring, where input field n is node 2n behind its prompt.
    const int code = 2 * placed.Field;
    item.Color = static_cast<std::uint8_t>(code >> 8);
    item.Background = static_cast<std::uint8_t>(code & 0xFF);
    item.SkipMark = 0;
    item.KindFields = {};
    item.KindFields[1] = FieldLookupTable(*field);
    AppendScreenField(header, item);
  }
  return header;
}
