#pragma once
// The modal dialogs that run, each in a loop nested in the one before it, and the ends asked for
// them. A toolkit leaves nested loops from the inside out only: ending an outer dialog while an
// inner one runs spends the request on the inner loop, and the outer one then runs on, hidden,
// with nothing left to end it (every dialog after it stays held back and the program cannot
// close). So an end asked for a dialog that is not the innermost one is kept, and carried out
// once every dialog above it has returned. It stays while modal dialogs and message boxes run
// over one another (a command's wait no longer does: it shows without a loop of its own).
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

template <class Dialog> class TModalNesting {
public:
    // What becomes of an end asked for a dialog.
    enum class EndAsked {
        Now,     // the innermost running one: end it at once
        Kept,    // dialogs run above it: ended when they have returned
        NotHere, // not run through here: the caller ends it as it can
    };
    struct Due {
        Dialog* pDialog;
        int nCode;
    };

    // `dialog` starts its loop, innermost; `end` is how it is ended from outside as cancelled
    // (empty: ended as any other end).
    void Enter(Dialog* dialog, std::function<void()> end = {})
    {
        m_Running.push_back({dialog, std::move(end), std::nullopt});
    }

    // `dialog`'s loop has returned. The dialog innermost now, when an end was kept for it: the
    // caller ends it at once.
    std::optional<Due> Leave(Dialog* dialog)
    {
        m_Running.erase(
            std::remove_if(m_Running.begin(), m_Running.end(),
                           [dialog](const Loop& loop) { return loop.pDialog == dialog; }),
            m_Running.end());
        if (m_Running.empty() || !m_Running.back().keptEnd)
            return std::nullopt;
        Loop& innermost = m_Running.back();
        const Due due{innermost.pDialog, *innermost.keptEnd};
        // Asked once: a loop that outlives its end (the toolkit refused it) is not ended again.
        innermost.keptEnd.reset();
        innermost.bEnded = true;
        return due;
    }

    // An end with `code` asked for `dialog`. The first end asked for a dialog is the one it ends
    // with.
    EndAsked AskEnd(Dialog* dialog, int code)
    {
        auto it = std::find_if(m_Running.begin(), m_Running.end(),
                               [dialog](const Loop& loop) { return loop.pDialog == dialog; });
        if (it == m_Running.end())
            return EndAsked::NotHere;
        if (it->bEnded || it->keptEnd)
            return EndAsked::Kept;
        if (std::next(it) == m_Running.end()) {
            it->bEnded = true;
            return EndAsked::Now;
        }
        it->keptEnd = code;
        return EndAsked::Kept;
    }

    bool Empty() const { return m_Running.empty(); }
    Dialog* Innermost() const { return m_Running.empty() ? nullptr : m_Running.back().pDialog; }
    // How the innermost one is ended from outside; empty when by an ordinary end.
    std::function<void()> InnermostEnd() const
    {
        return m_Running.empty() ? nullptr : m_Running.back().end;
    }

private:
    struct Loop {
        Dialog* pDialog;
        std::function<void()> end;
        std::optional<int> keptEnd;
        bool bEnded = false;
    };
    std::vector<Loop> m_Running;
};
