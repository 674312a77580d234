// The screen the last run of an installation left, as `orvenda --screen`
// prints it.
#pragma once

#include <optional>
#include <string>

#include "tests/support/child_process.h"

inline std::string LauncherScreenText(const std::string& home_root) {
  ChildRun run;
  run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda", "--screen"};
  run.cwd = home_root;
  run.env = {{"ORVENDA_VIDEO", std::nullopt}, {"ORVENDA_HOME", home_root}};
  return RunChildProgram(run).out;
}
