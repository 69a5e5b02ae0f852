#pragma once
// Small helpers the client programs' dialogs and views share: which links a user may enter, the
// sizes and durations they are shown, and where a NAS share is connected on this machine.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Result of FindConnectedShare when no connected share of the server exists (the Windows
// "element not found" code, kept because callers compare against it).
constexpr uint32_t kShareNotFound = 1168;

// 1 when the link begins, in any case, with "http://", "ftp://" or "magnet:"; that prefix is
// rewritten in lower case and the rest kept as it is. 0 otherwise, with the link unchanged
// (https links are deliberately not accepted).
int NormalizeUrlScheme(wxString& url);

// Whether `text` holds a control character (0x00 to 0x1F, 0x7F). No link holds one: an escape
// sequence or a tab inside would reach a message or a list as something else than the user saw,
// so every road that takes links (one link or a box of them) refuses a link with one.
bool HasControlCharacter(const wxString& text);

// Takes a pasted or dropped text line by line (a line ends at "\n", "\r\n" or "\r", which is
// not part of it) and appends every non-empty line, normalised, to `urls`; `count` is how many
// were appended. Stops at the first line NormalizeUrlScheme refuses, or that holds another
// control character, and returns 0 (what came before it is kept); otherwise returns 1.
int SplitUrlList(const wxString& text, int& count, std::vector<wxString>& urls);

// A pasted text that must be one line (a link): the line ends ("\r", "\n") at its start and end
// are removed. False when a line end remains inside it.
bool TakeSingleLine(wxString& text);

// The longest link, in bytes of UTF-8, that the programs take: the toolkit's one-line entry of the
// link dialog keeps at most this much and cuts what is longer, so a longer link would silently
// become another one. Both roads to a NAS (the GUI's drops and pastes, the browser program's
// command line and the links a later start of it hands over) refuse a longer link whole.
inline constexpr size_t kMaxLinkBytes = 65534;

// A text taken as one link a NAS can download, as every path that adds one link takes it: the
// line ends around it removed (TakeSingleLine), then NormalizeUrlScheme. False, with `link`
// unchanged, for a text of several lines, one with another control character (0x00 to 0x1F,
// 0x7F) or one without such a scheme (a "javascript:" or "file:" link, blanks, nothing).
bool TakeDownloadLink(wxString& link);

// Resolves a host name or dotted address to its first IPv4 address, written as "a.b.c.d".
// False, with `dottedIp` unchanged, when the host is empty or does not resolve.
bool ResolveHostToDottedIp(const wxString& host, wxString& dottedIp);

// Finds the connected SMB share of the server that a Windows-style path ("\\nas\share\dir")
// names. The server part is "\\" and the text up to the next "\" (empty when the path does not
// begin with "\\", which then matches every share). Two kinds of connection count: every
// cifs/smb3 file system the kernel mounted, whose source is written with "\", and every SMB
// share the user's desktop mounted through GIO/gvfs ("smb-share:server=NAS,share=share,..." in
// "$XDG_RUNTIME_DIR/gvfs"), named "\\NAS\share". A connection matches when its name begins with
// the server part (in any case); the last match (kernel mounts first, then gvfs mounts by
// name) is returned in `remoteName` with 0. kShareNotFound, with `remoteName` unchanged, when
// nothing matches.
uint32_t FindConnectedShare(const wxString& path, wxString& remoteName);
// The same against a mount table in /proc/self/mounts format at `mountsFile` and the gvfs mount
// folder `gvfsDir` (empty: none).
uint32_t FindConnectedShare(const wxString& path, wxString& remoteName, const wxString& mountsFile,
                            const wxString& gvfsDir = wxString());

// 0 when the file does not exist; otherwise 1 when the text from the path's last "." is
// ".torrent" in any case. Failures other than "not found" (no permission, a name too long) do not
// make it 0: the name alone then decides.
int IsTorrentFile(const wxString& path);

// ASCII text (digits, signs, unit names) as a wxString, widened unit by unit: no conversion
// through the locale's character set, which costs more than the formatting of a number.
wxString AsciiText(const char* text, size_t length);

// Divides `value` by 1024 while it is greater than 1024, starting at unit `unitIndex` (0 = B,
// then KB, MB, GB, TB, PB, EB, ZB, YB) and moving one unit up each time, and writes it with
// `mode` decimals ("%.1f %s" for mode 1); a negative mode gives none, more than 20 give 20.
// The decimal point is always ".", whatever the process's locale.
void FormatByteSize(uint64_t value, int unitIndex, int mode, wxString& text);
// The same text written to `out` (no terminator), for a list that formats thousands of them per
// poll into texts it keeps; the number of units written. kByteSizeRoom units always suffice.
constexpr size_t kByteSizeRoom = 64;
size_t FormatByteSize(uint64_t value, int unitIndex, int mode, wchar_t* out, size_t room);

// Writes a number of seconds given as decimal text as "%d day(s) %02d:%02d:%02d". Leading blanks
// and a "+" are skipped and the digits up to the first other character are read; text without
// digits, or negative, counts as 0, and values beyond 64 bits as the largest 64-bit value.
void FormatDuration(const wxString& secondsText, wxString& text);

// 1 when every character is an ASCII digit or "." (an empty text too), else 0.
int IsNumericText(const wxString& text);

// The UTF-8 bytes of a percent-encoded text: every "%" must begin an escape of two hexadecimal
// digits, and "%00" is refused. False, with `out` unusable, for a broken escape.
bool PercentDecode(const std::string& text, std::string& out);

// Appends "name=value&" to a run of query pairs that the server takes apart again: "%", "&" and
// "=" in the value become their "%XX" escapes, so no value can end its pair or add one; the
// server decodes each value and encodes it once for the NAS.
void AppendQueryPair(wxString& run, const char* name, const wxString& value);
