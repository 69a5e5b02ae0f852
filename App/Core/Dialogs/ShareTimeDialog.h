#pragma once
// The logic of the task-property dialogs of protocol 0.0 ("Set Share Time") and 1.0 ("BT
// Download Property"): reading a task's share time (and DHT use) from the NAS when they open and
// writing them back on OK, through the requests of the command that opened them. Each read and
// each write is one command, started with what follows its end; what it did not carry out it
// has told, and the dialog keeps what the user typed for OK again.
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>

class CServer;
class IShareTimeRequests;
struct ShareTimeRequest;
struct WaitOwner;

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

    // The dialog whose wait the requests run under (null: the frame's).
    void SetRequester(WaitOwner* requester) { m_pRequester = requester; }

    // What the controls show after the read. A value that could not be read shows nothing of
    // its own (an empty share time, a cleared DHT box) and is not written back unless the user
    // enters one.
    struct Shown {
        wxString shareTime;
        bool dht = false;
        bool shareRead = false;
        bool dhtRead = false;
    };
    using ShownDone = std::function<void(const Shown&)>;
    // Starts the read; `done` gets what to show once it has ended.
    void Read(ShownDone done);

    // OK: writes the share time (and the DHT use) as the user left them, to the task the dialog
    // was opened on, found again by its identity. `shareTyped` and `dhtClicked` say whether the
    // user changed them. Failed when the NAS refused a write; Kept when a write was not answered
    // (the connection went, the user stopped its wait, the NAS had gone): the command's end told
    // the user what became of each, once, and the dialog stays with what was typed; OK again
    // writes only what never went. A task gone meanwhile gets nothing written
    // (FindTask told the user so).
    enum class WriteEnd : uint8_t { Written, Failed, Kept };
    using WriteDone = std::function<void(WriteEnd)>;
    void Write(const wxString& shareTime, bool shareTyped, bool dht, bool dhtClicked,
               WriteDone done);

private:
    ShareTimeRequest RequestFor(int get) const;
    // The NAS's record now (null when it has gone).
    CServer* Server() const;

    bool m_bWithDht;
    wxString m_strHost;
    int m_nPort;
    int m_nCategory;
    int m_nTaskId;
    IShareTimeRequests* m_pRequests;
    FindServer m_Find;
    FindTask m_FindTask;
    WaitOwner* m_pRequester = nullptr;
    Shown m_Shown;
    // What a write that was not carried out whole did carry out, or may have: OK again leaves
    // it be while the user leaves it as it was.
    std::optional<wxString> m_WrittenShare;
    std::optional<bool> m_WrittenDht;
};
