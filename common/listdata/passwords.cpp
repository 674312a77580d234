#include "common/listdata/passwords.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/listdata/recordentry.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/settings.h"

namespace {

constexpr int kPromptClass = 1;  // every character from blank to 255

// Salt and digest bytes of a field of `width` bytes (the marker takes one).
std::size_t SaltLength(std::size_t width) { return std::min<std::size_t>(4, (width - 1) / 2); }

std::string HexText(std::string_view bytes) {
  std::string text;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    text += pair;
  }
  return text;
}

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

// The master password's digest from the settings; empty when none is set
// or the setting is not a digest.
std::string MasterDigest() {
  std::string bytes;
  if (!HexBytes(GetSetting(kMasterPasswordSection, kMasterPasswordKey), bytes)) return {};
  return IsPasswordDigest(bytes) ? bytes : std::string{};
}

// One hidden prompt; false when it was not accepted (F10).
bool AskHidden(std::string_view help_name, std::string_view prompt, int width, std::string& answer) {
  const bool was_hidden = PasswordEntry;
  PasswordEntry = true;
  std::uint8_t end_key = 0;
  answer = PromptLine(help_name, prompt, "", width, kPromptClass, end_key);
  PasswordEntry = was_hidden;
  return end_key != kKeyF10;
}

bool ManagerOrMaster(std::string_view typed) {
  return (PasswordIsSet(DirHeader.ManagerPassword) && PasswordMatches(DirHeader.ManagerPassword, typed)) ||
         MasterPasswordMatches(typed);
}

}  // namespace

// --- digests -------------------------------------------------------------------------

std::string NormalizePassword(std::string_view password) {
  std::string text = UpperCase(password);
  TrimRight(text);
  return text;
}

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
    const unsigned mix = static_cast<unsigned>(now.hundredths + 100 * (now.second + 60 * (now.minute + 60 * now.hour)));
    for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<unsigned char>(mix >> (8 * i));
  }
  return MakePasswordDigestWithSalt(password, width,
                                    std::string_view(reinterpret_cast<const char*>(salt.data()), salt.size()));
}

bool IsPasswordDigest(std::string_view stored) {
  return stored.size() >= kMinimumDigestField && static_cast<std::uint8_t>(stored[0]) == kPasswordDigestMarker;
}

bool StoredPasswordMatches(std::string_view stored, std::string_view typed) {
  const std::string text = NormalizePassword(typed);
  if (stored.empty() || text.empty()) return false;
  if (!IsPasswordDigest(stored)) return NormalizePassword(stored) == text;
  const std::string expected = MakePasswordDigestWithSalt(text, stored.size(), stored.substr(1, SaltLength(stored.size())));
  return CRYPTO_memcmp(expected.data(), stored.data(), stored.size()) == 0;
}

// --- the master password -----------------------------------------------------------

bool IsValidMasterPassword(std::string_view text) {
  return text.size() == kMasterPasswordDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool MasterPasswordSet() { return !MasterDigest().empty(); }

bool MasterPasswordMatches(std::string_view typed) {
  const std::string digest = MasterDigest();
  return !digest.empty() && StoredPasswordMatches(digest, typed);
}

bool SetMasterPassword(std::string_view six_digits) {
  if (!IsValidMasterPassword(six_digits)) return false;
  return PutSetting(kMasterPasswordSection, kMasterPasswordKey,
                    HexText(MakePasswordDigest(six_digits, kPasswordFieldLength)));
}

MasterPasswordChange ChangeMasterPasswordTo(std::string_view first, std::string_view second) {
  if (first != second) return MasterPasswordChange::kDifferent;
  if (!IsValidMasterPassword(first)) return MasterPasswordChange::kNotSixDigits;
  return SetMasterPassword(first) ? MasterPasswordChange::kStored : MasterPasswordChange::kNotStored;
}

// --- asking ----------------------------------------------------------------------------

bool CheckManagerPassword() {
  if (!PasswordIsSet(DirHeader.ManagerPassword)) return true;
  const std::string saved_topic = HelpTopicName;
  HelpTopicName = "ENTER MANAGER";
  std::string answer;
  const bool given = AskHidden(HelpTopicName, "Enter Manager Password", static_cast<int>(kPasswordFieldLength), answer);
  HelpTopicName = saved_topic;
  if (!given || NormalizePassword(answer).empty()) return false;
  if (ManagerOrMaster(answer)) return true;
  ShowMessage(kMessageManagerRefused);
  return false;
}

bool AskPasswordThreeTimes(int width, const std::function<bool(std::string_view)>& accepts) {
  const std::string saved_topic = HelpTopicName;
  HelpTopicName = "PASSWORD";
  bool accepted = false;
  for (int attempt = 1; attempt <= kPasswordTries && !accepted; ++attempt) {
    std::string answer;
    if (!AskHidden(HelpTopicName, "Enter Password ", width, answer)) break;
    accepted = accepts(answer);
    if (!accepted) ShowMessage(attempt < kPasswordTries ? kMessagePasswordRetry : kMessagePasswordRefused);
  }
  HelpTopicName = saved_topic;
  return accepted;
}

bool CheckListPassword(const ListEntry& entry) {
  if (!PasswordIsSet(entry.ListPassword)) return true;
  return AskPasswordThreeTimes(static_cast<int>(kPasswordFieldLength), [&entry](std::string_view typed) {
    return PasswordMatches(entry.ListPassword, typed) || ManagerOrMaster(typed);
  });
}

bool CheckListPassword() { return CheckListPassword(CurrentEntry); }

void ChangeManagerPassword() {
  if (!CheckManagerPassword()) return;
  const std::string saved_topic = HelpTopicName;
  HelpTopicName = "MANAGER PASSWORD";
  constexpr int kWidth = static_cast<int>(kPasswordFieldLength);
  for (;;) {
    std::string first, second;
    if (!AskHidden(HelpTopicName, "Enter New Manager Password", kWidth, first)) break;
    if (!AskHidden(HelpTopicName, "Enter New Password Again", kWidth, second)) break;
    first = NormalizePassword(first);
    if (first != NormalizePassword(second)) {
      ShowMessage(kMessagePasswordRetry);
      continue;
    }
    ShowMessage(kMessageConfirmManager, first.empty() ? std::string("NOT REQUIRED") : std::string(first.size(), '*'));
    if (MessageAnswer != 'Y') {
      // A script answers every question the same way: no second round.
      if (BatchRunActive) break;
      continue;
    }
    StorePassword(DirHeader.ManagerPassword, first);
    WriteDirectoryHeader();
    break;
  }
  HelpTopicName = saved_topic;
}

void ChangeMasterPassword() {
  const std::string saved_topic = HelpTopicName;
  HelpTopicName = "MASTER PASSWORD";
  constexpr int kWidth = static_cast<int>(kMasterPasswordDigits);
  bool allowed = false;
  if (MasterPasswordSet()) {
    std::string current;
    if (AskHidden(HelpTopicName, "Enter Master Password", kWidth, current)) {
      allowed = MasterPasswordMatches(current);
      if (!allowed) ShowMessage(kMessagePasswordRetry);
    }
  } else {
    allowed = CheckManagerPassword();
  }
  while (allowed) {
    std::string first, second;
    if (!AskHidden(HelpTopicName, "Enter New Master Password", kWidth, first)) break;
    if (!AskHidden(HelpTopicName, "Enter New Password Again", kWidth, second)) break;
    const MasterPasswordChange change = ChangeMasterPasswordTo(NormalizePassword(first), NormalizePassword(second));
    if (change == MasterPasswordChange::kStored) break;
    ShowMessage(change == MasterPasswordChange::kDifferent      ? kMessagePasswordRetry
                : change == MasterPasswordChange::kNotSixDigits ? kMessageMasterDigits
                                                                : kMessageMasterNotStored);
    // A script answers every question the same way: no second round.
    if (BatchRunActive || change == MasterPasswordChange::kNotStored) break;
  }
  HelpTopicName = saved_topic;
}
