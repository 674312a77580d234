// A fresh ORVENDA_HOME for one test: drive folders a/, b/, c/ with
// C:\ORVENDA as the current directory, removed again at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/settings.h"

class TempHome {
 public:
  TempHome() {
    // In TMPDIR when set, so a test run can be given a folder of its own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvenda-test-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    setenv("ORVENDA_HOME", root_.c_str(), 1);
    std::filesystem::create_directories(root_ + "/c/ORVENDA");
    std::filesystem::create_directories(root_ + "/a");
    std::filesystem::create_directories(root_ + "/b");
    ReloadSettings();
    InitDosDrives();
    (void)SetCurrentDrive('C');
    (void)ChangeDirectory("C:\\ORVENDA");
  }
  ~TempHome() {
    std::error_code ec;
    if (!std::getenv("ORVENDA_KEEP_TEST_HOME")) std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a file in C:\ORVENDA.
  std::string Work(const std::string& name) const { return root_ + "/c/ORVENDA/" + name; }
  // Removes everything in the home, so that the launcher's first start
  // installs the suite with its sample lists.
  void Empty() const {
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(root_)) {
      std::filesystem::remove_all(entry.path());
    }
  }

 private:
  std::string root_;
};
