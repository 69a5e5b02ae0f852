/*
 * Finds the folder by scanning line by line; each Parse first clears the previous result, so a
 * failing call leaves Found() false and Folder() empty.
 */
#include "TrevloServer/Xml/HttpSaveFolderReply.h"

#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <string>

int HttpSaveFolderReply::Parse(std::string_view body)
{
    static constexpr std::string_view kOpen = "<Name>";
    static constexpr std::string_view kClose = "</Name>";
    m_found = false;
    m_folder.clear();
    size_t start = 0;
    while (start < body.size()) {
        const size_t end = body.find('\n', start);
        const size_t length = (end == std::string_view::npos ? body.size() : end) - start;
        // An overlong line fails the whole parse, even if a later line would name the folder.
        if (length > kMaxLineBytes)
            return -1;
        const std::string_view line = body.substr(start, length);
        const size_t open = line.find(kOpen);
        if (open != std::string_view::npos) {
            const size_t textStart = open + kOpen.size();
            // A line with "<Name>" but no closing tag after it is passed over, and only the first
            // "<Name>" of each line is tried.
            const size_t close = line.find(kClose, textStart);
            if (close != std::string_view::npos) {
                m_found = true;
                m_folder = VkXmlParserBase::Utf8Text(
                    std::string(line.substr(textStart, close - textStart)).c_str());
                return 1;
            }
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return -1;
}
