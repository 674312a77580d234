/*
 * Makes, checks and asks for the passwords that guard the list directory, its lists and the
 * installation. Field passwords go through NormalizePassword and a salted PBKDF2 digest sized to
 * the field; the master password goes through scrypt and is kept as a text setting. A typed answer
 * travels from AskHidden to a matching function, which recomputes the digest with the stored salt
 * and compares the bytes. Nothing about a check is remembered, so the caller must act on the
 * returned bool. The dialogs share the directory header, the help topic and the hidden-typing
 * flag, and put the last two back when they finish.
 */
#include "common/listdata/passwords.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/listdata/recordentry.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/settings.h"

namespace {

constexpr int kPromptClass = 1;  // every character from blank to 255

// Salt and digest bytes of a field of `width` bytes (the marker takes one).
std::size_t SaltLength(std::size_t width) { return std::min<std::size_t>(4, (width - 1) / 2); }

// The bytes are taken as unsigned char because a negative char would be widened to an int with
// leading f digits and no longer give two. The buffer holds two digits and the closing zero, so
// byte 1 gives "01" and the result is twice as long as the input.
std::string HexText(std::string_view bytes) {
  std::string text;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    text += pair;
  }
  return text;
}

// Either case of digit is accepted: "1f" gives 1 * 16 + 15 = 31. An odd length is refused before
// anything is touched, but a bad digit further on leaves the bytes decoded so far in the output,
// so callers must use it only after true. Empty text succeeds with no bytes, which is why callers
// test the length themselves.
bool HexBytes(std::string_view text, std::string& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (std::size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    bytes += static_cast<char>(value);
  }
  return true;
}

// The master password's setting: "scrypt:LOGN:R:P:SALT:DIGEST" (salt and
// digest in hexadecimal). Six digits are only a million guesses, so each
// guess must cost: scrypt with N = 2^16, r = 8, p = 2 takes 64 MiB and
// about a fifth of a second. Settings written before the slow digest hold the
// 10-byte field digest as 20 hexadecimal digits; they are still accepted,
// and replaced by the slow form at the first match.
constexpr std::string_view kScryptTag = "scrypt";
constexpr int kScryptLogN = 16;
constexpr int kScryptR = 8;
constexpr int kScryptP = 2;
constexpr std::size_t kScryptSaltBytes = 16;
constexpr std::size_t kScryptDigestBytes = 32;
// Bounds on what a stored setting may ask for: a damaged or foreign file
// must not make one check take gigabytes or minutes.
constexpr int kScryptMaxLogN = 20;
constexpr int kScryptMaxR = 16;
constexpr int kScryptMaxP = 4;

// The parameters travel with the salt and digest so that a setting is checked with the cost it was
// made with, even if the constants above change later.
struct ScryptDigest {
  int log_n = 0, r = 0, p = 0;
  std::string salt, digest;
};

// Empty parts are kept: "a::b" gives three parts, and empty text gives one empty part. The parser
// can therefore rely on the exact count.
std::vector<std::string> SplitColons(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t colon; (colon = text.find(':', start)) != std::string_view::npos; start = colon + 1) {
    parts.emplace_back(text.substr(start, colon - start));
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// The limit of two characters comes before the conversion, so std::stoi cannot overflow or throw
// on a long run of digits. The value is written even when it is out of range; only the result
// tells whether to use it.
bool SmallNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 2 || !AllDigits(text))
    return false;
  value = std::stoi(text);
  return value >= low && value <= high;
}

// Accepts a setting only as a whole: six parts, the tag, numbers within bounds and both hex texts
// decodable. The salt needs at least 8 bytes and the digest 16 to 64, which is tested last because
// the sizes exist only after decoding. Any failure gives no value, and callers then try the older
// form.
std::optional<ScryptDigest> ParseScryptSetting(std::string_view text) {
  const std::vector<std::string> parts = SplitColons(text);
  ScryptDigest d;
  if (parts.size() != 6 || parts[0] != kScryptTag || !SmallNumber(parts[1], 10, kScryptMaxLogN, d.log_n) ||
      !SmallNumber(parts[2], 1, kScryptMaxR, d.r) || !SmallNumber(parts[3], 1, kScryptMaxP, d.p) ||
      !HexBytes(parts[4], d.salt) || !HexBytes(parts[5], d.digest) || d.salt.size() < 8 ||
      d.digest.size() < 16 || d.digest.size() > 64) {
    return std::nullopt;
  }
  return d;
}

// scrypt of the six digits; empty when libcrypto refuses (memory).
std::string ScryptOf(std::string_view digits, const ScryptDigest& d) {
  // The length of the result comes from the digest in the structure; its contents are not read, so
  // a new setting can pass a blank one of the right size.
  std::string out(d.digest.size(), '\0');
  const std::uint64_t n = std::uint64_t{1} << d.log_n;
  // The working memory scrypt needs for these parameters, passed as its limit with 1 MiB to spare.
  // OpenSSL's default limit is lower than the standard cost needs and the call would fail. For 16,
  // 8 and 2: 128 * 8 * (65536 + 2 + 2) = 67,112,960 bytes.
  const std::uint64_t memory = 128ull * static_cast<std::uint64_t>(d.r) * (n + static_cast<std::uint64_t>(d.p) + 2);
  if (EVP_PBE_scrypt(digits.data(), digits.size(), reinterpret_cast<const unsigned char*>(d.salt.data()), d.salt.size(),
                     n, static_cast<std::uint64_t>(d.r), static_cast<std::uint64_t>(d.p), memory + (1u << 20),
                     reinterpret_cast<unsigned char*>(out.data()), out.size()) != 1) {
    return {};
  }
  return out;
}

// The older setting: the 10 bytes of a password field as hexadecimal.
std::string OldMasterDigest(std::string_view setting) {
  std::string bytes;
  // A setting in scrypt form fails here because its letters and colons are not hex digits. An
  // empty setting decodes to no bytes and is then refused as too short to be a digest.
  if (!HexBytes(setting, bytes)) return {};
  return IsPasswordDigest(bytes) ? bytes : std::string{};
}

// One hidden prompt; false when it was not accepted (F10).
bool AskHidden(std::string_view help_name, std::string_view prompt, int width, std::string& answer) {
  // The flag is saved and put back rather than simply cleared, so a prompt opened while hidden
  // typing was already on leaves it on. The answer is filled even after F10; callers must look at
  // the result first.
  const bool was_hidden = RecordEntry.PasswordEntry;
  RecordEntry.PasswordEntry = true;
  std::uint8_t end_key = 0;
  answer = PromptLine(help_name, prompt, "", width, kPromptClass, end_key);
  RecordEntry.PasswordEntry = was_hidden;
  return end_key != kKeyF10;
}

// The manager password is tried first, so a match there avoids the slow scrypt computation. The
// master check can also rewrite the setting, as described at MasterPasswordMatches.
bool ManagerOrMaster(std::string_view typed) {
  return (PasswordIsSet(ListDirectory.DirHeader.ManagerPassword) &&
          PasswordMatches(ListDirectory.DirHeader.ManagerPassword, typed)) ||
         MasterPasswordMatches(typed);
}

}  // namespace

// --- digests -------------------------------------------------------------------------

std::string NormalizePassword(std::string_view password) {
  std::string text = UpperCase(password);
  TrimRight(text);
  return text;
}

// The result is exactly `width` bytes: one marker, the salt and as much of the derived key as
// still fits. For width 10 that is 1 + 4 + 5, for width 8 it is 1 + 3 + 4. A longer salt is cut
// and a shorter one filled with zero bytes, so the same password, width and salt give the same
// field, which checking depends on.
std::string MakePasswordDigestWithSalt(std::string_view password, std::size_t width, std::string_view salt) {
  const std::string text = NormalizePassword(password);
  if (text.empty() || width < kMinimumDigestField) return {};
  const std::size_t salt_length = SaltLength(width);
  std::string salt_bytes(salt.substr(0, salt_length));
  salt_bytes.resize(salt_length, '\0');
  std::array<unsigned char, 32> derived{};
  PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(salt_bytes.data()),
                    static_cast<int>(salt_bytes.size()), kPasswordDigestIterations, EVP_sha256(),
                    static_cast<int>(derived.size()), derived.data());
  std::string stored(1, static_cast<char>(kPasswordDigestMarker));
  stored += salt_bytes;
  stored.append(reinterpret_cast<const char*>(derived.data()), width - 1 - salt_length);
  return stored;
}

std::string MakePasswordDigest(std::string_view password, std::size_t width) {
  std::array<unsigned char, 4> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    // No random source: a salt from the clock still keeps equal passwords
    // from giving equal fields.
    const DosDateTime now = DosNow();
    // Hundredths of a second since midnight: 01:02:03.04 gives 4 + 100 * 3723 = 372304, stored low
    // byte first as 50 AE 05 00 in hexadecimal.
    const unsigned mix = static_cast<unsigned>(now.hundredths + 100 * (now.second + 60 * (now.minute + 60 * now.hour)));
    for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<unsigned char>(mix >> (8 * i));
  }
  return MakePasswordDigestWithSalt(password, width,
                                    std::string_view(reinterpret_cast<const char*>(salt.data()), salt.size()));
}

bool IsPasswordDigest(std::string_view stored) {
  return stored.size() >= kMinimumDigestField && static_cast<std::uint8_t>(stored[0]) == kPasswordDigestMarker;
}

// The salt is read back from just behind the marker, and the digest is rebuilt at the stored
// width, so both sides have the same length and the whole field can be compared at once.
// CRYPTO_memcmp takes the same time wherever the first difference lies. Text without the marker is
// normalized on both sides instead.
bool StoredPasswordMatches(std::string_view stored, std::string_view typed) {
  const std::string text = NormalizePassword(typed);
  if (stored.empty() || text.empty()) return false;
  if (!IsPasswordDigest(stored)) return NormalizePassword(stored) == text;
  const std::string expected = MakePasswordDigestWithSalt(text, stored.size(), stored.substr(1, SaltLength(stored.size())));
  return CRYPTO_memcmp(expected.data(), stored.data(), stored.size()) == 0;
}

// --- the master password -----------------------------------------------------------

bool IsValidMasterPassword(std::string_view text) {
  return text.size() == kMasterPasswordDigits && AllDigits(text);
}

// Unlike the field digest, there is no clock salt here: without random bytes the result is empty,
// and SetMasterPassword then leaves the setting alone. The finished text is 14 characters up to
// the salt, 32 for the salt, a colon and 64 for the digest, 111 in all.
std::string MakeMasterPasswordDigest(std::string_view six_digits) {
  if (!IsValidMasterPassword(six_digits)) return {};
  ScryptDigest d{kScryptLogN, kScryptR, kScryptP, std::string(kScryptSaltBytes, '\0'), std::string(kScryptDigestBytes, '\0')};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(d.salt.data()), static_cast<int>(d.salt.size())) != 1) return {};
  const std::string digest = ScryptOf(six_digits, d);
  if (digest.empty()) return {};
  return fmt::format("{}:{}:{}:{}:{}:{}", kScryptTag, d.log_n, d.r, d.p, HexText(d.salt), HexText(digest));
}

// The six-digit test comes before any digest work, so other answers, such as ordinary list
// passwords, cost no scrypt run.
bool MasterDigestMatches(std::string_view setting, std::string_view answer) {
  const std::string typed = NormalizePassword(answer);
  if (!IsValidMasterPassword(typed)) return false;
  if (const std::optional<ScryptDigest> d = ParseScryptSetting(setting)) {
    const std::string expected = ScryptOf(typed, *d);
    // The size test must come first: a failed scrypt run returns an empty text, and comparing zero
    // bytes would count as equal.
    return expected.size() == d->digest.size() && CRYPTO_memcmp(expected.data(), d->digest.data(), expected.size()) == 0;
  }
  const std::string old = OldMasterDigest(setting);
  return !old.empty() && StoredPasswordMatches(old, typed);
}

bool MasterPasswordSet() {
  const std::string setting = GetSetting(kMasterPasswordSection, kMasterPasswordKey);
  return ParseScryptSetting(setting).has_value() || !OldMasterDigest(setting).empty();
}

// The older form is replaced only here, since the digits are known only while a correct answer is
// at hand. A failed rewrite is ignored: the answer was right, and the old setting can still be
// matched next time.
bool MasterPasswordMatches(std::string_view typed) {
  const std::string setting = GetSetting(kMasterPasswordSection, kMasterPasswordKey);
  if (!MasterDigestMatches(setting, typed)) return false;
  // A digest of the older, fast kind gives way to the slow one.
  if (!ParseScryptSetting(setting)) (void)SetMasterPassword(NormalizePassword(typed));
  return true;
}

bool SetMasterPassword(std::string_view six_digits) {
  const std::string digest = MakeMasterPasswordDigest(six_digits);
  return !digest.empty() && PutSetting(kMasterPasswordSection, kMasterPasswordKey, digest);
}

// Equality is judged before the digits: "12345" and "123456" give kDifferent, "12345" twice gives
// kNotSixDigits. The texts are compared as they come, so ChangeMasterPassword normalizes them
// first.
MasterPasswordChange ChangeMasterPasswordTo(std::string_view first, std::string_view second) {
  if (first != second) return MasterPasswordChange::kDifferent;
  if (!IsValidMasterPassword(first)) return MasterPasswordChange::kNotSixDigits;
  return SetMasterPassword(first) ? MasterPasswordChange::kStored : MasterPasswordChange::kNotStored;
}

// --- asking ----------------------------------------------------------------------------

bool CheckManagerPassword() {
  if (!PasswordIsSet(ListDirectory.DirHeader.ManagerPassword)) return true;
  const std::string saved_topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "ENTER MANAGER";
  std::string answer;
  const bool given =
      AskHidden(Windows.HelpTopicName, "Enter Manager Password", static_cast<int>(kPasswordFieldLength), answer);
  Windows.HelpTopicName = saved_topic;
  // F10 and an empty answer both refuse without a message; only a real wrong answer reaches the
  // one below.
  if (!given || NormalizePassword(answer).empty()) return false;
  if (ManagerOrMaster(answer)) return true;
  ShowMessage(kMessageManagerRefused);
  return false;
}

// An empty answer uses up a try like a wrong one, while F10 ends the loop at once without a
// message. Leaving by break rather than return matters, because the help topic is put back after
// the loop.
bool AskPasswordThreeTimes(int width, const std::function<bool(std::string_view)>& accepts) {
  const std::string saved_topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "PASSWORD";
  bool accepted = false;
  for (int attempt = 1; attempt <= kPasswordTries && !accepted; ++attempt) {
    std::string answer;
    if (!AskHidden(Windows.HelpTopicName, "Enter Password ", width, answer)) break;
    accepted = accepts(answer);
    if (!accepted) ShowMessage(attempt < kPasswordTries ? kMessagePasswordRetry : kMessagePasswordRefused);
  }
  Windows.HelpTopicName = saved_topic;
  return accepted;
}

bool CheckListPassword(const ListEntry& entry) {
  if (!PasswordIsSet(entry.ListPassword)) return true;
  // The list's own password is compared first, then the manager and master passwords, so the
  // slowest check runs only when the others fail. The entry is captured by reference, which holds
  // because the function is called only while the question is open.
  return AskPasswordThreeTimes(static_cast<int>(kPasswordFieldLength), [&entry](std::string_view typed) {
    return PasswordMatches(entry.ListPassword, typed) || ManagerOrMaster(typed);
  });
}

bool CheckListPassword() { return CheckListPassword(ListDirectory.CurrentEntry); }

void ChangeManagerPassword() {
  if (!CheckManagerPassword()) return;
  const std::string saved_topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "MANAGER PASSWORD";
  constexpr int kWidth = static_cast<int>(kPasswordFieldLength);
  for (;;) {
    std::string first, second;
    if (!AskHidden(Windows.HelpTopicName, "Enter New Manager Password", kWidth, first)) break;
    if (!AskHidden(Windows.HelpTopicName, "Enter New Password Again", kWidth, second)) break;
    // Normalized before comparing, so case and trailing blanks do not count as a difference, and
    // the asterisks in the confirmation show the length that really applies.
    first = NormalizePassword(first);
    if (first != NormalizePassword(second)) {
      ShowMessage(kMessagePasswordRetry);
      continue;
    }
    if (ShowMessage(kMessageConfirmManager,
                    first.empty() ? std::string("NOT REQUIRED") : std::string(first.size(), '*')) != 'Y') {
      // A script answers every question the same way: no second round.
      if (RunFlags.BatchRunActive) break;
      continue;
    }
    // The header in memory changes only after the confirmation, then it is written. An empty
    // password produces an empty digest, which sets the field to empty and so removes the
    // password.
    StorePassword(ListDirectory.DirHeader.ManagerPassword, first);
    WriteDirectoryHeader();
    break;
  }
  Windows.HelpTopicName = saved_topic;
}

void ChangeMasterPassword() {
  const std::string saved_topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "MASTER PASSWORD";
  constexpr int kWidth = static_cast<int>(kMasterPasswordDigits);
  bool allowed = false;
  if (MasterPasswordSet()) {
    std::string current;
    // The current master password gets a single try; F10 leaves `allowed` false and skips the loop
    // below without a message.
    if (AskHidden(Windows.HelpTopicName, "Enter Master Password", kWidth, current)) {
      allowed = MasterPasswordMatches(current);
      if (!allowed) ShowMessage(kMessagePasswordRetry);
    }
  } else {
    // CheckManagerPassword sets its own help topic but restores the one found, so the prompts
    // below still run under "MASTER PASSWORD".
    allowed = CheckManagerPassword();
  }
  while (allowed) {
    std::string first, second;
    if (!AskHidden(Windows.HelpTopicName, "Enter New Master Password", kWidth, first)) break;
    if (!AskHidden(Windows.HelpTopicName, "Enter New Password Again", kWidth, second)) break;
    const MasterPasswordChange change = ChangeMasterPasswordTo(NormalizePassword(first), NormalizePassword(second));
    if (change == MasterPasswordChange::kStored) break;
    // Different answers and wrong digits lead to another round, since typing again can cure them.
    // A setting that could not be stored ends the dialog after its message.
    ShowMessage(change == MasterPasswordChange::kDifferent      ? kMessagePasswordRetry
                : change == MasterPasswordChange::kNotSixDigits ? kMessageMasterDigits
                                                                : kMessageMasterNotStored);
    // A script answers every question the same way: no second round.
    if (RunFlags.BatchRunActive || change == MasterPasswordChange::kNotStored) break;
  }
  Windows.HelpTopicName = saved_topic;
}
