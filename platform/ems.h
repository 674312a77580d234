// Expanded memory (the LIM EMS driver on interrupt 67h) held in this
// process: handles own 16 KiB logical pages, four physical pages make up the
// page frame, and the total comes from the settings ([ems] KBYTES, default
// 8192), so the "not enough EMS" paths can be reproduced. KBYTES 0 means no
// driver is loaded.
//
// Every call returns the driver's status byte (kEmmOk = 0) the way the
// interrupt leaves it in AH. Single-threaded, like the driver it stands for.
#pragma once

#include <cstddef>
#include <cstdint>

enum EmmStatus : int {
  kEmmOk = 0x00,
  kEmmSoftwareFault = 0x80,
  kEmmInvalidHandle = 0x83,
  kEmmBadFunction = 0x84,
  kEmmNoMoreHandles = 0x85,
  kEmmMapSaveFault = 0x86,    // the handle still holds a saved map when it is freed
  kEmmTooFewTotalPages = 0x87,
  kEmmTooFewFreePages = 0x88,
  kEmmZeroPages = 0x89,
  kEmmLogicalPageRange = 0x8A,
  kEmmPhysicalPageRange = 0x8B,
  kEmmMapAlreadySaved = 0x8D,
  kEmmNoSavedMap = 0x8E,
};

constexpr std::size_t kEmmPageBytes = 16384;
constexpr int kEmmPhysicalPages = 4;
constexpr int kEmmMaxHandles = 255;        // handle 0 belongs to the system
constexpr std::uint16_t kEmmFrameSegment = 0xD000;
constexpr std::uint8_t kEmmVersion = 0x40; // 4.0, as BCD

// Function 40h: the driver's status (kEmmOk when present; kEmmSoftwareFault
// when the settings give it no memory).
[[nodiscard]] int EmmGetStatus();
// Function 41h.
[[nodiscard]] int EmmGetFrameSegment(std::uint16_t& segment);
// Function 42h.
[[nodiscard]] int EmmGetPageCounts(int& free_pages, int& total_pages);
// Function 43h: a new handle (1..254) owning `pages` pages.
[[nodiscard]] int EmmAllocatePages(int pages, int& handle);
// Function 44h: shows logical page `logical` of `handle` at physical page
// `physical`; logical -1 unmaps it.
[[nodiscard]] int EmmMapPage(int handle, int logical, int physical);
// Function 45h.
[[nodiscard]] int EmmFreeHandle(int handle);
// Function 46h.
[[nodiscard]] int EmmGetVersion(std::uint8_t& version);
// Functions 47h and 48h: save and restore the frame's mapping under a handle.
[[nodiscard]] int EmmSaveMap(int handle);
[[nodiscard]] int EmmRestoreMap(int handle);
// Function 4Bh.
[[nodiscard]] int EmmGetHandleCount(int& handles);
// Function 4Ch.
[[nodiscard]] int EmmGetHandlePages(int handle, int& pages);

// The page frame: the bytes of the logical page mapped at `physical`
// (kEmmPageBytes of them), or nullptr when nothing is mapped there.
[[nodiscard]] std::uint8_t* EmmFramePage(int physical);
// Copies to or from the pages of a handle as one run of bytes, without
// touching the frame's mapping (a move of memory regions, function 57h).
[[nodiscard]] int EmmWriteBytes(int handle, std::size_t offset, const void* data, std::size_t count);
[[nodiscard]] int EmmReadBytes(int handle, std::size_t offset, void* data, std::size_t count);

// Drops every handle and reads the size from the settings again (tests).
void ResetEmm();
