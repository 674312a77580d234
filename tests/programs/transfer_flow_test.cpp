// The transfer's program flow in process: whether a merge by the record
// number has a value that gives it.
#include <gtest/gtest.h>

#include <string>

#include "common/listdata/directory.h"
#include "tests/common/screen/screen_fixture.h"
#include "transfer/transfer.h"

namespace {

using namespace transfer;

class TransferFlowTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ResetTransferProgram();
    ListDirectory.CurrentEntry.IndexCount = 3;
  }
  void TearDown() override {
    ResetTransferProgram();
    ScreenTest::TearDown();
  }
};

TransferValue RecordNumberValue(std::int16_t start, std::uint8_t length) {
  TransferValue value;
  value.FieldType = kRecordNumberValueType;
  value.RecordOffset = start;
  value.Length = length;
  value.DestinationWidth = 8;
  return value;
}

// Without a message file message 162 answers at once and names itself on
// the status line.
TEST_F(TransferFlowTest, MergeByRecordNumberNeedsAPieceOfTheSourceForIt) {
  const struct {
    bool merge;
    int key;
    std::vector<TransferValue> values;
    bool mapped;
    const char* note;
  } cases[] = {
      {false, 0, {}, true, "no merge"},
      {true, 2, {}, true, "merge by the second index"},
      {true, 4, {}, false, "by the record number, nothing mapped"},
      {true, 4, {RecordNumberValue(79, 6)}, true, "a piece of the source"},
      {true, 4, {RecordNumberValue(-1, 8)}, false, "a constant is no record number of the source"},
      {true, 4, {RecordNumberValue(79, 0)}, false, "a value of no length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ShowStatusLine("");
    Transfer.Run.MergeMode = c.merge;
    Transfer.Run.MergeKey = c.key;
    Transfer.Run.Values = c.values;
    EXPECT_EQ(IsRecordNumberMapped(), c.mapped);
    EXPECT_EQ(RowBytes(25).find("Message 162") != std::string::npos, !c.mapped) << RowBytes(25);
  }
}

}  // namespace
