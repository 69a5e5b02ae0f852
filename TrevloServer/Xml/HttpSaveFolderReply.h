#pragma once
// The reply of "cfg.cgi?type=getdefshare" (generations 0.0 to 1.0), which names the NAS's default
// share folder. The reply is not read as a document: the folder is the text between "<Name>" and
// the "</Name>" after it on the first line that holds both, whatever else the reply holds.
//
// Lines end at a line feed (the carriage return before it, if any, stays in the line, outside the
// tags). A line longer than kMaxLineBytes ends the search, as a failed line read would.
#include <wx/string.h>

#include <cstddef>
#include <string_view>

class HttpSaveFolderReply {
public:
    static constexpr size_t kMaxLineBytes = 8 * 1024;

    // 1 when a line named the folder (then in Folder()), -1 when none did.
    int Parse(std::string_view body);

    bool Found() const { return m_found; }
    // The folder as the NAS wrote it, from UTF-8; text that is not valid UTF-8 reads as empty.
    const wxString& Folder() const { return m_folder; }

private:
    bool m_found = false;
    wxString m_folder;
};
