/*
 * Implements the stored-password format described in the header. Writing runs CanStoreLogin, then
 * ToStored8Bit on the user name and password, then EncryptPassword, then WriteHexValue. Reading
 * runs ReadHexValue, then DecryptPassword, which tries the 128-bit key and then the 40-bit one,
 * then FromStored8Bit. The user name's 8-bit text is the key source on both sides, so both paths
 * must convert it the same way. Every write goes through PutString, so an unchanged value leaves
 * the store's file untouched.
 */
#include "TrevloServer/Service/StoredPassword.h"

#include "Common/MorvaneRegistry.h"
#include "platform/Crypto.h"

#include <array>
#include <exception>

namespace {

constexpr uint8_t kMarker = 0x70;
constexpr char kUtf8Lead[] = "\xEF\xBB\xBF";
constexpr size_t kUtf8LeadLen = 3;

// Gives 0 to 15 for a hex digit of either case, and -1 for any other character; ReadHexValue
// treats -1 as a malformed value.
int HexDigit(wxUniChar c)
{
    const auto v = c.GetValue();
    if (v >= '0' && v <= '9')
        return static_cast<int>(v - '0');
    if (v >= 'A' && v <= 'F')
        return static_cast<int>(v - 'A' + 10);
    if (v >= 'a' && v <= 'f')
        return static_cast<int>(v - 'a' + 10);
    return -1;
}

// Turns an exception from the MD5 call into false, so callers give up before any enciphering.
bool Md5Key(const std::string& user, std::array<uint8_t, 16>& key)
{
    try {
        key = trevlo::Md5(user.data(), user.size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Deciphers with one key; true when the marker came out.
bool TryKey(const uint8_t* key, const uint8_t* bytes, size_t count, std::string& password)
{
    // Deciphers a copy, so a failed try leaves the input intact for the second key.
    std::vector<uint8_t> plain(bytes, bytes + count);
    trevlo::Rc4(key, 16, plain.data(), plain.size());
    // DecryptPassword returns before this for zero bytes, so plain always has at least one element
    // here.
    if (plain[0] != kMarker)
        return false;
    size_t end = 1;
    // Stops at the first zero byte, at the end of the data, or after 199 password bytes. Example:
    // deciphered bytes 70 41 42 00 43 stop with end at 3, giving a two-byte password.
    while (end < plain.size() && plain[end] != 0 && end - 1 < kMaxStoredPasswordBytes)
        ++end;
    password.assign(reinterpret_cast<const char*>(plain.data()) + 1, end - 1);
    return true;
}

} // namespace

bool PutString(CMorvaneRegistry& store, const wxString& section, const wxString& name,
               const wxString& value)
{
    wxString current;
    // If the read fails or the text differs, the value is written; an equal value returns true
    // with nothing written.
    if (store.GetFile().ReadText(store.GetSectionKey(section), name, current) && current == value)
        return true;
    return store.WriteString(section, name, value);
}

// ----- 8-bit text

std::string ToStored8Bit(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const auto c = (*it).GetValue();
        // One character above 0xFF switches the whole text to the UTF-8 form.
        if (c > 0xFF)
            return std::string(kUtf8Lead) + text.utf8_string();
        bytes.push_back(static_cast<char>(c));
    }
    // One-byte text that begins like the UTF-8 form takes that form too, so reading is exact.
    if (bytes.compare(0, kUtf8LeadLen, kUtf8Lead) == 0)
        return std::string(kUtf8Lead) + text.utf8_string();
    return bytes;
}

wxString FromStored8Bit(const std::string& bytes)
{
    if (bytes.compare(0, kUtf8LeadLen, kUtf8Lead) == 0) {
        const std::string rest = bytes.substr(kUtf8LeadLen);
        wxString text = wxString::FromUTF8(rest.data(), rest.size());
        // FromUTF8 gives nothing for invalid input: that was not written as UTF-8.
        if (!text.empty())
            return text;
    }
    // Each byte becomes the character of the same code, 0 to 255, the reverse of the one-byte
    // form. The bytes EF BB BF alone also land here, since an empty UTF-8 rest reads the same as
    // invalid UTF-8.
    wxString text;
    text.reserve(bytes.size());
    for (unsigned char b : bytes)
        text += wxUniChar(static_cast<unsigned>(b));
    return text;
}

// ----- enciphering

bool EncryptPassword(const std::string& user, const std::string& password,
                     std::vector<uint8_t>& out)
{
    std::array<uint8_t, 16> key;
    if (!Md5Key(user, key))
        return false;
    out.clear();
    out.reserve(password.size() + 1);
    // The marker goes first so reading can tell which key is right. A 5-byte password gives 6
    // enciphered bytes, which become 18 hex characters.
    out.push_back(kMarker);
    out.insert(out.end(), password.begin(), password.end());
    trevlo::Rc4(key.data(), key.size(), out.data(), out.size());
    return true;
}

bool DecryptPassword(const std::string& user, const uint8_t* bytes, size_t count,
                     std::string& password)
{
    password.clear();
    // Zero stored bytes mean the empty password and need no key.
    if (count == 0)
        return true;
    if (!bytes)
        return false;
    std::array<uint8_t, 16> key;
    if (!Md5Key(user, key))
        return false;
    // The full 16-byte key is tried first.
    if (TryKey(key.data(), bytes, count, password))
        return true;
    // The 40-bit key of older installations: 5 bytes of the hash, the rest zero.
    std::fill(key.begin() + 5, key.end(), 0);
    return TryKey(key.data(), bytes, count, password);
}

// ----- the "Password" value

bool WriteHexValue(CMorvaneRegistry& store, const wxString& entryKey, const uint8_t* bytes,
                   size_t count)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Each byte takes three characters: two digits and a space.
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        // High nibble first, then low nibble.
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
        text += ' ';
    }
    return PutString(store, entryKey, "Password", wxString::FromAscii(text.c_str()));
}

bool ReadHexValue(const CMorvaneRegistry& store, const wxString& entryKey, size_t& count,
                  uint8_t* bytes)
{
    const size_t capacity = count;
    // Reset at once, so every failure path reports zero bytes.
    count = 0;
    const wxString text = store.GetString(entryKey, "Password", wxString());
    const size_t len = text.length();
    // Steps three characters per byte and never checks the separator; a lone trailing character is
    // ignored. Example: "A1 0F " has length 6, so the loop reads at 0 and 3, stops at 6, and count
    // becomes 2.
    for (size_t pos = 0; pos + 1 < len; pos += 3) {
        const int hi = HexDigit(text[pos]);
        const int lo = HexDigit(text[pos + 1]);
        // More bytes than the buffer holds fail the same way a bad digit does.
        if (hi < 0 || lo < 0 || count >= capacity) {
            count = 0;
            return false;
        }
        bytes[count++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool CanStoreLogin(const wxString& user, const wxString& password)
{
    // Both limits apply: a 99-character name made of characters above 0xFF passes the character
    // test, but its EF BB BF plus UTF-8 form exceeds 199 bytes.
    return password.length() < kMaxStoredPasswordChars && user.length() < kMaxStoredPasswordChars &&
           ToStored8Bit(user).size() <= kMaxStoredPasswordBytes &&
           ToStored8Bit(password).size() <= kMaxStoredPasswordBytes;
}

bool WriteStoredPassword(CMorvaneRegistry& store, const wxString& user, const wxString& password,
                         const wxString& entryKey)
{
    if (!CanStoreLogin(user, password))
        return false;
    const std::string user8 = ToStored8Bit(user);
    const std::string password8 = ToStored8Bit(password);
    std::vector<uint8_t> enciphered;
    if (!EncryptPassword(user8, password8, enciphered))
        return false;
    return WriteHexValue(store, entryKey, enciphered.data(), enciphered.size());
}

bool ReadStoredPassword(const CMorvaneRegistry& store, const wxString& entryKey, wxString& password,
                        const wxString& user)
{
    password.clear();
    // A value of more than 260 bytes fails in ReadHexValue.
    uint8_t bytes[kMaxStoredPasswordValueBytes];
    size_t count = sizeof bytes;
    if (!ReadHexValue(store, entryKey, count, bytes))
        return false;
    std::string password8;
    // The user name is converted exactly as on writing, so its MD5 is the same key.
    if (!DecryptPassword(ToStored8Bit(user), bytes, count, password8))
        return false;
    password = FromStored8Bit(password8);
    return true;
}
