// The cost of one guess at the master password: six digits are a million
// guesses, so checking one must take at least 0.1 s on the machine the
// suite runs on. Times the check of a wrong answer against a fresh digest,
// beside the fast field digest of the list passwords for reference.
//
//   password_bench [--guesses N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/listdata/passwords.h"

namespace {

template <typename Check>
double SecondsPerCall(int calls, Check check) {
  const auto start = std::chrono::steady_clock::now();
  int matched = 0;
  for (int i = 0; i < calls; ++i) matched += check(i) ? 1 : 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (matched != 0) std::printf("(unexpected match)\n");
  return seconds / calls;
}

}  // namespace

int main(int argc, char** argv) {
  int guesses = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--guesses") == 0) guesses = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string master = MakeMasterPasswordDigest("135790");
  const double slow = SecondsPerCall(guesses, [&master](int i) {
    char guess[8];
    std::snprintf(guess, sizeof guess, "%06d", 100000 + i);
    return MasterDigestMatches(master, guess);
  });
  const std::string field = MakePasswordDigest("SECRET", kPasswordFieldLength);
  const double fast = SecondsPerCall(guesses, [&field](int) { return StoredPasswordMatches(field, "WRONG"); });
  std::printf("master password check: %.3f s per guess (goal: at least 0.100 s) %s\n", slow,
              slow >= 0.1 ? "met" : "NOT MET");
  std::printf("all six-digit guesses on one core: %.1f days\n", slow * 1e6 / 86400.0);
  std::printf("field digest check (list and manager passwords): %.4f s per guess; ratio %.0f\n", fast, slow / fast);
  return 0;
}
