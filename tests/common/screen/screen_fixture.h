// A headless screen for the window, menu, message and screen-file tests: a
// fresh data home with C:\ORVENDA current, a cleared video segment, keys
// typed into the keyboard buffer, the screen read back as 25 lines of text,
// and record files written byte by byte as the tests lay them out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/screen/definitions.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/cp437.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "tests/support/table_bytes.h"
#include "tests/support/temp_home.h"

constexpr KeyStroke ExtKey(std::uint8_t scan) { return KeyStroke{0, scan}; }
constexpr KeyStroke CharKey(char c) { return KeyStroke{static_cast<std::uint8_t>(c), 0}; }

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVENDA_HEADLESS", "1", 1);
    unsetenv("ORVENDA_KEYS");
    home_ = std::make_unique<TempHome>();
    StopConsole();
    StartConsole();
    FlushKeyboardBuffer();
    std::memset(VideoSegment(), 0, kVideoSegmentSize);
    SetBiosCursor(0, 0);
    ResetKeyboard();
    Keyboard.ClockOn = false;
    RunFlags.BatchRunActive = false;
    RunFlags.RunCancelled = false;
    ClearBatchKeys();
    CloseMessageFile();
    CloseKeyBarFile();
    ClearLoadedScreenFlags();
    ResetWindows();
    ResetMessages();
    ResetKeyBars();
  }
  void TearDown() override {
    CloseMessageFile();
    CloseKeyBarFile();
    StopConsole();
    Windows.ShowHelpHook = nullptr;
    RunFlags.BatchRunActive = false;
    unsetenv("ORVENDA_HEADLESS");
    unsetenv("ORVENDA_KEYS");
    home_.reset();
  }

  static void Type(std::initializer_list<KeyStroke> keys) {
    for (KeyStroke k : keys) TypeKeyStroke(k);
  }
  // The keys the operator types from now on, one each time the program
  // waits (so a routine that first drops waiting keys still gets them), as
  // a key file of key names ("F10", "Shift-F6", "y").
  void KeysFromFile(const std::string& names) {
    const std::string path = home_->root() + "/keys.txt";
    std::ofstream(path) << names << "\n";
    setenv("ORVENDA_KEYS", path.c_str(), 1);
    StopConsole();
    StartConsole();
  }

  // The visible page as 25 lines of 80 characters (UTF-8 glyphs).
  static std::vector<std::string> ScreenLines() {
    std::vector<std::string> lines;
    const std::string text = DumpVideoText(VideoSegment(), false);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }
  // Row r (1-based) as CP437 bytes, columns `column` to `column + length - 1`.
  static std::string RowBytes(int row, int column = 1, int length = 80) {
    std::string text;
    for (int c = column; c < column + length; ++c) text += static_cast<char>(VideoSegment()[CellOffset(c, row)]);
    return text;
  }
  static std::uint8_t AttrAt(int column, int row) { return VideoSegment()[CellOffset(column, row) + 1]; }
  static std::vector<std::uint8_t> VisiblePage() {
    return std::vector<std::uint8_t>(VideoSegment(), VideoSegment() + kVisiblePageBytes);
  }
  // Every cell a different character and attribute, so any cell a window
  // fails to restore shows.
  static void FillPattern() {
    std::uint8_t* video = VideoSegment();
    for (int i = 0; i < 2000; ++i) {
      video[i * 2] = static_cast<std::uint8_t>('A' + i % 26);
      video[i * 2 + 1] = static_cast<std::uint8_t>(i % 251 + 1);
    }
  }

  // Writes a host file in C:\ORVENDA.
  void WriteWorkFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(home_->Work(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> ReadWorkFile(const std::string& name) const {
    std::ifstream in(home_->Work(name), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::unique_ptr<TempHome> home_;
};

// A QV-ERROR.MSG record (174 bytes): help name at 0 (string[19]), lines at
// 20, 71 and 122 (string[50] each), answer set at 173.
inline std::vector<std::uint8_t> MessageBytes(const std::string& help, const std::string& line1,
                                              const std::string& line2, const std::string& line3, int answer_set) {
  std::vector<std::uint8_t> record(174, 0);
  PutText(record, 0, help);
  PutText(record, 20, line1);
  PutText(record, 71, line2);
  PutText(record, 122, line3);
  record[173] = static_cast<std::uint8_t>(answer_set);
  return record;
}

// An OV.MNU record (221 bytes): caption k (1-16) at (k - 1) * 13, help name
// at 208 (string[12] each).
inline std::vector<std::uint8_t> KeyBarBytes(const std::vector<std::pair<int, std::string>>& captions,
                                             const std::string& help = {}) {
  std::vector<std::uint8_t> record(221, 0);
  for (const auto& [k, caption] : captions) PutText(record, static_cast<std::size_t>(k - 1) * 13, caption);
  PutText(record, 208, help);
  return record;
}

inline void Append(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& record) {
  file.insert(file.end(), record.begin(), record.end());
}
