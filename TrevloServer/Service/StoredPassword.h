#pragma once
// The password of a NAS list entry as the settings store keeps it, and the 8-bit text of its user
// name and password.
//
// "Password": RC4 over the marker byte 0x70 followed by the password's 8-bit text, each enciphered
// byte written as "%02X " (so n bytes give 3n characters). The RC4 key is the MD5 of the user
// name's 8-bit text, so a password stays readable only as long as the user name beside it is
// unchanged. Older installations enciphered with a 40-bit key (the first 5 bytes of that MD5
// followed by 11 zero bytes): reading falls back to it when the 128-bit key does not give the
// marker; writing always uses the 128-bit key. A value that neither key deciphers is kept as it
// is stored and written back unchanged, so a damaged or foreign entry is never replaced by an empty
// password behind the user's back.
//
// 8-bit text: characters below 256 are one byte each (what the Windows programs wrote). Text with
// any other character, or whose one-byte form would begin with EF BB BF, is stored as the bytes
// EF BB BF followed by its UTF-8; reading takes bytes that begin so and continue as valid UTF-8 as
// that form. So every password and user name round-trips unchanged.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMorvaneRegistry;

// A user name or password of this many characters or more is not stored.
constexpr size_t kMaxStoredPasswordChars = 100;
// The longest 8-bit text a stored password or user name may have.
constexpr size_t kMaxStoredPasswordBytes = 199;
// The most enciphered bytes a "Password" value is read with.
constexpr size_t kMaxStoredPasswordValueBytes = 260;

// The 8-bit text of the format above, and back.
std::string ToStored8Bit(const wxString& text);
wxString FromStored8Bit(const std::string& bytes);

// RC4 with the 128-bit key of `user` over 0x70 + `password`; `out` gets password.size() + 1 bytes.
// False only when no MD5 is available.
bool EncryptPassword(const std::string& user, const std::string& password,
                     std::vector<uint8_t>& out);
// Tries the 128-bit key, then the 40-bit one; the text after the marker, cut at its first zero
// byte and at 199 bytes. Zero bytes give the empty password. False when neither key gives the
// marker (`password` is then left empty).
bool DecryptPassword(const std::string& user, const uint8_t* bytes, size_t count,
                     std::string& password);

// The "Password" value of an entry key ("Svr\0") as hexadecimal text.
bool WriteHexValue(CMorvaneRegistry& store, const wxString& entryKey, const uint8_t* bytes,
                   size_t count);
// `count` is the capacity of `bytes` on entry and the number of bytes read on return. A missing or
// empty value gives zero bytes. False for text that is not the format (a non-hex digit, more bytes
// than the capacity).
bool ReadHexValue(const CMorvaneRegistry& store, const wxString& entryKey, size_t& count,
                  uint8_t* bytes);

// Whether an entry can keep this user name and password: false when either has 100 or more
// characters or its 8-bit text is longer than 199 bytes.
bool CanStoreLogin(const wxString& user, const wxString& password);
// Enciphers and writes "Password". False, with nothing written, when CanStoreLogin refuses the
// user name and password.
bool WriteStoredPassword(CMorvaneRegistry& store, const wxString& user, const wxString& password,
                         const wxString& entryKey);
// Reads and deciphers "Password" with the key of `user`. False (password empty) when the value is
// not the format or neither key deciphers it.
bool ReadStoredPassword(const CMorvaneRegistry& store, const wxString& entryKey, wxString& password,
                        const wxString& user);

// Writes a text value only when it differs from the stored one, so a save that changes nothing
// leaves the file alone and a save that changes one value rewrites the file once.
bool PutString(CMorvaneRegistry& store, const wxString& section, const wxString& name,
               const wxString& value);
