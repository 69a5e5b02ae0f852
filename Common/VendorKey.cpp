/*
 * Packs the key text's ISO-8859-1 bytes little-endian into a u32, zero-filling the high bytes of
 * shorter text. For example, "AB" gives bytes 41 42 00 00, which is 0x00004241.
 */
#include "Common/VendorKey.h"

#include <cstring>

const wchar_t* const kVendorKeyText = L"TRVL";

uint32_t VendorKeyFromText(const wxString& text)
{
    if (text.empty())
        return 0xFFFFFFFF;
    wxScopedCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    if (!bytes.data() || bytes.length() == 0 || bytes.length() > 4)
        return 0xFFFFFFFF;
    unsigned char key[4] = {0, 0, 0, 0};
    std::memcpy(key, bytes.data(), bytes.length());
    return uint32_t(key[0]) | uint32_t(key[1]) << 8 | uint32_t(key[2]) << 16 |
           uint32_t(key[3]) << 24;
}

uint32_t ReadVendorKey()
{
    // Computed on first call and reused after that.
    static const uint32_t key = VendorKeyFromText(kVendorKeyText);
    return key;
}
