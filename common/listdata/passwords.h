// Passwords: the manager password (directory header), the list passwords
// (list entries), the definition passwords of reports and the
// installation's master password, which is accepted wherever one of the
// others is asked.
//
// No password is kept or shown in the clear. A password field (string[N])
// holds a salted one-way digest that fills it: length byte N, then the
// marker byte 01h, a random salt and the first bytes of PBKDF2-HMAC-SHA256
// of the password with that salt. For a string[10] field: 4 salt bytes and
// 5 digest bytes; string[8]: 3 and 4. An empty field (length 0) means no
// password. A field written before digests (text without the marker) is
// still compared as text, so no list is locked out by the change. Typed
// answers are compared in upper case with trailing blanks removed, the way
// the passwords are set.
//
// The master password is a six-digit setting in orvenda.ini, [security]
// MASTER_PASSWORD, kept as a slow salted scrypt digest (a million possible
// passwords: each guess must cost a fifth of a second); a setting written
// as the 10-byte field digest before is still read. There is none until
// one is set (SetMasterPassword), never a built-in one; orvenda.ini is
// then readable by its owner only.
// docs/formats/passwords.md describes the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/listdata/directory.h"
#include "common/screen/registry.h"

inline constexpr std::uint8_t kPasswordDigestMarker = 0x01;
inline constexpr int kPasswordDigestIterations = 20000;
inline constexpr std::size_t kPasswordFieldLength = 10;  // string[10] of the directory
inline constexpr std::size_t kMinimumDigestField = 8;    // the shortest field a digest fits
inline constexpr std::size_t kMasterPasswordDigits = 6;
inline constexpr std::string_view kMasterPasswordSection = "security";
inline constexpr std::string_view kMasterPasswordKey = "MASTER_PASSWORD";

inline constexpr int kMessagePasswordRetry = kMessage24;     // "Invalid Password" - try again
inline constexpr int kMessagePasswordRefused = kMessage25;   // the third wrong answer
inline constexpr int kMessageManagerRefused = kMessage51;    // a wrong manager password
inline constexpr int kMessageConfirmManager = kMessage55;    // confirm the new manager password
inline constexpr int kMessageMasterDigits = kMessage230;     // the master password is six digits
inline constexpr int kMessageMasterNotStored = kMessage231;  // orvenda.ini cannot be written
inline constexpr int kPasswordTries = 3;

// --- digests -------------------------------------------------------------------------
// The password as it is set and compared: upper case, trailing blanks gone.
[[nodiscard]] std::string NormalizePassword(std::string_view password);
// The `width` bytes a password field holds for `password` (width at least
// kMinimumDigestField): marker, a fresh random salt, digest. Empty for an
// empty password.
[[nodiscard]] std::string MakePasswordDigest(std::string_view password, std::size_t width);
// The same with a given salt (its first bytes are used), for tests and for
// checking a stored digest.
[[nodiscard]] std::string MakePasswordDigestWithSalt(std::string_view password, std::size_t width,
                                                     std::string_view salt);
[[nodiscard]] bool IsPasswordDigest(std::string_view stored);
// Whether the typed answer is the password stored in the field's bytes
// (never for an empty field or an empty answer).
[[nodiscard]] bool StoredPasswordMatches(std::string_view stored, std::string_view typed);

template <std::size_t N>
void StorePassword(StringField<N>& field, std::string_view password) {
  static_assert(N >= kMinimumDigestField);
  field.Set(MakePasswordDigest(password, N));
}
template <std::size_t N>
[[nodiscard]] bool PasswordIsSet(const StringField<N>& field) {
  return field.length > 0;
}
template <std::size_t N>
[[nodiscard]] bool PasswordMatches(const StringField<N>& field, std::string_view typed) {
  return StoredPasswordMatches(field.Text(), typed);
}

// --- the master password -----------------------------------------------------------
[[nodiscard]] bool IsValidMasterPassword(std::string_view text);  // exactly six digits
// The setting's text for six digits: "scrypt:16:8:2:" salt ":" digest (hex);
// empty for anything but six digits. Every master password digest of the
// suite is made and checked by these two.
[[nodiscard]] std::string MakeMasterPasswordDigest(std::string_view six_digits);
// Whether the typed answer is the master password of the setting's text
// (the slow form, or the older 20-digit form).
[[nodiscard]] bool MasterDigestMatches(std::string_view setting, std::string_view typed);
[[nodiscard]] bool MasterPasswordSet();
// The typed answer is the master password; never while none is set or the
// setting cannot be read as a digest. A match on a setting of the older
// form rewrites it in the slow form.
[[nodiscard]] bool MasterPasswordMatches(std::string_view typed);
// Stores the digest of six digits as the setting (orvenda.ini is
// rewritten); false, nothing changed, for anything but six digits or when
// the file cannot be written.
[[nodiscard]] bool SetMasterPassword(std::string_view six_digits);
// A new master password typed twice (a head-less set-up): stored when both
// are the same six digits.
enum class MasterPasswordChange { kStored, kDifferent, kNotSixDigits, kNotStored };
[[nodiscard]] MasterPasswordChange ChangeMasterPasswordTo(std::string_view first, std::string_view second);

// --- asking ----------------------------------------------------------------------------
// True at once without a manager password. Otherwise help topic "ENTER
// MANAGER", "Enter Manager Password" (10 characters, not echoed): the
// manager or the master password passes; a wrong answer gives message 51.
[[nodiscard]] bool CheckManagerPassword();
// True at once when the entry has no list password. Otherwise up to three
// tries of "Enter Password " (help topic "PASSWORD", 10 characters, not
// echoed), accepting the list password, the manager password when one is
// set and the master password: messages 24, 24 and 25 for wrong answers;
// F10 gives false.
[[nodiscard]] bool CheckListPassword(const ListEntry& entry);
[[nodiscard]] bool CheckListPassword();  // the current entry
// The three tries for any password (report definitions use it with their
// own `accepts`): prompt "Enter Password ", help topic "PASSWORD", `width`
// characters, typing hidden.
[[nodiscard]] bool AskPasswordThreeTimes(int width, const std::function<bool(std::string_view)>& accepts);
// The system menu's new manager password: the current one is asked first
// (CheckManagerPassword); then "Enter New Manager Password" and "Enter New
// Password Again", both hidden, never pre-filled; two different answers
// give message 24 and the question again. Message 55 confirms with the
// password's length in asterisks (or "NOT REQUIRED" for none) until it is
// answered "Y"; F10 at a prompt keeps the old password. The header is
// written.
void ChangeManagerPassword();
// The system menu's master password. It opens every list, so the current
// master password is asked first when one is set, else the manager password
// (CheckManagerPassword). Then "Enter New Master Password" and "Enter New
// Password Again", hidden, six digits: different answers give message 24,
// anything but six digits message 230, both the question again; a settings
// file that cannot be written gives message 231. F10 keeps the old one.
void ChangeMasterPassword();
