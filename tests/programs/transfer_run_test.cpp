// The transfer run's own rules, in process: which source records a range
// takes and the walking sequence of address records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace {

using namespace transfer;

// Each row holds the three arguments, then the first and last record expected. The last one is
// start + total - 1, held down to the count: start 5 with total 5 ends at 9, and total 7 would end
// at 11 but stops at 10.
TEST(TransferRange, StartAndTotalGiveTheRecordsRead) {
  const struct {
    std::uint32_t start, total, count, first, last;
    const char* why;
  } cases[] = {
      {0, 0, 10, 1, 10, "start 0 reads the whole source"},
      {10, 0, 10, 10, 10, "a start at the record count reads the last record"},
      {5, 5, 10, 5, 9, "a total within the source"},
      {5, 6, 10, 5, 10, "a total up to the last record"},
      {5, 7, 10, 5, 10, "a total past the end reads to the end"},
      {5, 0, 10, 5, 10, "a total of 0 reads to the end"},
      {3, 2, kSequentialRecordCount, 3, 4, "a text source with a total"},
      {3, 0, kSequentialRecordCount, 3, kSequentialRecordCount, "a text source to its end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const TransferRange range = SettleTransferRange(c.start, c.total, c.count);
    EXPECT_EQ(range.First, c.first);
    EXPECT_EQ(range.Last, c.last);
  }
}

// The sequence lives on between calls, hence the resets at both ends. A route is compared with the
// one just before it, so the closing C001 begins again at 1.00 although C001 came earlier. X and Y
// are ninth characters and do not part the first two.
TEST(TransferWalkingSequence, NumbersRestartAtEachCarrierRoute) {
  ResetTransferProgram();
  std::vector<std::string> numbers;
  for (const char* route : {"C001    X", "C001    Y", "C002", "C002", "C002", "C001"}) {
    numbers.push_back(NextWalkingSequence(route));
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"   1.00", "   2.00", "   1.00", "   2.00", "   3.00", "   1.00"}))
      << "the route is its first 8 characters";
  ResetTransferProgram();
}

}  // namespace
