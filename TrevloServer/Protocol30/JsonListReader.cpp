/*
 * Turns the stream's Value and End events into record changes. Value follows the path one level at
 * a time through m_open, notes the list member, and passes elements to Element and their members
 * to m_fields. End stores an object element, trims the records when the list closes, and empties
 * them when the root ends without a list.
 */
#include "TrevloServer/Protocol30/JsonListReader.h"

#include <exception>

namespace json30 {

ListReader::ListReader(std::initializer_list<std::string_view> path,
                       std::initializer_list<std::string_view> fields, size_t cap,
                       const std::atomic<bool>& stopFlag)
    : m_path(path), m_fields(fields), m_cap(cap), m_stop(stopFlag)
{
}

bool ListReader::Value(int depth, std::string_view key, const Scalar& value)
{
    // The path's length is the list's depth: with path {"data","tasks"} the list comes at depth 2,
    // its elements at 3 and their members at 4.
    const int listDepth = static_cast<int>(m_path.size());
    try {
        if (depth == 0) {
            m_object = value.kind == Scalar::Kind::Object;
            m_shape = true;
            m_seen = m_inList = m_inElement = false;
            m_sent = 0;
            m_open = 0;
        } else if (depth <= listDepth) {
            if (depth == listDepth)
                m_inList = false;
            // Only the member named by the path's next step, inside the path object already
            // entered, moves the reading on.
            if (m_open != depth - 1 || key != m_path[static_cast<size_t>(depth - 1)])
                return true;
            if (depth < listDepth) {
                // A path step that is not an object leaves m_open where it was, so the list counts
                // as missing.
                if (value.kind == Scalar::Kind::Object)
                    m_open = depth;
                return true;
            }
            m_seen = true;
            m_sent = 0;
            m_shape = value.kind == Scalar::Kind::Array || value.kind == Scalar::Kind::Null;
            m_inList = value.kind == Scalar::Kind::Array;
            if (value.kind == Scalar::Kind::Null)
                return Resize(0);
        } else if (depth == listDepth + 1 && m_inList) {
            return Element(value);
        } else if (depth == listDepth + 2 && m_inElement) {
            m_fields.Take(key, value);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ListReader::Element(const Scalar& value)
{
    m_inElement = false;
    const size_t index = m_sent++;
    if (index >= m_cap)
        return true;
    // Records grow one per element; records left from an earlier reply are overwritten, and the
    // list's end trims any left over.
    if (static_cast<int>(index) >= Records() && !Resize(static_cast<int>(index) + 1))
        return false;
    if (m_stop.load(std::memory_order_relaxed))
        return true;
    m_fields.Clear();
    if (value.kind == Scalar::Kind::Object)
        m_inElement = true;
    else
        Store(static_cast<int>(index), value, m_fields);
    return true;
}

bool ListReader::End(int depth)
{
    const int listDepth = static_cast<int>(m_path.size());
    try {
        // m_sent was already advanced for this element, so Count() - 1 is its index: the third
        // element has m_sent 3 and is stored at 2.
        if (depth == listDepth + 1 && m_inElement) {
            m_inElement = false;
            Scalar object;
            object.kind = Scalar::Kind::Object;
            Store(Count() - 1, object, m_fields);
        } else if (depth == listDepth && m_inList) {
            m_inList = false;
            // 10 records and a list of 4 elements end as 4 records.
            return Resize(Count());
        } else if (depth > 0 && depth == m_open) {
            m_open = depth - 1;
        } else if (depth == 0 && m_object && !m_seen) {
            return Resize(0);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace json30
