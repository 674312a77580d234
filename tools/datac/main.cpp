// orv-datac KIND SOURCE OUTPUT [OUTPUT]: compiles one data source.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/datac/datac.h"

namespace {

// Writes beside the target first and renames it over, so a build that stops
// half-way never leaves a cut file behind.
bool WriteOutput(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary file stands in the target's own directory, so the rename stays within one file
  // system.
  const std::string temporary = path + ".new";
  {
    // The inner block closes the stream before the rename, which Windows can refuse for an open
    // file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers both.
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot be written\n", temporary.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot be renamed to %s: %s\n", temporary.c_str(), path.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

// Returns 2, so the exit code tells a wrong command line from a failed compile or write, which
// gives 1.
int Usage() {
  std::fprintf(stderr,
               "usage: orv-datac messages SOURCE QV-ERROR.MSG [MORE-SOURCES]\n"
               "       orv-datac keybars  SOURCE OV.MNU [MORE-SOURCES]\n"
               "       orv-datac masks    SOURCE QV-MASK.TBL [MORE-SOURCES]\n"
               "       orv-datac screens  SOURCE ORVND.SCR ORVNDFLD.SCR [MORE-SOURCES]\n"
               "       orv-datac help     SOURCE qv.hlp [MORE-SOURCES]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3) return Usage();
  const std::string& kind = args[0];
  SourceFile source;
  std::string error;
  if (!ReadSource(args[1], source, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Only screens has a second output, so its extra sources begin at args[4] and those of the other
  // kinds at args[3].
  const std::size_t outputs = kind == "screens" ? 2 : 1;
  if (args.size() < 2 + outputs) return Usage();
  for (std::size_t i = 2 + outputs; i < args.size(); ++i) {
    if (!AppendSource(args[i], source, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  std::vector<std::uint8_t> first, second;
  bool ok = false;
  if (kind == "screens") {
    ok = CompileScreens(source, first, second, error);
  } else {
    if (kind == "messages") {
      ok = CompileMessages(source, first, error);
    } else if (kind == "keybars") {
      ok = CompileKeyBars(source, first, error);
    } else if (kind == "masks") {
      ok = CompileMasks(source, first, error);
    } else if (kind == "help") {
      ok = CompileHelp(source, first, error);
    } else {
      // An unknown kind is noticed only here, after the sources were read, so a source that cannot
      // be read is reported first.
      return Usage();
    }
  }
  if (!ok) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Nothing is written until the compile has succeeded, so a source error leaves the earlier
  // outputs in place.
  if (!WriteOutput(args[2], first)) return 1;
  if (kind == "screens" && !WriteOutput(args[3], second)) return 1;
  return 0;
}
