#pragma once
// The protocol 3.0 endpoint of one NAS: it carries out the HTTP exchanges of the command objects,
// one plain request and reply, or one multipart upload of a local file, each over a transport of
// its own made for it (HTTPS when the NAS is secure). The NAS's address, the stop flag, the pin
// store, the live-transport registry and the log come from the owning NAS node through
// INasTransportOwner, so stopping the node ends the endpoint's exchanges too.
//
// Any thread may run exchanges at the same time; each has its own transport.
#include "TrevloServer/Protocol30/NodeBase.h"
#include "TrevloServer/Transport/HttpReplyRead.h"
#include "TrevloServer/Transport/NasTransportOwner.h"
#include "TrevloServer/Transport/ReplyBody.h"

#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class VkHttpTran;

class CFunctionNodeBase : public INodeBase {
public:
    // Budgets of one exchange (see VkHttpTran for what a budget counts).
    static constexpr int kConnectBudgetMs = 10000;
    static constexpr int kSendBudgetMs = 10000;
    static constexpr HttpReplyBudgets kReplyBudgets{30000, 30000, 60000};
    // The whole exchange, however its reply trickles in (see HttpRequestDeadlineMs). An exchange
    // past it fails and is logged.
    static constexpr int kRequestDeadlineMs =
        HttpRequestDeadlineMs(kConnectBudgetMs, kSendBudgetMs, kReplyBudgets);
    // Uploads take regular files of 1 byte to this size.
    static constexpr uint64_t kMaxUploadBytes = 64u << 20;
    static constexpr const char* kUploadBoundary = "--TREVLO--MULTI-PARTS-FORM-DATA-BOUNDARY---";

    // The owner must outlive the endpoint.
    explicit CFunctionNodeBase(INasTransportOwner& owner);
    ~CFunctionNodeBase() override;
    CFunctionNodeBase(const CFunctionNodeBase&) = delete;
    CFunctionNodeBase& operator=(const CFunctionNodeBase&) = delete;

    virtual int GetVersion() const = 0;
    virtual wxString GetVersionString() const = 0;

    // Sends one complete HTTP request and reads its reply. Node results: 9 with the reply body,
    // 7 no transport or a body above the limit, 0 socket not made, 2 connect failed (also a
    // changed HTTPS certificate), 1 send failed (also an empty request), 3 no status line, a
    // status other than 200 and 401, a reply that broke off or one not whole within
    // kRequestDeadlineMs, 5 status 401. A stop seen while the body arrives still gives 9, with the
    // body as far as it came. A reply above the limit or past the deadline is logged. The body
    // stays where it was read, in its pieces.
    virtual int SendRequest(std::string_view request, ReplyBody& body);
    // Uploads a local file as the multipart form field "F_NAME". requestLine is one request line
    // ending in CR LF (anything else gives 6). The file must be a regular file of 1 byte to
    // kMaxUploadBytes whose size does not change while it is read; otherwise 6, without
    // connecting. Its name on the wire is its base name without quotes, CR and LF. Node results:
    // 9, 7 (as SendRequest), 5 status 401, 6 any other failure.
    virtual int UploadFile(std::string_view requestLine, const wxString& filePath, ReplyBody& body);

    virtual bool ReadLoginReply(std::string_view body) = 0;
    virtual bool ReadShareList(std::string_view body) = 0;
    virtual bool ReadSchedule(std::string_view body) = 0;
    virtual bool CheckResult(BodyPieces body) = 0;

    // Where requests go, as the owner says at the moment of the call; the requests' "Host:"
    // header takes the same values.
    std::string GetHost() const { return m_owner.GetNasHost(); }
    uint16_t GetPort() const { return m_owner.GetNasPort(); }
    bool IsSecure() const { return m_owner.IsNasSecure(); }
    const std::atomic<bool>& GetStopFlag() const { return m_owner.GetStopFlag(); }
    // The node that owns the endpoint (its stop flag and log read the NAS's replies too).
    INasTransportOwner& Owner() const { return m_owner; }

    // Makes the transport of one exchange and registers it with the owner: 1, or 0 when
    // transport is already set.
    int AcquireTransport(VkHttpTran*& transport);
    // Unregisters, closes and deletes it and sets the pointer to null: 1, or 0 when it is null.
    int ReleaseTransport(VkHttpTran*& transport);

    // The largest reply body taken (kMaxNasReplyBytes unless a test lowers it).
    void SetMaxReplyBytes(size_t bytes) { m_maxReplyBytes = bytes; }

protected:
    INasTransportOwner& m_owner;

private:
    struct FailureResults;
    static const FailureResults kRequestResults;
    static const FailureResults kUploadResults;
    int Exchange(std::string_view request, ReplyBody& body, const FailureResults& results);

    std::atomic<size_t> m_maxReplyBytes{kMaxNasReplyBytes};
};

// The name an upload gives a file: the text behind the last "/" or "\" of the path, without
// double quotes, carriage returns and line feeds, in UTF-8.
std::string UploadFileName(const wxString& filePath);

// What reading an upload file found. Anything but Ok leaves the content empty.
enum class UploadFileStatus {
    Ok,
    OpenFailed,  // no path, a path that does not exist, or a file that cannot be opened
    SizeUnknown, // opened, but its size could not be read
    NotRegular,  // a folder, a device, a pipe...
    Empty,
    TooLarge,   // above the limit
    ReadFailed, // fewer bytes than its size, or a size that changed while it was read
};

// Reads a whole upload file: a regular file of 1 byte to maxBytes that does not change size
// while it is read.
UploadFileStatus ReadUploadFileStatus(const wxString& path, uint64_t maxBytes,
                                      std::string& content);
