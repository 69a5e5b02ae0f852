/*
 * Turns a download-list reply from a NAS into task records. Parse splits the text into lines,
 * skips blank ones and hands each line to the row parser for the list kind. That parser reads a
 * fixed count of quoted fields into a new record and appends it to the kind's vector; for the
 * running and paused lists, the count comes from the generation fixed at construction. Records
 * stop at m_recordLimit, and lines past it are only counted. Sizes, rates and totals pass through
 * text rules, and running tasks of V00 and V05 get a time left computed from size, progress and
 * rate.
 */
#include "TrevloServer/Node/DLListParser.h"

#include "TrevloServer/Transport/UrlCodec.h"
#include "platform/Utf16.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <locale.h>
#include <new>

namespace {

// One C locale is made on first use and kept, so number parsing never depends on the user's
// locale.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Lines of only spaces, tabs or carriage returns carry no task and take no position. This includes
// empty lines and the CR left by a CRLF ending.
bool IsLineBlank(std::u16string_view line)
{
    for (char16_t c : line)
        if (c != u' ' && c != u'\t' && c != u'\r')
            return false;
    return true;
}

// The next quoted field from pos on: the text between the next quote and the quote after it.
// There is no escape for a quote inside a field. False when either quote is missing.
bool NextField(std::u16string_view line, size_t& pos, std::u16string_view& field)
{
    const size_t open = line.find(u'"', pos);
    if (open == std::u16string_view::npos)
        return false;
    const size_t close = line.find(u'"', open + 1);
    if (close == std::u16string_view::npos)
        return false;
    field = line.substr(open + 1, close - open - 1);
    pos = close + 1;
    return true;
}

// Copies a text into a record field, cut on a character boundary. Only the part that can reach
// the field is converted, so a field of a megabyte costs no more than one of a line.
template <size_t N> void Store(char16_t (&dest)[N], std::u16string_view text)
{
    // One unit more than fits, so a pair that straddles the cut is seen whole and dropped whole.
    const std::u16string_view head = text.substr(0, N);
    trevlo::CopyToUtf16Field(dest, N, trevlo::FromUtf16(head.data(), head.size()));
}

bool Contains(std::u16string_view text, std::u16string_view part)
{
    return text.find(part) != std::u16string_view::npos;
}

// Widens each byte to one UTF-16 unit. It is used only on text the parser itself formatted, which
// is ASCII.
std::u16string Ascii(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

// Reads `count` quoted fields, handing each to take(index, text). False when a quote is missing.
template <class Take> bool ReadFields(std::u16string_view line, int count, Take&& take)
{
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        std::u16string_view field;
        if (!NextField(line, pos, field))
            return false;
        take(i, field);
    }
    return true;
}

// Keeps a field count within the cases the record layout has. For example, an unknown generation's
// 0 stays 0, so no fields are read.
int ClampCount(int count, int most) { return count < 0 ? 0 : (count > most ? most : count); }

} // namespace

DLListParser::DLListParser(const wxString& version) : m_generation(NasGeneration::FromText(version))
{
}

// Decodes the body as UTF-8 up to its first NUL byte. The length is capped below INT_MAX because
// the decoder takes an int, and the extra unit leaves room for a terminator. The string is then
// shortened to the decoded text's field length.
std::u16string DLListParser::TextFromBody(const std::string& body)
{
    size_t length = body.find('\0');
    if (length == std::string::npos)
        length = body.size();
    if (length > static_cast<size_t>(INT_MAX) - 1)
        length = static_cast<size_t>(INT_MAX) - 1;
    // UTF-8 never takes fewer bytes than UTF-16 takes units for the same text, and each invalid
    // byte becomes one replacement unit, so the body's length in units is room enough.
    std::u16string text(length + 1, u'\0');
    Utf8ToCStringN(body.c_str(), static_cast<int>(length), text.data(), text.size());
    text.resize(trevlo::Utf16FieldLength(text.data(), text.size()));
    return text;
}

// Fields per running-task line: 8, 9 or 10 by generation. Any other generation gets 0, whose lines
// parse as OK records holding only their position.
int DLListParser::RunFieldCount() const
{
    switch (m_generation.Value()) {
    case NasGeneration::V00: return 8;
    case NasGeneration::V05: return 9;
    case NasGeneration::V10: return 10;
    default: return 0;
    }
}

// Fields per paused-task line: 7 up to V05 and 8 for V10, which adds the DHT field at index 7. Any
// other generation gets 0.
int DLListParser::PauseFieldCount() const
{
    switch (m_generation.Value()) {
    case NasGeneration::V00:
    case NasGeneration::V05: return 7;
    case NasGeneration::V10: return 8;
    default: return 0;
    }
}

int DLListParser::GetCount(int kind) const
{
    switch (kind) {
    case LIST_RUN: return GetRunCount();
    case LIST_PAUSE: return GetPauseCount();
    case LIST_FINISH: return GetFinishCount();
    default: return 0;
    }
}

// Returns 1 for any known kind and 0 otherwise; what happened is left in the counters.
int DLListParser::Parse(std::u16string_view text, int kind)
{
    if (kind != LIST_RUN && kind != LIST_PAUSE && kind != LIST_FINISH)
        return 0;
    const NasGeneration::Kind generation = m_generation.Value();
    const bool computeTimeLeft =
        kind == LIST_RUN && (generation == NasGeneration::V00 || generation == NasGeneration::V05);
    const int runFields = RunFieldCount();
    const int pauseFields = PauseFieldCount();

    size_t pos = 0;
    // Advances for every non-blank line handled, malformed or not, and becomes each record's nId,
    // so ids follow the NAS's line order.
    uint32_t position = 0;
    // The counters describe this call only; records already in the lists are not cleared here.
    m_pastLimit = 0;
    m_linesRead = 0;
    m_tasksRead = 0;
    m_firstMalformed = 0;
    while (pos < text.size()) {
        const size_t lf = text.find(u'\n', pos);
        const size_t end = lf == std::u16string_view::npos ? text.size() : lf;
        const std::u16string_view line = text.substr(pos, end - pos);
        pos = lf == std::u16string_view::npos ? text.size() : lf + 1;
        if (IsLineBlank(line))
            continue;
        // Once the list holds m_recordLimit records, further non-blank lines are only counted,
        // saturating at UINT32_MAX, so the caller can tell how many were dropped.
        if (static_cast<size_t>(GetCount(kind)) >= m_recordLimit) {
            if (m_pastLimit < UINT32_MAX)
                ++m_pastLimit;
            continue;
        }

        int result = LINE_MALFORMED;
        if (kind == LIST_RUN)
            result = ParseRunLine(line, position, runFields);
        else if (kind == LIST_PAUSE)
            result = ParsePauseLine(line, position, pauseFields);
        else
            result = ParseFinishLine(line, position);
        // No room means a record could not be created or appended, and the rest of the text is
        // abandoned without being counted.
        if (result == LINE_NO_ROOM)
            break;
        // LINE_OK from the run parser means its record was just appended, so back() is that
        // record. The computed time replaces whatever field 7 held.
        if (result == LINE_OK && computeTimeLeft)
            ComputeTimeLeft(*m_run.back());
        // Only the first non-OK line is recorded: linesRead equals tasksRead only while every
        // earlier line was OK.
        if (result != LINE_OK && m_linesRead == m_tasksRead)
            m_firstMalformed = position;
        ++m_linesRead;
        // A malformed line's partly filled record stays in the list but is not counted as a task
        // read.
        m_tasksRead += result == LINE_OK;
        ++position;
    }
    return 1;
}

template <class T> std::unique_ptr<T> DLListParser::NewRecord(std::vector<std::unique_ptr<T>>& list)
{
    // Returns null when the list is full or when nothrow allocation fails; callers report both as
    // LINE_NO_ROOM.
    if (list.size() >= m_recordLimit)
        return nullptr;
    return std::unique_ptr<T>(new (std::nothrow) T());
}

template <class T>
bool DLListParser::Append(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> record)
{
    // Grows capacity kGrowStep records at a time, and turns a failed growth into false instead of
    // letting an exception leave the parser. The record is then destroyed with the parameter.
    try {
        if (list.size() == list.capacity())
            list.reserve(list.capacity() + kGrowStep);
        list.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

int DLListParser::ParseRunLine(std::u16string_view line, uint32_t position, int fieldCount)
{
    std::unique_ptr<tagTaskInfo_Run> record = NewRecord(m_run);
    if (!record)
        return LINE_NO_ROOM;
    // nId is set before any field is read, so even a malformed line's record carries its position.
    record->nId = position;
    tagTaskInfo_Run& r = *record;
    auto take = [&r](int index, std::u16string_view text) {
        switch (index) {
        case 0: Store(r.szName, text); break;
        case 1: Store(r.szStatus, text); break;
        case 2: Store(r.szSize, SizeRule(text)); break;
        case 3: Store(r.szProgress, text); break;
        case 4: Store(r.szDownloadRate, RateRule(text)); break;
        case 5: Store(r.szUploadRate, RateRule(text)); break;
        case 6: Store(r.szSeedPeer, text); break;
        case 7: Store(r.szTimeLeft, text); break;
        case 8: Store(r.szShareRate, text); break;
        case 9: Store(r.szDht, text); break;
        default: break;
        }
    };
    // Fields read before a missing quote are kept. The line is reported malformed, but its record
    // is still appended.
    const bool whole = ReadFields(line, ClampCount(fieldCount, kRunFieldsMax), take);
    if (!Append(m_run, std::move(record)))
        return LINE_NO_ROOM;
    return whole ? LINE_OK : LINE_MALFORMED;
}

int DLListParser::ParsePauseLine(std::u16string_view line, uint32_t position, int fieldCount)
{
    std::unique_ptr<tagTaskInfo_Pause> record = NewRecord(m_pause);
    if (!record)
        return LINE_NO_ROOM;
    record->nId = position;
    tagTaskInfo_Pause& r = *record;
    auto take = [&r](int index, std::u16string_view text) {
        switch (index) {
        case 0: Store(r.szName, text); break;
        case 1: Store(r.szSize, SizeRule(text)); break;
        case 2: Store(r.szProgress, text); break;
        case 3: Store(r.szDownloadTotal, TotalRule(text)); break;
        case 4: Store(r.szUploadTotal, TotalRule(text)); break;
        case 5: Store(r.szShareTime, text); break;
        case 6: Store(r.szStartTime, text); break;
        case 7: Store(r.szDht, text); break;
        default: break;
        }
    };
    const bool whole = ReadFields(line, ClampCount(fieldCount, kPauseFieldsMax), take);
    if (!Append(m_pause, std::move(record)))
        return LINE_NO_ROOM;
    return whole ? LINE_OK : LINE_MALFORMED;
}

int DLListParser::ParseFinishLine(std::u16string_view line, uint32_t position)
{
    std::unique_ptr<tagTaskInfo_Finish> record = NewRecord(m_finish);
    if (!record)
        return LINE_NO_ROOM;
    record->nId = position;
    tagTaskInfo_Finish& r = *record;
    auto take = [&r](int index, std::u16string_view text) {
        switch (index) {
        case 0: Store(r.szName, text); break;
        case 1: Store(r.szSize, SizeRule(text)); break;
        case 2: Store(r.szFinishTime, text); break;
        case 3: Store(r.szDownloadTotal, TotalRule(text)); break;
        case 4: Store(r.szUploadTotal, TotalRule(text)); break;
        case 5: Store(r.szShareTime, text); break;
        case 6: Store(r.szStartTime, text); break;
        default: break;
        }
    };
    // The finished list has the same field count for every generation.
    const bool whole = ReadFields(line, kFinishFields, take);
    if (!Append(m_finish, std::move(record)))
        return LINE_NO_ROOM;
    return whole ? LINE_OK : LINE_MALFORMED;
}

// ---------------------------------------------------------------------------------------------
// Text rules

double DLListParser::LeadingDecimal(std::u16string_view text)
{
    // Reads an optional sign, digits and an optional fraction after leading blanks, and ignores
    // the rest. For example, " 12.5 MB" gives 12.5, "1e3" gives 1, ".5" gives 0.5, and "-" or
    // "abc" give 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    std::string number;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number.push_back(static_cast<char>(text[i++]));
    size_t digits = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        number.push_back(static_cast<char>(text[i++]));
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        number.push_back('.');
        ++i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            number.push_back(static_cast<char>(text[i++]));
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    // Only a plain decimal number reaches the converter: no hexadecimal, "inf" or "nan", and a
    // comma is never a decimal point whatever the locale says.
    const double value = strtod_l(number.c_str(), nullptr, CLocale());
    // A digit string too long for a double converts to infinity; the clamp keeps later arithmetic
    // and formatting finite.
    if (value > DBL_MAX)
        return DBL_MAX;
    if (value < -DBL_MAX)
        return -DBL_MAX;
    return value;
}

// Any "---" marks an unknown size. Text with no blank is kept as it is, up to 256 units. Otherwise
// the number before the first blank is rewritten with two decimals and the rest is kept, so "700
// MB" becomes "700.00 MB".
std::u16string DLListParser::SizeRule(std::u16string_view text)
{
    if (Contains(text, u"---"))
        return u"--- MB";
    const size_t blank = text.find(u' ');
    if (blank == std::u16string_view::npos)
        return std::u16string(text.substr(0, 256));
    // Holds DBL_MAX in fixed notation (309 integer digits) with sign, point, two decimals and
    // terminator. The clamp in LeadingDecimal keeps every value within that.
    char number[400];
    const auto done =
        std::to_chars(number, number + sizeof(number) - 1, LeadingDecimal(text.substr(0, blank)),
                      std::chars_format::fixed, 2);
    *done.ptr = '\0';
    std::u16string out = Ascii(number);
    out.push_back(u' ');
    // Nothing past a record field's width is ever kept.
    out.append(text.substr(blank + 1, 256));
    return out;
}

// Rate text is kept as sent apart from the "---" placeholder. The download rate's leading number
// later becomes the divisor in ComputeTimeLeft.
std::u16string DLListParser::RateRule(std::u16string_view text)
{
    if (Contains(text, u"---"))
        return u"--- KB/s";
    return std::u16string(text.substr(0, 256));
}

std::u16string DLListParser::TotalRule(std::u16string_view text)
{
    // Totals use the same "--- MB" placeholder as sizes but keep their number as sent.
    if (Contains(text, u"---"))
        return u"--- MB";
    return std::u16string(text.substr(0, 256));
}

// Computes seconds left as size × 1024 / rate × the remaining percentage, reading size in
// megabytes and rate in kilobytes per second as the placeholders name them. For example, size 100,
// progress 50 and rate 512 give 100 seconds, stored as " 0:01:40".
void DLListParser::ComputeTimeLeft(tagTaskInfo_Run& record)
{
    auto fieldText = [](const char16_t* field, size_t units) {
        return std::u16string_view(field, trevlo::Utf16FieldLength(field, units));
    };
    const double size = LeadingDecimal(fieldText(record.szSize, std::size(record.szSize)));
    const double progress =
        LeadingDecimal(fieldText(record.szProgress, std::size(record.szProgress)));
    const double rate =
        LeadingDecimal(fieldText(record.szDownloadRate, std::size(record.szDownloadRate)));

    const std::u16string infinity(1, kInfinity);
    // A zero or negative rate predicts no end, so the time left is shown as kInfinity.
    if (!(rate > 0.0)) {
        Store(record.szTimeLeft, infinity);
        return;
    }
    double seconds = size * 1024.0 / rate * (100.0 - progress) / 100.0;
    // NaN arises when an infinite quotient meets a zero remaining percentage, that is, progress
    // exactly 100.
    if (std::isnan(seconds)) {
        Store(record.szTimeLeft, infinity);
        return;
    }
    // More done than there was to do: nothing is left.
    if (seconds < 0.0)
        seconds = 0.0;
    // Anything near this bound would not fit the field anyway.
    if (seconds >= 1e15) {
        Store(record.szTimeLeft, infinity);
        return;
    }
    // seconds is below 1e15 here, so the conversion fits a long long; the fraction of a second is
    // dropped.
    const long long total = static_cast<long long>(seconds);
    char text[64];
    // Hours are not wrapped into days, so a long wait gives many hour digits. %2lld pads a
    // one-digit hour with a space.
    const int n = std::snprintf(text, sizeof(text), "%2lld:%02lld:%02lld", total / 3600,
                                (total / 60) % 60, total % 60);
    // A time that does not fit the field would be shown cut, which reads as a wrong time.
    if (n < 0 || static_cast<size_t>(n) >= std::size(record.szTimeLeft)) {
        Store(record.szTimeLeft, infinity);
        return;
    }
    Store(record.szTimeLeft, Ascii(text));
}
