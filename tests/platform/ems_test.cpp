/*
 * Checks an expanded memory driver through its calls: pages are allocated to a handle, mapped into
 * a four-page frame, read and written, and freed again. Handles, free pages and mappings are
 * driver-wide state, so each test first resets the driver or sets its size. The status codes
 * matter as much as the data, because a refused call must report the exact reason.
 */
#include "platform/ems.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ems_test_fixture.h"

namespace {

using EmsTest = EmsTestBase;

TEST_F(EmsTest, DefaultIsEightMegabytes) {
  ResetEmm();
  ASSERT_EQ(EmmGetStatus(), kEmmOk);
  int free_pages = 0, total_pages = 0;
  ASSERT_EQ(EmmGetPageCounts(free_pages, total_pages), kEmmOk);
  // 8 MB in pages of 16 KB makes 512.
  EXPECT_EQ(total_pages, 512);
  EXPECT_EQ(free_pages, 512);
  std::uint16_t segment = 0;
  ASSERT_EQ(EmmGetFrameSegment(segment), kEmmOk);
  EXPECT_EQ(segment, 0xD000);
  std::uint8_t version = 0;
  ASSERT_EQ(EmmGetVersion(version), kEmmOk);
  // The version is in BCD, one digit in each half of the byte, so 0x40 reads as 4.0.
  EXPECT_EQ(version, 0x40);
}

TEST_F(EmsTest, NoMemoryMeansNoDriver) {
  UseKBytes("0");
  EXPECT_NE(EmmGetStatus(), kEmmOk);
  int handle = 0, pages = 0, free_pages = 0;
  EXPECT_NE(EmmAllocatePages(1, handle), kEmmOk);
  EXPECT_NE(EmmGetPageCounts(free_pages, pages), kEmmOk);
  EXPECT_EQ(EmmFramePage(0), nullptr);
}

TEST_F(EmsTest, AllocationCountsPagesAndRefusesWhatDoesNotFit) {
  UseKBytes("160");  // 10 pages
  int a = 0, b = 0, c = 0;
  ASSERT_EQ(EmmAllocatePages(6, a), kEmmOk);
  ASSERT_EQ(EmmAllocatePages(3, b), kEmmOk);
  EXPECT_NE(a, b);
  EXPECT_GT(a, 0);
  struct Case {
    int pages;
    int status;
    const char* note;
  } const cases[] = {
      {2, kEmmTooFewFreePages, "one page is left"},
      {11, kEmmTooFewTotalPages, "more than the driver has"},
      {0, kEmmZeroPages, "nothing asked"},
  };
  // The refusals must not take pages: after 6 and 3 of the 10 pages, one is still free below.
  // Asking for 2 fails only for now, while 11 could not succeed even with everything freed, hence
  // the separate codes.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.note);
    EXPECT_EQ(EmmAllocatePages(k.pages, c), k.status);
  }
  int free_pages = 0, total_pages = 0, handles = 0, pages = 0;
  ASSERT_EQ(EmmGetPageCounts(free_pages, total_pages), kEmmOk);
  EXPECT_EQ(free_pages, 1);
  ASSERT_EQ(EmmGetHandleCount(handles), kEmmOk);
  EXPECT_EQ(handles, 3) << "two of ours and the system handle";
  ASSERT_EQ(EmmGetHandlePages(a, pages), kEmmOk);
  EXPECT_EQ(pages, 6);
  ASSERT_EQ(EmmFreeHandle(a), kEmmOk);
  EXPECT_EQ(EmmFreeHandle(a), kEmmInvalidHandle);
  EXPECT_EQ(EmmGetHandlePages(a, pages), kEmmInvalidHandle);
  ASSERT_EQ(EmmGetPageCounts(free_pages, total_pages), kEmmOk);
  // The one page left over plus the six given back.
  EXPECT_EQ(free_pages, 7);
}

TEST_F(EmsTest, RunsOutOfHandles) {
  // 512 pages are more than the handles can use up at one page each, so the loop stops for want of
  // handles and not of memory.
  UseKBytes("8192");
  int handle = 0, last = 0;
  int made = 0;
  while (EmmAllocatePages(1, handle) == kEmmOk) {
    last = handle;
    ++made;
  }
  EXPECT_EQ(made, 254);
  EXPECT_EQ(EmmAllocatePages(1, handle), kEmmNoMoreHandles);
  ASSERT_EQ(EmmFreeHandle(last), kEmmOk);
  EXPECT_EQ(EmmAllocatePages(1, handle), kEmmOk);
}

TEST_F(EmsTest, MappedPagesShowTheHandlesBytes) {
  UseKBytes("1024");
  int handle = 0;
  ASSERT_EQ(EmmAllocatePages(3, handle), kEmmOk);
  // Logical page 2 appears in frame page 0, so bytes stored through the frame pointer must read
  // back at offset 2 * kEmmPageBytes + 100 of the handle.
  ASSERT_EQ(EmmMapPage(handle, 2, 0), kEmmOk);
  std::uint8_t* page = EmmFramePage(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page[0], 0) << "fresh pages are zero";
  std::memcpy(page + 100, "RUN", 3);
  char back[4] = {};
  ASSERT_EQ(EmmReadBytes(handle, 2 * kEmmPageBytes + 100, back, 3), kEmmOk);
  EXPECT_STREQ(back, "RUN");

  // A run written across a page boundary reads back through two frame pages.
  const std::string run(200, 'x');
  // The run starts 100 bytes before the end of page 0, so its other 100 bytes fill offsets 0 to 99
  // of page 1.
  ASSERT_EQ(EmmWriteBytes(handle, kEmmPageBytes - 100, run.data(), run.size()), kEmmOk);
  ASSERT_EQ(EmmMapPage(handle, 0, 1), kEmmOk);
  ASSERT_EQ(EmmMapPage(handle, 1, 2), kEmmOk);
  EXPECT_EQ(EmmFramePage(1)[kEmmPageBytes - 1], 'x');
  EXPECT_EQ(EmmFramePage(2)[99], 'x');
  EXPECT_EQ(EmmFramePage(2)[100], 0);
  // The first byte would fit in the last page but the second lies past the handle's three pages,
  // so the call is refused.
  EXPECT_EQ(EmmWriteBytes(handle, 3 * kEmmPageBytes - 1, "ab", 2), kEmmLogicalPageRange);

  EXPECT_EQ(EmmMapPage(handle, 3, 0), kEmmLogicalPageRange);
  EXPECT_EQ(EmmMapPage(handle, 0, 4), kEmmPhysicalPageRange);
  EXPECT_EQ(EmmMapPage(99, 0, 0), kEmmInvalidHandle);
  // Logical page -1 unmaps the frame page.
  ASSERT_EQ(EmmMapPage(handle, -1, 0), kEmmOk);
  EXPECT_EQ(EmmFramePage(0), nullptr);

  ASSERT_EQ(EmmFreeHandle(handle), kEmmOk);
  EXPECT_EQ(EmmFramePage(1), nullptr) << "a freed handle leaves the frame";
}

TEST_F(EmsTest, SaveAndRestoreTheMap) {
  UseKBytes("1024");
  int handle = 0;
  ASSERT_EQ(EmmAllocatePages(2, handle), kEmmOk);
  ASSERT_EQ(EmmMapPage(handle, 0, 0), kEmmOk);
  ASSERT_EQ(EmmSaveMap(handle), kEmmOk);
  // A handle holds one saved map at a time, and a second save must not replace the first.
  EXPECT_EQ(EmmSaveMap(handle), kEmmMapAlreadySaved);
  std::uint8_t* saved_page = EmmFramePage(0);
  ASSERT_EQ(EmmMapPage(handle, 1, 0), kEmmOk);
  EXPECT_NE(EmmFramePage(0), saved_page);
  EXPECT_EQ(EmmFreeHandle(handle), kEmmMapSaveFault) << "a handle with a saved map stays";
  // Restoring brings logical page 0 back into the frame and uses up the saved map. That is why a
  // second restore fails and the handle can then be freed.
  ASSERT_EQ(EmmRestoreMap(handle), kEmmOk);
  EXPECT_EQ(EmmFramePage(0), saved_page);
  EXPECT_EQ(EmmRestoreMap(handle), kEmmNoSavedMap);
  EXPECT_EQ(EmmFreeHandle(handle), kEmmOk);
}

}  // namespace
