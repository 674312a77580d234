// Runs a piece of a program in a child process whose operator is a key
// file, headless: the child's exit status is the piece's result (0 when
// it held). A piece that waits for more keys than the file has ends the
// child early with another status, so a question too many, or one left
// out, fails the test instead of hanging or ending the test program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/screen/messages.h"
#include "common/screen/windows.h"
#include "platform/terminal.h"

inline int RunWithKeys(const std::string& key_file, const std::string& keys, int (*piece)()) {
  std::ofstream(key_file) << keys << "\n";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("ORVENDA_HEADLESS", "1", 1);
    setenv("ORVENDA_KEYS", key_file.c_str(), 1);
    StopConsole();
    StartConsole();
    InitWindows();
    (void)OpenMessageFile();
    const int result = piece();
    std::fflush(nullptr);
    _exit(result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
