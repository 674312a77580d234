// orv-samplelists TABLES START-SCREEN OUTPUT: writes the files a new
// installation starts from (see samplelists.h) into OUTPUT.
#include <cstdio>
#include <string>

#include "tools/samplelists/samplelists.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orv-samplelists TABLES-FOLDER START-SCREEN.TXT OUTPUT-FOLDER\n");
    return 2;
  }
  SampleTables tables;
  std::string problem;
  if (!ReadSampleTables(argv[1], tables, problem) || !WriteSampleInstallation(tables, argv[2], argv[3], problem)) {
    std::fprintf(stderr, "orv-samplelists: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
