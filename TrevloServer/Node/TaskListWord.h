#pragma once
// The word by which a client names the list or the kind of a task, read once from the client's
// text into a kind: the list status of generations 0.0 to 1.0 ("run", "pause", "finish"), the
// task type of 2.0 ("bt", "http_ftp") and of 3.0 ("HTTP"; any other word is a torrent task).
// The generations decide by the kind and send the word of this table, never the client's text,
// so a word outside the table cannot reach a query.
#include <wx/string.h>

#include <cstdint>

class TaskListWord {
public:
    enum class Kind : uint8_t { Other, Run, Pause, Finish, BT, HttpFtp, Http };

    // Not explicit: the word is read where the client's text enters the node.
    TaskListWord(const wxString& text) : m_kind(Parse(text)) {}
    TaskListWord(const char* text) : TaskListWord(wxString::FromUTF8(text)) {}

    Kind GetKind() const { return m_kind; }
    // A list status of generations 0.0 to 1.0.
    bool IsListStatus() const
    {
        return m_kind == Kind::Run || m_kind == Kind::Pause || m_kind == Kind::Finish;
    }
    // A task type of generation 2.0.
    bool IsV20Type() const { return m_kind == Kind::BT || m_kind == Kind::HttpFtp; }
    // Generation 3.0's type: an HTTP task for "HTTP", a torrent task for any other word.
    bool IsV30Http() const { return m_kind == Kind::Http; }
    const char* V30Type() const { return IsV30Http() ? "http" : "bt"; }
    // The word as the NAS takes it; null for a word outside the table.
    const char* Text() const
    {
        for (const Entry& e : kWords)
            if (e.kind == m_kind)
                return e.text;
        return nullptr;
    }

private:
    struct Entry {
        const char* text;
        Kind kind;
    };
    static constexpr Entry kWords[] = {{"run", Kind::Run},          {"pause", Kind::Pause},
                                       {"finish", Kind::Finish},    {"bt", Kind::BT},
                                       {"http_ftp", Kind::HttpFtp}, {"HTTP", Kind::Http}};

    static Kind Parse(const wxString& text)
    {
        for (const Entry& e : kWords)
            if (text == e.text)
                return e.kind;
        return Kind::Other;
    }

    Kind m_kind;
};
