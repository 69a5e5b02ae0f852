#pragma once
// jsoncpp, the reader the 3.0 replies were once parsed with, as the reference the streaming
// reader is held to in the tests and the fuzz target: a body up to its first zero byte, as deep
// as the streaming reader takes.
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <json/reader.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace trevlo::test {

inline bool ParseByJsoncpp(std::string_view body, Json::Value& document)
{
    body = body.substr(0, body.find('\0'));
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = json30::kStackLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(body.data(), body.data() + body.size(), &document, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace trevlo::test
