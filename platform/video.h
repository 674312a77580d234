// Text video memory (segment B800h, B000h in mode 7) on Linux: a 4096-byte
// segment mapped shared from a file, so the launcher and the next program see
// the screen, and the hand-over block at offset 4000, as the last program
// left it. The launcher names the file in ORVENDA_VIDEO; a program started
// alone without it makes a private one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kVideoSegmentSize = 4096;
constexpr std::size_t kVisiblePageBytes = 4000;   // 80 x 25 cells of 2 bytes
constexpr std::size_t kHandOverOffset = 4000;
constexpr std::size_t kHandOverSize = 20;
constexpr std::size_t kHandOverNameMax = 14;

// The mapped segment (maps it on first use). Never null: when no file can be
// mapped, private memory stands in.
std::uint8_t* VideoSegment();
// Maps a given host file as the segment (creating it with 4096 zero bytes).
[[nodiscard]] bool MapVideoSegmentFile(const std::string& host_path);
// BIOS video mode: 7 when ORVENDA_MONO=1, else 3.
int VideoMode();
void SetVideoMode(int mode);

// The hand-over block: length byte, at most 14 name characters, zeros.
void WriteHandOverName(std::string_view name);
std::string ReadHandOverName();   // clamps the length byte to 14
void ClearHandOverBlock();

// BIOS cursor of page 0 (0-based row and column) and shape (start, end scan
// lines; bit 13 set = hidden), kept beside the segment so the renderer shows it.
void SetBiosCursor(int row0, int column0);
void GetBiosCursor(int& row0, int& column0);
void SetBiosCursorShape(std::uint16_t shape);
std::uint16_t GetBiosCursorShape();

// The visible page as text: 25 lines of 80 characters, each cell's CP437
// byte shown as UTF-8 through the CP437 table (00h as a blank), each line ending in '\n'.
// With attributes, 25 more lines follow, one per row, holding each cell's
// attribute as two upper-case hex digits (160 characters a line).
std::string DumpVideoText(const std::uint8_t* segment, bool with_attributes);
