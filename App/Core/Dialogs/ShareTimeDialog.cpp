/*
 * Reads and writes one task's share time, and its DHT flag when asked, through IShareTimeRequests.
 * The values travel through the NAS's server record, which is looked up by host and port at each
 * use. Read sends a get request and copies each value whose own reply succeeded into m_Shown,
 * marking it as read. Write first finds the task's current number, then sends a set request for
 * only the values that were read or changed by the user and not already carried out. It sorts the
 * replies into Written, Failed or Kept, and remembers what a partial write did send.
 */
#include "App/Core/Dialogs/ShareTimeDialog.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "Common/Server.h"

#include <utility>

CShareTimeDialogCore::CShareTimeDialogCore(bool withDht, const wxString& host, int port,
                                           int category, int taskId, IShareTimeRequests* requests,
                                           FindServer find, FindTask findTask)
    : m_bWithDht(withDht), m_strHost(host), m_nPort(port), m_nCategory(category), m_nTaskId(taskId),
      m_pRequests(requests), m_Find(std::move(find)), m_FindTask(std::move(findTask))
{
}

ShareTimeRequest CShareTimeDialogCore::RequestFor(int get) const
{
    ShareTimeRequest request;
    request.nGet = get;
    request.strHost = m_strHost;
    request.nPort = m_nPort;
    request.nCategory = m_nCategory;
    request.nTaskId = m_nTaskId;
    return request;
}

CServer* CShareTimeDialogCore::Server() const
{
    // The record is looked up again on every call; with no finder the result is always null.
    return m_Find ? m_Find(m_strHost, m_nPort) : nullptr;
}

void CShareTimeDialogCore::Read(ShownDone done)
{
    // Reset first, so a value whose reply fails shows empty or unticked, with its read flag false;
    // Write relies on that flag.
    m_Shown = Shown();
    if (!m_pRequests) {
        // With no requests, done still gets the default Shown, so the dialog opens with empty
        // controls.
        if (done)
            done(m_Shown);
        return;
    }
    // Only this read's replies fill them.
    if (CServer* server = Server()) {
        server->m_strShareTime.clear();
        if (m_bWithDht)
            server->m_dwDHT = 0;
    }
    // RequestFor(1) builds a get request; the DHT value is asked only when the dialog has one.
    m_pRequests->AccessProperties(RequestFor(1), {true, m_bWithDht, m_pRequester},
                                  [this, done = std::move(done)](const ShareTimeResults& results) {
                                      CServer* server = Server();
                                      if (server && results.share == IPCRESULT_SUCCESS) {
                                          m_Shown.shareTime = server->m_strShareTime;
                                          m_Shown.shareRead = true;
                                      }
                                      if (server && results.dht == IPCRESULT_SUCCESS) {
                                          // The box is ticked only when the field is exactly 1.
                                          m_Shown.dht = server->m_dwDHT == 1;
                                          m_Shown.dhtRead = true;
                                      }
                                      if (done)
                                          done(m_Shown);
                                  });
}

void CShareTimeDialogCore::Write(const wxString& shareTime, bool shareTyped, bool dht,
                                 bool dhtClicked, WriteDone done)
{
    const auto end = [&done](WriteEnd how) {
        if (done)
            done(how);
    };
    if (!m_pRequests) {
        end(WriteEnd::Failed);
        return;
    }
    // Tasks ahead of it may have left the list while the dialog was open: its number now.
    if (m_FindTask) {
        const std::optional<int> now = m_FindTask();
        if (!now) {
            // A task that has gone counts as Written, so the dialog closes without a request.
            end(WriteEnd::Written);
            return;
        }
        m_nTaskId = *now;
    }
    ShareTimeRequest request = RequestFor(0);
    request.strShareTime = shareTime;
    request.nDHT = dht ? 1 : 0;
    // A value the dialog could not read is written only when the user gave one: what the
    // dialog merely shows in its place is not the task's setting. What an earlier OK carried
    // out, and the user left as it was, is not written again.
    ShareTimeAsk ask;
    // For example, suppose the share time was read as "2" and an earlier OK already carried out
    // "2". The user left "2", so it is not sent again. An empty m_WrittenShare never equals a
    // value, so a first write always goes.
    ask.share = (m_Shown.shareRead || shareTyped) && m_WrittenShare != shareTime;
    ask.dht = m_bWithDht && (m_Shown.dhtRead || dhtClicked) && m_WrittenDht != dht;
    ask.requester = m_pRequester;
    // With nothing to send, no request is made.
    if (!ask.share && !ask.dht) {
        end(WriteEnd::Written);
        return;
    }
    m_pRequests->AccessProperties(
        request, ask,
        [this, shareTime, dht, done = std::move(done)](const ShareTimeResults& results) {
            const auto notCarriedOut = [](const std::optional<uint32_t>& r) {
                // A result that was never asked is empty and never equals the marker.
                return r == kRequestNotCarriedOut;
            };
            WriteEnd how = WriteEnd::Written;
            if (notCarriedOut(results.share) || notCarriedOut(results.dht)) {
                // What was carried out, or may have been, is not sent twice.
                if (results.share == IPCRESULT_SUCCESS || results.shareWent)
                    m_WrittenShare = shareTime;
                if (results.dht == IPCRESULT_SUCCESS || results.dhtWent)
                    m_WrittenDht = dht;
                how = WriteEnd::Kept;
            } else if (results.share.value_or(0) != 0 || results.dht.value_or(0) != 0) {
                how = WriteEnd::Failed;
            }
            if (done)
                done(how);
        });
}
