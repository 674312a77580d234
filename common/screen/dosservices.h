// Small services over DOS and the PC that several programs share: the DOS
// version, drive classes, file attributes and existence, free space, the
// expanded memory calls of the sorts, heap blocks that report failure
// instead of ending the program, blocks larger than 64 KB, and the start-up
// of a few shared buffers.
//
// FindOnPath (the bare name, then the program's directory, then PATH from
// left to right) is the platform's own: platform/dos.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

// --- DOS and drives ----------------------------------------------------------------
// DOS version as major * 256 + minor (6.22).
[[nodiscard]] int DosVersion();
// True when at least one drive counts as a CD-ROM drive ([drives] CDROM).
[[nodiscard]] bool CdromInstalled();
[[nodiscard]] bool IsCdromDrive(char letter);

enum DriveClassCode : int {
  kDriveFloppy360 = 0,
  kDriveFloppy720 = 1,
  kDriveFloppy1200 = 2,
  kDriveFloppy1440 = 3,
  kDriveFloppyOther = 4,
  kDriveFloppyOldFat = 5,
  kDriveHardDisk = 6,
  kDriveRamDisk = 7,
  kDriveSubstituted = 8,
  kDriveOther = 9,
  kDriveNone = 10,
  kDriveNetwork = 11,
  kDriveCdrom = 12,
};
// The class of a drive letter (either case). Removable drives are floppies
// by their capacity setting (360, 720, 1200 or 1440 KB; others 4); a drive
// whose folder lies inside another drive's folder is substituted (8) and
// `real_letter` names that drive; other mapped drives are hard disks.
// `real_letter` is the letter itself otherwise.
[[nodiscard]] int DriveClass(char letter, char& real_letter);

// The drive a DOS path lies on: its letter (upper case), or the current
// drive for a name without one.
[[nodiscard]] char DriveOfPath(std::string_view path);

// The DOS error of asking for the file's attributes (0 when it exists).
[[nodiscard]] int FileAttributes(std::string_view name, std::uint8_t& attributes);
// True for a name that is not empty and names a file (not a directory or a
// volume label).
[[nodiscard]] bool FileExistsByAttr(std::string_view name);

// Free space the way DOS function 36h gives it. `drive`: 0 the current
// drive, 1 A, 2 B, ... False for an invalid or unready drive.
struct DiskInfo {
  std::int64_t free_clusters = 0;
  std::int64_t total_clusters = 0;
  std::int64_t bytes_per_sector = 0;
  std::int64_t sectors_per_cluster = 0;
};
[[nodiscard]] bool GetDiskInfo(int drive, DiskInfo& info);

// Start-up: no I/O error hook; the free heap goes to the Alt-F1 hot key.
void InitDosUnit();

// --- expanded memory (interrupt 67h) ------------------------------------------------
[[nodiscard]] bool EmsPresent();
[[nodiscard]] int EmsPagesAvailable();  // -1 on error
[[nodiscard]] int EmsTotalPages();      // -1 on error
[[nodiscard]] std::uint16_t EmsFrameSegment();  // 0 on error
[[nodiscard]] int EmsAllocatePages(int pages);  // a handle, -1 on error
[[nodiscard]] bool EmsMapPage(int handle, int logical_page, int physical_page);
[[nodiscard]] bool EmsFreeHandle(int handle);
[[nodiscard]] int EmsVersion();  // the version byte (40h = 4.0), 0 on error
[[nodiscard]] bool EmsSaveMap(int handle);
[[nodiscard]] bool EmsRestoreMap(int handle);
[[nodiscard]] int EmsActiveHandles();      // -1 on error
[[nodiscard]] int EmsHandlePages(int handle);  // -1 on error
// The 16 KB seen through physical page 0-3 of the frame (what the PC showed
// at EmsFrameSegment:page*4000h), nullptr when nothing is mapped there.
[[nodiscard]] std::uint8_t* EmsFramePage(int physical_page);

// --- the heap -------------------------------------------------------------------------
// One contiguous heap ([memory] HEAP_KBYTES, default 16 MB) from which the
// blocks below are taken, so that "not enough memory" happens where the
// programs expect it and is reported rather than fatal.
[[nodiscard]] std::int64_t MemAvail();  // free bytes in all
[[nodiscard]] std::int64_t MaxAvail();  // the largest free block
// Takes `size` bytes (made up to a multiple of 8); false and no pointer when
// the heap cannot supply them. The program goes on either way.
[[nodiscard]] bool TryGetMem(void*& pointer, std::size_t size);
// Releases a block when the pointer is set, and clears the pointer.
void FreeMemAndClear(void*& pointer, std::size_t size);
// A contiguous block of `size` bytes made up to the next multiple of 8:
// from the released blocks (the first large enough, giving up its upper
// part) or from the top of the heap. No pointer (false) when there is no room.
[[nodiscard]] bool AllocateHugeBlock(void*& pointer, std::uint32_t size);
// Returns such a block, merging it with free neighbours, and clears the
// pointer. A pointer that cannot be a block (not on an 8-byte boundary,
// outside the heap, overlapping a free block) ends the program with
// run-time error 204.
void FreeHugeBlock(void*& pointer, std::uint32_t size);
// Drops every block and reads the heap size from the settings again (tests).
void ResetHeap();

// --- shared buffers ---------------------------------------------------------------------
// The delimited-line unit: the field delimiter and 16 texts of up to 255
// characters for the pieces of a delimited line.
constexpr int kDelimitedPieceCount = 16;
constexpr std::size_t kDelimitedPieceMax = 255;
// Start-up of the delimited-line unit: delimiter ",", every piece empty.
void AllocateWorkBuffer();

// Line buffers of label and page output: 231 bytes a line, a length byte
// and up to 230 characters (column c of the printed line is byte c).
constexpr std::size_t kLayoutLineBytes = 231;
constexpr int kLabelRowLines = 10;
constexpr int kPageBufferLines = 66;
using LayoutLine = std::array<std::uint8_t, kLayoutLineBytes>;
// The unit's state between calls.
struct BuffersState {
  char DelimitedLineDelimiter = ',';
  std::array<std::string, kDelimitedPieceCount> DelimitedLinePieces;

  std::vector<LayoutLine> LabelRowLines;   // 10 lines: the labels across
  std::vector<LayoutLine> PageLineBuffer;  // 66 lines: a page
  int PageLineCount = 0;
};
inline BuffersState Buffers;
// Start-up of label and page output: both buffers, the page line count 66,
// and FreeLayoutBuffers chained on the exit procedure list.
void AllocateLayoutBuffers();
// Exit procedure: releases both buffers.
void FreeLayoutBuffers();
