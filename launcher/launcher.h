// The launcher's own routines, shared by its source files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// --- the programs it may start (programs.cpp) -------------------------------
enum class HandOverKind {
  EndOfRun,  // the empty name or "EXIT"
  Suite,     // a program of the suite: started when it is built
  Outside,   // a program of the family that the suite does not contain
  Unknown,   // anything else: refused
};
struct HandOverTarget {
  HandOverKind kind = HandOverKind::Unknown;
  std::string program;  // "OV-BULKA": upper case, no ".EXE" (Suite, Outside)
};
// What a name read from the hand-over block asks for. Names match in any
// letter case, with or without ".EXE".
HandOverTarget ClassifyHandOverName(std::string_view name);
// Host file name of a suite program: "OV-BULKA" -> "ov-bulka".
std::string ExecutableName(std::string_view program);
// A name from the block fit to show in a line: bytes outside 32..126 as '?'.
std::string PrintableName(std::string_view name);

// --- setting up the run (setup.cpp) -----------------------------------------
// Makes C:\ORVENDA when missing and, when it has no list directory yet,
// installs the build's own files from the share directory (the compiled data
// files, the sample lists, ORVNDA.CFG). An existing installation keeps its
// lists and definitions; only the suite's compiled texts follow the build.
// Returns the share directory found in `share_dir`.
[[nodiscard]] bool SetUpFirstInstallation(std::string& share_dir, std::string& problem);
// The host file the launcher uses as the video segment when ORVENDA_VIDEO
// is not set: run/video.seg under the data home.
std::string DefaultVideoSegmentPath();
// Chooses and maps the segment file for this run (ORVENDA_VIDEO, else the
// default file, else a file of this run's own when another run holds the
// default one) and sets ORVENDA_VIDEO to it for the programs.
[[nodiscard]] bool SetUpVideoSegment(std::string& problem);
// Removes a segment file of this run's own (not the shared default).
void ReleaseVideoSegment();
// Turns the batch script argument into the DOS path OV-MAIN is given: the
// name relative to `start_dir`, else to C:\ORVENDA. A file outside every
// drive is copied into C:\ORVENDA first (never over a different file).
// Refused: a name without ".SCP" (OV-MAIN runs no other), the name of one of
// the suite's own files, and a file that is not text.
[[nodiscard]] bool ResolveBatchScript(const std::string& argument, const std::string& start_dir,
                                      std::string& dos_path, std::string& problem);

// --- one run at a time (setup.cpp) ---------------------------------------------
// Makes C:\ORVENDA when missing and takes the installation's lock: the file
// .orvenda.lock there, holding the launcher's process id, locked for the run
// (the programs inherit the lock, so it holds while one of them still runs).
// False with a message naming the running one when another run holds it; a
// lock file nobody holds any more (a run that was killed) is taken over.
[[nodiscard]] bool LockInstallation(std::string& problem);
// Removes the lock file and lets the lock go.
void ReleaseInstallation();

// --- the run's state (setup.cpp) ----------------------------------------------
// A new run starts from a cleared page: every byte of the mapped segment zero,
// as in a new segment file.
void ClearVideoPage();
// With a headless key file (ORVENDA_KEYS), the run's key position file
// (run/keys-<pid>.pos under the data home), named to the programs in
// ORVENDA_KEY_POSITION: each program goes on at the key where the last one
// stopped, so the keys are taken once across the whole run.
void SetUpKeyPosition();
void ReleaseKeyPosition();

// --- running the programs (run.cpp) -------------------------------------------
// The program loop: starts OV-MAIN (with `main_arguments`) in the current
// directory, then each program the last one named. Returns the exit status
// of the launcher.
int RunSuite(const std::string& program_dir, const std::vector<std::string>& main_arguments);

// --- output -----------------------------------------------------------------
// One line to the operator (standard error).
void SayLine(std::string_view line);
// True when nobody answers at the terminal: ORVENDA_HEADLESS=1, or standard
// input or error is not a terminal.
[[nodiscard]] bool RunIsHeadless();
// A message of the launcher's own ("OV-LABRP is not installed") shown inside
// the suite's screen: a red box written into the video segment, drawn on the
// terminal and left when a key is pressed. Headless it is written and not
// waited for, and goes to standard error as well when that is no terminal
// (the log of an unattended run).
void ShowLauncherMessage(std::string_view line);
