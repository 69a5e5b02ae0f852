/*
 * Builds desktop entry text. The executable path becomes the Exec program word: bare when it holds
 * no reserved character, otherwise quoted and escaped in two passes. The fields are then written
 * as key lines in a fixed order under a [Desktop Entry] group. A refused path gives empty text,
 * which FormatDesktopEntry passes on unchanged.
 */
#include "App/Core/Desktop/DesktopEntryFormat.h"

#include <sstream>

namespace {

bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The characters that oblige an Exec argument to be quoted, and "%", which a bare word cannot
// carry safely to every opener either.
bool NeedsQuotes(const std::string& argument)
{
    return argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`%") != std::string::npos;
}

std::string Quoted(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        // Inside quotes these four characters get a backslash, and "%" is doubled because the
        // entry reserves it for field codes.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    // The second pass doubles every backslash again for the entry file's own string escaping. For
    // example, /a b$ becomes "/a b\$" after the first pass and "/a b\\$" after this one.
    for (char c : quoted) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void WriteList(std::ostringstream& text, const char* key, const std::vector<std::string>& items)
{
    if (items.empty())
        return;
    text << key << '=';
    // Every item ends with ';', the last one included.
    for (const std::string& item : items)
        text << item << ';';
    text << '\n';
}

} // namespace

std::string DesktopExecProgram(const std::string& executable)
{
    if (executable.empty() || executable[0] != '/' || HasControlCharacter(executable))
        return std::string();
    return NeedsQuotes(executable) ? Quoted(executable) : executable;
}

std::string FormatDesktopEntry(const DesktopEntryFields& fields, const std::string& executable)
{
    const std::string program = DesktopExecProgram(executable);
    if (program.empty())
        return std::string();
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << fields.name << '\n';
    // Optional keys are left out when empty, but Comment is always written, even with an empty
    // value.
    if (!fields.genericName.empty())
        text << "GenericName=" << fields.genericName << '\n';
    text << "Comment=" << fields.comment << '\n';
    if (!fields.icon.empty())
        text << "Icon=" << fields.icon << '\n';
    // The field code follows the program word after a single space.
    text << "Exec=" << program << ' ' << fields.fieldCode << '\n' << "Terminal=false\n";
    if (fields.noDisplay)
        text << "NoDisplay=true\n";
    WriteList(text, "Categories", fields.categories);
    WriteList(text, "MimeType", fields.mimeTypes);
    return text.str();
}

std::string TrevloDesktopEntryText(const std::string& executable)
{
    DesktopEntryFields fields;
    fields.name = "Trevlo";
    fields.genericName = "NAS Download Manager";
    fields.comment = "Manage the downloads of your NAS devices";
    fields.icon = kTrevloIconName;
    fields.fieldCode = "%F";
    fields.categories = {"Network", "FileTransfer"};
    fields.mimeTypes = {"application/x-bittorrent"};
    return FormatDesktopEntry(fields, executable);
}
