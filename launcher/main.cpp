// orvenda: starts the suite. `orvenda [SCRIPT.SCP]` runs OV-MAIN and each
// program named after it; `orvenda --screen [--attributes]` prints the video
// segment as the last program left it; `orvenda --set-master-password` has
// OV-MAIN read a new master password twice from standard input.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "platform/video.h"

namespace {

constexpr const char* kUsage =
    "Usage: orvenda [SCRIPT.SCP]\n"
    "       orvenda --screen [--attributes]\n"
    "       orvenda --set-master-password\n";

struct Arguments {
  bool screen = false;
  bool attributes = false;
  bool master_password = false;
  std::vector<std::string> script;  // none or one
};

[[nodiscard]] bool ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--screen") {
      args.screen = true;
    } else if (a == "--attributes") {
      args.attributes = true;
    } else if (a == "--set-master-password") {
      args.master_password = true;
    } else if (a.starts_with("--") || !args.script.empty()) {
      return false;
    } else {
      args.script.push_back(a);
    }
  }
  if (args.attributes && !args.screen) return false;
  if (args.master_password && (args.screen || !args.script.empty())) return false;
  return !(args.screen && !args.script.empty());
}

// Prints the segment file as text: ORVENDA_VIDEO when set, else the
// launcher's default file. Reads the file; never creates one.
int ShowScreen(bool with_attributes) {
  const char* named = std::getenv("ORVENDA_VIDEO");
  std::string path = (named != nullptr && *named != '\0') ? std::string(named) : DefaultVideoSegmentPath();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SayLine("No screen to show: cannot read " + path);
    return 1;
  }
  std::vector<std::uint8_t> cells(kVideoSegmentSize, 0);
  in.read(reinterpret_cast<char*>(cells.data()), static_cast<std::streamsize>(cells.size()));
  if (in.gcount() < static_cast<std::streamsize>(kVisiblePageBytes)) {
    SayLine(path + " holds " + std::to_string(in.gcount()) + " bytes, not a whole screen; the rest is shown blank");
  }
  std::string text = DumpVideoText(cells.data(), with_attributes);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// Where the suite's programs are: beside the launcher, or in
// ORVENDA_PROGRAM_DIR when that is set (tests).
std::string ProgramDirectory() {
  const char* override_dir = std::getenv("ORVENDA_PROGRAM_DIR");
  if (override_dir == nullptr || *override_dir == '\0') return ProgramHostDirectory();
  std::error_code ec;
  std::string dir = std::filesystem::absolute(override_dir, ec).string();
  return ec ? std::string(override_dir) : dir;
}

// OV-MAIN asks for the password and stores it; nothing else of the suite
// starts.
int SetMasterPassword() {
  const std::string program = ProgramDirectory() + "/" + ExecutableName("OV-MAIN");
  const char* argv[] = {program.c_str(), "--set-master-password", nullptr};
  execv(program.c_str(), const_cast<char* const*>(argv));
  SayLine("Cannot start " + program + ": " + std::strerror(errno));
  return 1;
}

std::string StartDirectory() {
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::string() : here.string();
}

int StartSuite(const Arguments& args) {
  std::string start_dir = StartDirectory();
  LoadSettings();
  InitDosDrives();
  (void)RemoveStaleWorkFilesOfDrives();

  std::string work_host;
  std::string problem;
  // Before anything of the installation (its files, its screen) changes.
  if (!LockInstallation(problem)) {
    SayLine(problem);
    return 1;
  }
  // Sets up a new installation when C:\ORVENDA has no list directory yet,
  // and brings the suite's compiled texts of an existing one up to date.
  std::string share_dir;
  if (!SetUpFirstInstallation(share_dir, problem)) {
    SayLine(problem);
    return 1;
  }
  if (int err = TranslateDosPath("C:\\ORVENDA", work_host); err != kDosOk) {
    SayLine("Cannot find C:\\ORVENDA: " + std::string(DosErrorText(err)));
    return 1;
  }

  std::vector<std::string> main_arguments;
  if (!args.script.empty()) {
    std::string dos_path;
    if (!ResolveBatchScript(args.script.front(), start_dir, dos_path, problem)) {
      SayLine(problem);
      return 1;
    }
    main_arguments.push_back(dos_path);
  }

  // Taken before the change of directory, as the segment file is.
  const std::string program_dir = ProgramDirectory();
  if (!SetUpVideoSegment(problem)) {
    SayLine(problem);
    return 1;
  }
  // Only the hand-over between the programs of one run keeps the screen.
  ClearVideoPage();
  if (chdir(work_host.c_str()) != 0) {
    SayLine("Cannot change to C:\\ORVENDA (" + work_host + "): " + std::strerror(errno));
    ReleaseVideoSegment();
    return 1;
  }
  SetUpKeyPosition();
  int status = RunSuite(program_dir, main_arguments);
  ReleaseKeyPosition();
  ReleaseVideoSegment();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args.screen) return ShowScreen(args.attributes);
  if (args.master_password) return SetMasterPassword();
  int status = StartSuite(args);
  ReleaseInstallation();
  return status;
}
