/*
 * Wraps CIPCClient for tests. Its receive and connection callbacks queue replies and set a lost
 * flag under one mutex, and WaitReply and WaitLost block on a condition variable until one of
 * those appears. MakeRequest sizes a message from its arguments before writing the header, the
 * command and then each argument. ArgsOf walks a message's argument bytes back into key and value
 * pairs.
 */
#include "tests/support/IpcTestClient.h"

#include "Common/IpcCommands.h"
#include "Common/VendorKey.h"
#include "platform/Utf16.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace trevlo::test {

IpcTestClient::IpcTestClient()
{
    m_client.SetReceiveCallback(&IpcTestClient::OnReceive, this);
    m_client.SetConnectionCallback(&IpcTestClient::OnState, this);
}

IpcTestClient::~IpcTestClient()
{
    // Stopped first, so no callback can queue a reply while the queue is being freed. Replies
    // never taken are still owned here and deleted.
    m_client.Stop();
    for (auto* m : m_replies)
        DeleteIpcCmd(m);
}

bool IpcTestClient::Connect(uint32_t port)
{
    m_client.Start(port, ReadVendorKey());
    // Connect reports success as 1.
    return m_client.Connect() == 1;
}

bool IpcTestClient::ConnectServed(uint32_t port, uint32_t timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt drops the previous connection and clears the lost flag, so a loss from an
        // earlier attempt does not remain set.
        m_client.Stop();
        {
            std::lock_guard lock(m_mutex);
            m_lost = false;
        }
        // The QueryServer reply is taken and dropped here, so it never sits in the queue in front
        // of the caller's own replies.
        if (Connect(port) && Send(*MakeRequest(IPCCMD_QUERY_SERVER)) && WaitReply(1000))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool IpcTestClient::SendRaw(const void* bytes, size_t size)
{
    // A send that wrote fewer bytes than asked counts as a failure.
    return m_client.GetConnection().Send(bytes, static_cast<uint32_t>(size)) ==
           static_cast<int>(size);
}

bool IpcTestClient::Send(const CIPCCmd& message) { return m_client.SendMessage(message); }

std::unique_ptr<CIPCCmd> IpcTestClient::WaitReply(uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return !m_replies.empty(); }))
        return nullptr;
    // Oldest first; the caller takes ownership.
    std::unique_ptr<CIPCCmd> reply(m_replies.front());
    m_replies.erase(m_replies.begin());
    return reply;
}

bool IpcTestClient::WaitLost(uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The flag stays set until ConnectServed clears it.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_lost; });
}

void IpcTestClient::OnReceive(void* ctx, CSocketManager*, OwnedIpcCmd message)
{
    auto* self = static_cast<IpcTestClient*>(ctx);
    std::lock_guard lock(self->m_mutex);
    self->m_replies.push_back(message.release());
    self->m_cv.notify_all();
}

int IpcTestClient::OnState(void* ctx, CSocketManager*, int event)
{
    auto* self = static_cast<IpcTestClient*>(ctx);
    if (event == SOCKEVT_LOST) {
        std::lock_guard lock(self->m_mutex);
        self->m_lost = true;
        self->m_cv.notify_all();
    }
    return 0;
}

std::unique_ptr<CIPCCmd> MakeRequest(uint32_t command, const std::vector<TestArg>& args,
                                     uint32_t vendorKey)
{
    // The total must be known before Allocate. Text arguments are sized from their UTF-16 form,
    // the same form AddParamString writes.
    uint32_t size = kIpcHeaderSize;
    for (const auto& a : args)
        size += a.isText ? IpcTextArgSize(trevlo::ToUtf16(a.text)) : IpcIntArgSize();
    auto cmd = std::make_unique<CIPCCmd>();
    cmd->Allocate(size);
    cmd->Begin(vendorKey ? vendorKey : ReadVendorKey());
    cmd->SetCommand(command);
    for (const auto& a : args) {
        if (a.isText)
            cmd->AddParamString(a.key, trevlo::ToUtf16(a.text));
        else
            cmd->AddParamUInt(a.key, a.value);
    }
    return cmd;
}

ReplyArgs ArgsOf(const CIPCCmd& message)
{
    ReplyArgs out;
    if (!message.HasHeader())
        return out;
    const uint8_t* p = message.GetBuffer() + kIpcHeaderSize;
    const uint8_t* end = p + message.GetArgBytes();
    // Stops when fewer bytes than an argument header remain, or when an argument's length runs
    // past the end. The arguments read before that are kept.
    while (end - p >= static_cast<ptrdiff_t>(kIpcArgHeadSize)) {
        IpcArgument head;
        std::memcpy(&head, p, sizeof head);
        p += sizeof head;
        if (head.dwLen > static_cast<size_t>(end - p))
            break;
        out.emplace_back(head.dwKey, std::vector<uint8_t>(p, p + head.dwLen));
        p += head.dwLen;
    }
    return out;
}

} // namespace trevlo::test
