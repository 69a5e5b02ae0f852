/*
 * Carries out one HTTP exchange with the NAS per call. Exchange acquires a fresh transport, then
 * creates, connects and sends within their budgets, and reads the status line and then the body
 * under the reply limit. A scope guard releases the transport on every return. SendRequest uses
 * the plain result table. UploadFile first checks the request line and reads the whole local file
 * through ReadUploadFileStatus, then wraps it in a multipart body and uses the upload table.
 */
#include "TrevloServer/Protocol30/FunctionNodeBase.h"

#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Transport/ReplyLimits.h"
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Transport/VkHttpTran.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

// What each failing step of an exchange gives; the steps not listed give the same result for
// every kind of exchange (no transport 7, status 401 gives 5, a body above the limit 7).
struct CFunctionNodeBase::FailureResults {
    int create;
    int connect;
    int send;
    int noStatus;
    int otherStatus;
    int brokenReply;
};

// A plain request tells create, connect and send apart; the last three steps share the HTTP-failed
// result.
const CFunctionNodeBase::FailureResults CFunctionNodeBase::kRequestResults{
    NODE_RESULT_CREATE_FAILED, NODE_RESULT_CONNECT_FAILED, NODE_RESULT_SEND_FAILED,
    NODE_RESULT_HTTP_FAILED,   NODE_RESULT_HTTP_FAILED,    NODE_RESULT_HTTP_FAILED};
// An upload maps every one of these steps to request failed, so its caller sees only 9, 7, 5 or 6.
const CFunctionNodeBase::FailureResults CFunctionNodeBase::kUploadResults{
    NODE_RESULT_REQUEST_FAILED, NODE_RESULT_REQUEST_FAILED, NODE_RESULT_REQUEST_FAILED,
    NODE_RESULT_REQUEST_FAILED, NODE_RESULT_REQUEST_FAILED, NODE_RESULT_REQUEST_FAILED};

namespace {

// Reads a whole upload file: a regular file of 1 byte to maxBytes that does not change size
// while it is read.
bool ReadUploadFile(const wxString& path, uint64_t maxBytes, std::string& content)
{
    return ReadUploadFileStatus(path, maxBytes, content) == UploadFileStatus::Ok;
}

// A request line ends in CR LF and holds no other control character.
bool IsOneRequestLine(std::string_view line)
{
    // At least one character must come before the final CR LF, so "\r\n" alone is refused.
    if (line.size() < 3 || line.substr(line.size() - 2) != "\r\n")
        return false;
    // Every byte but the final two is checked, so a CR or LF inside the line, which would end it
    // early, is refused, as are tab and DEL.
    for (size_t i = 0; i + 2 < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

UploadFileStatus ReadUploadFileStatus(const wxString& path, uint64_t maxBytes, std::string& content)
{
    // Cleared first so that every early return leaves the content empty.
    content.clear();
    const wxCharBuffer name = path.fn_str();
    if (!name.data() || name.length() == 0)
        return UploadFileStatus::OpenFailed;
    // Non-blocking so that opening a FIFO cannot hang; it is refused below as not regular.
    const int fd = ::open(name.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return UploadFileStatus::OpenFailed;
    struct stat st {};
    // ReadFailed stands unless the read below proves that the whole file came.
    UploadFileStatus status = UploadFileStatus::ReadFailed;
    if (::fstat(fd, &st) != 0)
        status = UploadFileStatus::SizeUnknown;
    else if (!S_ISREG(st.st_mode))
        status = UploadFileStatus::NotRegular;
    else if (st.st_size <= 0)
        status = UploadFileStatus::Empty;
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        status = UploadFileStatus::TooLarge;
    else {
        const size_t size = static_cast<size_t>(st.st_size);
        content.resize(size);
        size_t got = 0;
        // read may return fewer bytes than asked, so the loop goes on; EINTR retries, while an
        // error or an early end stops with got below size.
        while (got < size) {
            const ssize_t n = ::read(fd, content.data() + got, size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // One more read must find end of file; a byte here means the file grew after the first
        // fstat.
        char extra;
        ssize_t more;
        do {
            more = ::read(fd, &extra, 1);
        } while (more < 0 && errno == EINTR);
        struct stat after {};
        // Ok needs all size bytes read, nothing following them, and a second fstat showing the
        // same size.
        if (got == size && more == 0 && ::fstat(fd, &after) == 0 && after.st_size == st.st_size)
            status = UploadFileStatus::Ok;
    }
    ::close(fd);
    // Drops whatever part of the file was read, so a failure never hands back partial content.
    if (status != UploadFileStatus::Ok)
        content.clear();
    return status;
}

CFunctionNodeBase::CFunctionNodeBase(INasTransportOwner& owner) : m_owner(owner) {}

CFunctionNodeBase::~CFunctionNodeBase() = default;

int CFunctionNodeBase::AcquireTransport(VkHttpTran*& transport)
{
    // Returns 0 both when the pointer is already set and when MakeNasTransport gives nothing;
    // Exchange starts from null, so 0 there means no transport.
    if (transport)
        return 0;
    std::unique_ptr<VkHttpTran> made = MakeNasTransport(m_owner);
    if (!made)
        return 0;
    m_owner.RegisterTransport(*made);
    transport = made.release();
    return 1;
}

int CFunctionNodeBase::ReleaseTransport(VkHttpTran*& transport)
{
    if (!transport)
        return 0;
    // Unregistered before it is closed and deleted, so the owner never holds a pointer to a
    // deleted transport.
    m_owner.UnregisterTransport(*transport);
    transport->Close();
    delete transport;
    transport = nullptr;
    return 1;
}

int CFunctionNodeBase::Exchange(std::string_view request, ReplyBody& body,
                                const FailureResults& results)
{
    VkHttpTran* transport = nullptr;
    if (!AcquireTransport(transport))
        return NODE_RESULT_OPERATION_FAILED;
    // Scope guard: every return below, the failing ones included, unregisters, closes and deletes
    // the transport.
    struct Release {
        CFunctionNodeBase& node;
        VkHttpTran*& transport;
        ~Release() { node.ReleaseTransport(transport); }
    } release{*this, transport};

    if (!transport->Create())
        return results.create;
    // One deadline covers the whole exchange, on top of the budget of each step.
    transport->SetDeadlineIn(kRequestDeadlineMs);
    const std::string host = GetHost();
    int budget = kConnectBudgetMs;
    if (!transport->Connect(host.c_str(), GetPort(), &budget))
        return results.connect;
    budget = kSendBudgetMs;
    // A request longer than INT_MAX cannot be given to Send's int length and counts as a send
    // failure.
    if (request.size() > static_cast<size_t>(INT_MAX) ||
        !transport->Send(request.data(), static_cast<int>(request.size()), &budget))
        return results.send;

    // The body limit is the smaller of the endpoint's limit and the one NasReplyLimit gives for
    // this request.
    HttpReplyReader reader(std::min(m_maxReplyBytes.load(), NasReplyLimit(request)));
    const auto timedOut = [&] {
        m_owner.LogTransport(wxString::Format("CFunctionNodeBase::SendRequest: no whole reply "
                                              "within %d s (%llu bytes of body came)",
                                              kRequestDeadlineMs / 1000,
                                              static_cast<unsigned long long>(reader.BodySize())));
    };
    const HttpReadResult head = ReadHttpStatusLine(*transport, reader, kReplyBudgets);
    if (head != HttpReadResult::Ok) {
        if (head == HttpReadResult::TimedOut)
            timedOut();
        return results.noStatus;
    }
    // The status is checked before any body is read, so 401 and other statuses return without
    // reading it.
    if (reader.GetStatus() == 401)
        return NODE_RESULT_AUTH_FAILED;
    if (reader.GetStatus() != 200)
        return results.otherStatus;
    switch (ReadHttpRest(*transport, reader, kReplyBudgets)) {
    case HttpReadResult::Ok:
    // A stop while the body arrives still hands over the body as far as it came.
    case HttpReadResult::Stopped: body = reader.TakeBodyPieces(); return NODE_RESULT_OK;
    case HttpReadResult::TooLarge:
        m_owner.LogTransport("CFunctionNodeBase::SendRequest: reply refused: " +
                             wxString::FromUTF8(DescribeTooLargeReply(reader)));
        // A body above the limit gives operation failed for uploads and plain requests alike, not
        // the table's value.
        return NODE_RESULT_OPERATION_FAILED;
    case HttpReadResult::TimedOut: timedOut(); break;
    case HttpReadResult::NoStatus:
    case HttpReadResult::Failed: break;
    }
    // Timeouts are logged first; timeouts, NoStatus and read failures then all give the table's
    // broken-reply result.
    return results.brokenReply;
}

int CFunctionNodeBase::SendRequest(std::string_view request, ReplyBody& body)
{
    // Cleared so that a failing exchange leaves no earlier body behind.
    body.Clear();
    return Exchange(request, body, kRequestResults);
}

std::string UploadFileName(const wxString& filePath)
{
    // Both separators count, so "C:\dir/a.txt" gives "a.txt" and a path with neither is taken
    // whole.
    const size_t slash = filePath.find_last_of(wxS("/\\"));
    wxString name = slash == wxString::npos ? filePath : filePath.Mid(slash + 1);
    // The name is placed inside the quoted filename of the part head, so quotes and line breaks
    // are dropped; a"b.txt becomes ab.txt.
    name.Replace(wxS("\""), wxEmptyString);
    name.Replace(wxS("\r"), wxEmptyString);
    name.Replace(wxS("\n"), wxEmptyString);
    return CStringToUtf8(name);
}

int CFunctionNodeBase::UploadFile(std::string_view requestLine, const wxString& filePath,
                                  ReplyBody& body)
{
    body.Clear();
    // The request line is checked before the file is read, so a bad line never opens the file.
    if (!IsOneRequestLine(requestLine))
        return NODE_RESULT_REQUEST_FAILED;
    std::string content;
    if (!ReadUploadFile(filePath, kMaxUploadBytes, content))
        return NODE_RESULT_REQUEST_FAILED;

    const std::string boundary = kUploadBoundary;
    const std::string partHead =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"F_NAME\"; filename=\"" +
        UploadFileName(filePath) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    // Content-Length counts the part head, the file bytes and the closing boundary, but none of
    // the headers.
    const size_t contentLength = partHead.size() + content.size() + tail.size();

    std::string request;
    // Reserves room for the line, about 256 bytes of headers and the body, so the appends do not
    // keep regrowing the string.
    request.reserve(requestLine.size() + 256 + contentLength);
    request.append(requestLine);
    request += "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
    request += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    request += "User-Agent: Trevlo3\r\n";
    request += "Host: " + GetHost() + ":" + std::to_string(GetPort()) + "\r\n";
    request += "Connection: Keep-Alive\r\n\r\n";
    request += partHead;
    request += content;
    request += tail;
    // The separate file copy is freed before the exchange, leaving only the copy inside request.
    content.clear();
    content.shrink_to_fit();
    return Exchange(request, body, kUploadResults);
}
