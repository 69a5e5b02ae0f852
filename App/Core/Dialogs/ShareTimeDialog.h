#pragma once
// The logic of the task-property dialogs of protocol 0.0 ("Set Share Time") and 1.0 ("BT
// Download Property"): reading a task's share time (and DHT use) from the NAS when they open and
// writing them back on OK, through the requests of the command that opened them.
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>

class CServer;
class IShareTimeRequests;
struct ShareTimeRequest;

class CShareTimeDialogCore {
public:
    // The requests (none: nothing is read or written), and the NAS's record looked up by
    // its address each time it is needed (null when it has gone).
    using FindServer = std::function<CServer*(const wxString& host, int port)>;
    // The task's number in the NAS's list as it is now; none when it has gone (and the user was
    // told). Empty: the number it opened with.
    using FindTask = std::function<std::optional<int>()>;

    CShareTimeDialogCore(bool withDht, const wxString& host, int port, int category, int taskId,
                         IShareTimeRequests* requests, FindServer find, FindTask findTask = {});

    // What the controls show after the read. A value that could not be read shows nothing of
    // its own (an empty share time, a cleared DHT box) and is not written back unless the user
    // enters one.
    struct Shown {
        wxString shareTime;
        bool dht = false;
        bool shareRead = false;
        bool dhtRead = false;
    };
    Shown Read();

    // OK: writes the share time (and the DHT use) as the user left them, to the task the dialog
    // was opened on, found again by its identity. `shareTyped` and `dhtClicked` say whether the
    // user changed them. Failed when the NAS refused a write; Kept when the connection (or the
    // user's Stop) left a write unanswered: the user was told, nothing after it went, and the
    // dialog stays with what was typed. A task gone meanwhile gets nothing written (FindTask
    // told the user so).
    enum class WriteEnd : uint8_t { Written, Failed, Kept };
    WriteEnd Write(const wxString& shareTime, bool shareTyped, bool dht, bool dhtClicked);

private:
    ShareTimeRequest RequestFor(int get) const;

    bool m_bWithDht;
    wxString m_strHost;
    int m_nPort;
    int m_nCategory;
    int m_nTaskId;
    IShareTimeRequests* m_pRequests;
    FindServer m_Find;
    FindTask m_FindTask;
    Shown m_Shown;
};
