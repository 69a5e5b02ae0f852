#pragma once
// Reader of the task lists of NAS generations 0.0, 0.5 and 1.0. Those lists are not XML but
// text: one task per line, every value in double quotes, in a fixed order that depends on the
// list (running, paused, finished) and on the generation. The reader turns a reply into records
// of Common/TaskRecords.h, normalises the size, rate and amount texts and, for generations 0.0
// and 0.5 (which send no usable time left), works the time left of a running task out itself.
//
// The reply comes from the network: a line may be cut, a quote missing, a field longer than its
// record field, a number absurd. A line that does not carry every field of its list keeps its
// task with the fields it did carry, so that no task of the NAS's goes without a trace, and the
// reading goes on with the next line: every line keeps the position the NAS gives it (the task
// operations send the position back). Such lines are counted, and the first is named, for the
// log. Blank lines are no tasks and do not count. The last line is read even without a line
// feed.
#include "Common/NasGeneration.h"
#include "Common/TaskRecords.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DLListParser {
public:
    enum ListKind : int {
        LIST_RUN = 0,
        LIST_PAUSE = 1,
        LIST_FINISH = 2,
    };

    // What a line reader returns.
    enum LineResult : int {
        LINE_NO_ROOM = -1,  // the record array cannot take another record: stop reading
        LINE_MALFORMED = 0, // a quote was missing: the record, filled as far as the line went,
                            // was added
        LINE_OK = 1,        // every field was found and the record was added
    };

    // Field counts of the longest forms (generation 1.0).
    static constexpr int kRunFieldsMax = 10;
    static constexpr int kPauseFieldsMax = 8;
    static constexpr int kFinishFields = 7;

    // The record arrays grow this many pointers at a time.
    static constexpr size_t kGrowStep = 128;
    // A list never holds more records than this: a hostile reply of a million short lines would
    // otherwise take gigabytes. Far above what a NAS of these generations keeps. Lines past it
    // are only counted, so that the clients can say how many tasks the NAS holds.
    static constexpr size_t kDefaultRecordLimit = 32768;

    // The infinity sign a running task shows when its rate is zero.
    static constexpr char16_t kInfinity = u'\u221E';

    explicit DLListParser(const wxString& version = wxString());
    explicit DLListParser(NasGeneration generation) : m_generation(generation) {}
    DLListParser(const DLListParser&) = delete;
    DLListParser& operator=(const DLListParser&) = delete;

    // The protocol generation of the NAS ("0.0", "0.5", "1.0"), which selects the field sets.
    void SetVersion(const wxString& version) { m_generation = NasGeneration::FromText(version); }
    void SetRecordLimit(size_t limit) { m_recordLimit = limit; }
    // The task lines of the last Parse past the record limit.
    uint32_t GetPastLimit() const { return m_pastLimit; }
    // Whether the last Parse found lines and not one task among them: text that is no list of
    // the NAS's (every line cut or unquoted, a page of something else), not a list that is empty.
    bool ReadNoTask() const { return m_linesRead > 0 && m_tasksRead == 0; }
    // The lines of the last Parse that lacked fields, and the position of the first of them.
    uint32_t GetMalformedLines() const { return m_linesRead - m_tasksRead; }
    uint32_t GetFirstMalformed() const { return m_firstMalformed; }

    // A reply body (UTF-8) as the text Parse reads: UTF-16, ending at the first zero byte.
    // Invalid UTF-8 becomes U+FFFD.
    static std::u16string TextFromBody(const std::string& body);

    // Reads every task line of text into the array of the kind (records are appended to what the
    // array holds). 1; 0 only for an unknown kind.
    int Parse(std::u16string_view text, int kind);

    // Number of fields a run or pause line carries in this generation (0 for an unknown one).
    int RunFieldCount() const;
    int PauseFieldCount() const;

    // One line (without its line feed) at its position in the list. Run and pause lines read
    // fieldCount fields (clamped to the longest form).
    int ParseRunLine(std::u16string_view line, uint32_t position, int fieldCount);
    int ParsePauseLine(std::u16string_view line, uint32_t position, int fieldCount);
    int ParseFinishLine(std::u16string_view line, uint32_t position);

    // Replaces the time left of a running task by the one its size, progress and rate give:
    // size (in the size's unit, which is taken to be MB) x 1024 / rate (KB/s) x (100 - progress)
    // / 100 seconds as " h:mm:ss", or the infinity sign when the rate is zero or the result does
    // not fit the field.
    static void ComputeTimeLeft(tagTaskInfo_Run& record);

    // The text rules, as they apply to one field; each result is cut to a field by the caller.
    static std::u16string SizeRule(std::u16string_view text);
    static std::u16string RateRule(std::u16string_view text);
    static std::u16string TotalRule(std::u16string_view text);
    // The leading decimal number of a text (blanks, sign, digits, fraction; no exponent),
    // independent of the process locale; 0 when the text does not begin with one.
    static double LeadingDecimal(std::u16string_view text);

    int GetRunCount() const { return static_cast<int>(m_run.size()); }
    int GetPauseCount() const { return static_cast<int>(m_pause.size()); }
    int GetFinishCount() const { return static_cast<int>(m_finish.size()); }
    // Null for an index outside the array.
    const tagTaskInfo_Run* GetRun(int index) const { return At(m_run, index); }
    const tagTaskInfo_Pause* GetPause(int index) const { return At(m_pause, index); }
    const tagTaskInfo_Finish* GetFinish(int index) const { return At(m_finish, index); }
    // Records of the kind (0 for an unknown kind).
    int GetCount(int kind) const;

private:
    template <class T> static const T* At(const std::vector<std::unique_ptr<T>>& list, int index)
    {
        return index >= 0 && static_cast<size_t>(index) < list.size()
                   ? list[static_cast<size_t>(index)].get()
                   : nullptr;
    }
    // A fresh zero-filled record when the array may take one more; null when it may not.
    template <class T> std::unique_ptr<T> NewRecord(std::vector<std::unique_ptr<T>>& list);
    template <class T>
    static bool Append(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> record);

    std::vector<std::unique_ptr<tagTaskInfo_Run>> m_run;
    std::vector<std::unique_ptr<tagTaskInfo_Pause>> m_pause;
    std::vector<std::unique_ptr<tagTaskInfo_Finish>> m_finish;
    NasGeneration m_generation;
    size_t m_recordLimit = kDefaultRecordLimit;
    uint32_t m_pastLimit = 0;
    uint32_t m_linesRead = 0;
    uint32_t m_tasksRead = 0;
    uint32_t m_firstMalformed = 0;
};
