// Feeds arbitrary bytes to every parse operation of the XML reply classes, and checks the one
// promise the loader's guard rests on: the nesting probe never counts fewer levels than the
// tree TinyXML builds from the same body.
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/ConfigurationXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

size_t TreeDepth(const TiXmlNode* top)
{
    size_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, size_t>> todo{{top, 0}};
    while (!todo.empty()) {
        auto [node, depth] = todo.back();
        todo.pop_back();
        if (node->ToElement())
            ++depth;
        if (depth > deepest)
            deepest = depth;
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
            todo.push_back({child, depth});
    }
    return deepest;
}

bool Terminated(const char16_t* field, size_t units)
{
    for (size_t i = 0; i < units; ++i)
        if (field[i] == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);

    CgiResultXml result;
    result.Parse(body.c_str());
    CgiResultXml docRoot;
    docRoot.ParseDocRoot(body.c_str());
    ConfigurationXml v2;
    v2.Parse(body.c_str());
    ConfigurationXml v1;
    v1.ParseV1(body.c_str());

    if (!Terminated(result.Errmsg, 256) || !Terminated(result.Version, 256) ||
        !Terminated(v2.Errmsg, 256) || !Terminated(v2.V2BT.Download_Folder, 256) ||
        !Terminated(v2.V2Http.Move_Completed_Task_Folder, 256))
        __builtin_trap();
    if (result.Result < -1 || result.Result > 1 || v2.Result < -1 || v2.Result > 1)
        __builtin_trap();

    // The probe against the parser itself, on bodies shallow enough to parse unguarded.
    constexpr size_t kLimit = 4 * VkXmlParserBase::kMaxNesting;
    const size_t probed = VkXmlParserBase::MeasureNesting(body.c_str(), kLimit);
    if (probed <= kLimit) {
        std::string padded(body.c_str());
        padded.append(8, '\0');
        TiXmlDocument doc;
        doc.SetTabSize(0);
        doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (TreeDepth(&doc) > probed)
            __builtin_trap();
    }
    return 0;
}
