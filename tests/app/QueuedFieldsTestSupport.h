#pragma once
// A queued request's fields by their place in the row's order, for tests that walk a whole
// record.
#include "Common/IpcRequest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace apptest {

// One letter per field, for looking at a record: t text, u integer, B block, A list of ids.
inline std::string ShapeOf(const IpcRequestParams& p)
{
    // In the order of the alternatives of IpcRequestParams::Value.
    static constexpr char kLetters[] = {'t', 'u', 'B', 'A'};
    std::string shape;
    for (const IpcRequestParams::Field& f : p.Fields())
        shape += kLetters[f.value.index()];
    return shape;
}

// The text at a place, empty when that field is not a text.
inline wxString TextAt(const IpcRequestParams& p, size_t index)
{
    const auto& fields = p.Fields();
    const wxString* text =
        index < fields.size() ? std::get_if<wxString>(&fields[index].value) : nullptr;
    return text ? *text : wxString();
}

// The integer at a place, 0 when that field is not an integer.
inline uint32_t UIntAt(const IpcRequestParams& p, size_t index)
{
    const auto& fields = p.Fields();
    const uint32_t* value =
        index < fields.size() ? std::get_if<uint32_t>(&fields[index].value) : nullptr;
    return value ? *value : 0;
}

// Every text and integer field in order, an integer in its decimal form.
inline std::vector<std::string> FieldTexts(const IpcRequestParams& p)
{
    std::vector<std::string> out;
    const std::string shape = ShapeOf(p);
    for (size_t i = 0; i < shape.size(); ++i)
        out.push_back(shape[i] == 't' ? TextAt(p, i).utf8_string() : std::to_string(UIntAt(p, i)));
    return out;
}

} // namespace apptest
