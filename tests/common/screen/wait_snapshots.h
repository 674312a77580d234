// The screen as the operator saw it at each wait for a key: with the clock
// on and a fixed time of day, every key poll asks ClockTimeHook for the
// time, and the hook keeps the screen of that moment. A headless run's key
// file ends the program when its keys run out, so the screen of a waiting
// routine is read from the last snapshot after it returned.
#pragma once

#include <string>
#include <vector>

#include "common/screen/keys.h"
#include "platform/video.h"
#include "tests/support/text_lines.h"

// The screens taken and the time of day the clock shows.
struct WaitSnapshotState {
  std::vector<std::string> Screens;
  int Hour = 10;
  int Minute = 0;
};
inline WaitSnapshotState WaitSnapshots;

// Starts taking snapshots (the clock shows WaitSnapshots.Hour:Minute on row 24),
// the screens taken before dropped.
inline void TakeSnapshotsAtWaits() {
  WaitSnapshots.Screens.clear();
  Keyboard.ClockOn = true;
  Keyboard.ClockShownMinute = 0;
  Keyboard.ClockTimeHook = [] {
    WaitSnapshots.Screens.push_back(DumpVideoText(VideoSegment(), false));
    DosDateTime now;
    now.hour = WaitSnapshots.Hour;
    now.minute = WaitSnapshots.Minute;
    return now;
  };
}
inline void StopSnapshots() {
  Keyboard.ClockTimeHook = nullptr;
  Keyboard.ClockOn = false;
}
// Row r (1-based) of a snapshot.
inline std::string SnapshotRow(const std::string& snapshot, int row) { return LineOfText(snapshot, row); }
