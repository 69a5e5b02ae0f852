/*
 * Wraps one CSocketManager as the client end. Start records the port and key, Connect opens a
 * stream socket and starts the reader, and SendMessage writes built messages. Stop, which the
 * destructor also runs, closes the connection.
 */
#include "Common/IPCClient.h"

#include <sys/socket.h>

// The reply size limit is set before any connection exists.
CIPCClient::CIPCClient() { m_Connection.SetMaxMessageBytes(kIpcMaxReplyBytes); }

CIPCClient::~CIPCClient() { Stop(); }

int CIPCClient::Start(uint32_t port, uint32_t vendorKey)
{
    m_dwPort = port;
    m_dwVendorKey = vendorKey;
    m_Connection.SetExpectedVendorKey(vendorKey);
    // The connection is marked not listening only while no reader runs; a live one is left as it
    // is.
    if (!m_Connection.HasReader())
        m_Connection.SetListening(false);
    return 1;
}

int CIPCClient::Connect()
{
    // A reader that already runs gives 0; Stop must come first.
    if (m_Connection.HasReader())
        return 0;
    // The port is passed as decimal text.
    if (!m_Connection.Connect(wxString::Format("%u", m_dwPort), SOCK_STREAM))
        return 0;
    return m_Connection.StartReader() ? 1 : 0;
}

void CIPCClient::Stop() { m_Connection.Close(); }

void CIPCClient::SetConnectionCallback(CSocketManager::StateCallback callback, void* context)
{
    m_Connection.SetStateCallback(callback, context);
}

void CIPCClient::SetReceiveCallback(CSocketManager::ReceiveCallback callback, void* context)
{
    m_Connection.SetReceiveCallback(callback, context);
}

bool CIPCClient::SendMessage(const CIPCCmd& message)
{
    // An incomplete message (one whose last AddParam failed) or an empty one is not sent. Success
    // needs Send to accept every byte in one call.
    if (!message.IsComplete() || message.GetUsed() == 0)
        return false;
    return m_Connection.Send(message.GetBuffer(), message.GetUsed()) ==
           static_cast<int>(message.GetUsed());
}
