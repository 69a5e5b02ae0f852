#pragma once
// The key that opens every message of the local protocol. All three programs derive it from the
// same text, so a message from anything else is recognised and refused.
#include <wx/string.h>

#include <cstdint>

// The text the key is made of.
extern const wchar_t* const kVendorKeyText;

// The text's bytes (at most 4) read as a little-endian u32; 0xFFFFFFFF for an empty text or one
// that needs more than 4 bytes.
uint32_t VendorKeyFromText(const wxString& text);
uint32_t ReadVendorKey();
