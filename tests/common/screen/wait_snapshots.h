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

inline std::vector<std::string> WaitSnapshots;
inline int SnapshotHour = 10;
inline int SnapshotMinute = 0;

// Starts taking snapshots (the clock shows SnapshotHour:SnapshotMinute on row 24).
inline void TakeSnapshotsAtWaits() {
  WaitSnapshots.clear();
  Keyboard.ClockOn = true;
  Keyboard.ClockShownMinute = 0;
  Keyboard.ClockTimeHook = [] {
    WaitSnapshots.push_back(DumpVideoText(VideoSegment(), false));
    DosDateTime now;
    now.hour = SnapshotHour;
    now.minute = SnapshotMinute;
    return now;
  };
}
inline void StopSnapshots() {
  Keyboard.ClockTimeHook = nullptr;
  Keyboard.ClockOn = false;
}
// Row r (1-based) of a snapshot.
inline std::string SnapshotRow(const std::string& snapshot, int row) { return LineOfText(snapshot, row); }
