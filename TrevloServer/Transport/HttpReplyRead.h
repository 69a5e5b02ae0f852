#pragma once
// Reading an HTTP/1.x reply from a NAS's transport into an HttpReplyReader, within the
// requesters' time budgets. The reads never ask the transport for bytes the reply does not
// announce, so a NAS that keeps the connection open after a framed reply costs no wait.
#include "TrevloServer/Transport/HttpReplyReader.h"

class VkHttpTran;

// Time budgets of one reply, in the transport's budget units (see VkHttpTran).
struct HttpReplyBudgets {
    int statusLineMs = 30000; // for the whole status line
    int headerLineMs = 30000; // afresh for each header line, and for each piece of one
    int bodyReadMs = 60000;   // afresh for each read of the body
};

// The deadline of a whole request: every step's own limit spent once, the connect, the send, the
// status line, a header line and the body's last read (which a NAS that neither frames its body
// nor closes makes the reader wait out), so that no reply that keeps within each step's limit is
// cut, and one that trickles on ends nonetheless.
constexpr int HttpRequestDeadlineMs(int connectMs, int sendMs, const HttpReplyBudgets& reply)
{
    return connectMs + sendMs + reply.statusLineMs + reply.headerLineMs + reply.bodyReadMs;
}

enum class HttpReadResult {
    Ok,       // the part asked for was read
    Stopped,  // a stop was seen; the reader keeps what came before
    NoStatus, // no status line: nothing came in time, the connection ended, or not HTTP
    Failed,   // the reply broke off or broke the rules after its status line
    TooLarge, // the body passed the reader's limit
    TimedOut, // the transport's deadline for the whole request passed before the reply was read
};

// Reads until the reader has the status line.
HttpReadResult ReadHttpStatusLine(VkHttpTran& tran, HttpReplyReader& reader,
                                  const HttpReplyBudgets& budgets);
// Reads the rest of the reply: header and body. A header line's budget is renewed by every piece
// of it that comes, so a head that is still coming is never taken for one that ended. A body
// that ends at close also ends when a read of it spends its whole budget (the NAS neither closes
// nor sends); the transport's deadline ends any reply (TimedOut), however the bytes trickle in.
// A reader that streams its body (StreamBodyTo) hands it on as it comes.
HttpReadResult ReadHttpRest(VkHttpTran& tran, HttpReplyReader& reader,
                            const HttpReplyBudgets& budgets);
