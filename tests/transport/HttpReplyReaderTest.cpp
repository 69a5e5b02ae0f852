/*
 * Tests HttpReplyReader, which parses one HTTP reply fed in arbitrary pieces. The tests cover its
 * three framings (Content-Length, chunked, until close), its line and header limits, and the Error
 * it reports for each refusal. They also cover the body limit of one reader, a ReplyBudget shared
 * by readers, and streaming the body to an HttpBodySink instead of keeping it. Most cases feed the
 * same bytes in several piece sizes, so lines, chunk sizes and line ends are split in every place.
 */
#include "TrevloServer/Transport/HttpReplyReader.h"

#include <gtest/gtest.h>

#include <wx/string.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using Error = HttpReplyReader::Error;
using Framing = HttpReplyReader::Framing;

// Feeds a reply in pieces of the given size, then the close when asked.
HttpReplyReader ReadAll(const std::string& bytes, size_t piece, bool close,
                        size_t maxBody = HttpReplyReader::kMaxBodyBytes)
{
    // The last piece is whatever remains: 10 bytes in pieces of 7 go as 7 and then 3. The byte
    // count Feed returns is not checked here.
    HttpReplyReader reader(maxBody);
    for (size_t pos = 0; pos < bytes.size(); pos += piece)
        reader.Feed(bytes.data() + pos, std::min(piece, bytes.size() - pos));
    // Only an until-close reply needs the close to complete; an unfinished reply becomes Truncated
    // once closed.
    if (close)
        reader.FeedClose();
    return reader;
}

// The first header of that name, compared without regard to case, or null.
const std::string* FindHeader(const HttpReplyReader& reader, const std::string& name)
{
    // A linear scan; IsSameAs with false compares without case, and the first match wins.
    for (const auto& header : reader.Headers())
        if (wxString::FromUTF8(header.first).IsSameAs(wxString::FromUTF8(name), false))
            return &header.second;
    return nullptr;
}

// The letters a to z repeat, so a dropped or moved byte changes the text: Body(28) ends in "zab".
std::string Body(size_t n)
{
    std::string body;
    for (size_t i = 0; i < n; ++i)
        body += static_cast<char>('a' + i % 26);
    return body;
}

TEST(HttpReplyReader, ThreeFramingsGiveTheSameBody)
{
    const std::string body = Body(5000);
    std::string chunked;
    // 5000 bytes go in chunks of 1500, 1500, 1500 and 500. Each size is in uppercase hex (5DC,
    // 1F4) and carries an extension the reader must skip.
    for (size_t pos = 0; pos < body.size(); pos += 1500) {
        const std::string part = body.substr(pos, 1500);
        char size[16];
        std::snprintf(size, sizeof size, "%zX", part.size());
        chunked += std::string(size) + ";ext=1\r\n" + part + "\r\n";
    }
    // A zero-size last chunk, one trailer header and the empty line end the body.
    chunked += "0\r\nX-Trailer: t\r\n\r\n";
    struct Case {
        std::string reply;
        Framing framing;
    };
    // The last case uses bare LF line ends with the same body.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body, Framing::ContentLength},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, Framing::Chunked},
        {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body, Framing::UntilClose},
        {"HTTP/1.1 200 OK\nContent-Length: 5000\n\n" + body, Framing::ContentLength},
    };
    for (const Case& c : cases) {
        // Pieces of 1 and 7 bytes split every line and chunk header; the third size sends the
        // reply whole.
        for (size_t piece : {size_t{1}, size_t{7}, c.reply.size()}) {
            const bool needsClose = c.framing == Framing::UntilClose;
            HttpReplyReader reader = ReadAll(c.reply, piece, needsClose);
            ASSERT_TRUE(reader.IsComplete()) << static_cast<int>(reader.GetError());
            EXPECT_EQ(reader.GetStatus(), 200);
            EXPECT_EQ(reader.GetFraming(), c.framing);
            EXPECT_EQ(reader.Body(), body);
        }
    }
}

TEST(HttpReplyReader, FramedReplyIsCompleteWithoutCloseAndIgnoresWhatFollows)
{
    HttpReplyReader reader;
    const std::string next = "HTTP/1.1 500 X\r\n";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc" + next;
    // Feed stops where the 3-byte body ends, so the start of the next reply is left unused for the
    // caller.
    EXPECT_EQ(reader.Feed(reply), reply.size() - next.size());
    EXPECT_TRUE(reader.IsComplete());
    EXPECT_EQ(reader.Body(), "abc");
}

TEST(HttpReplyReader, ReadsLongHeaderLinesWhole)
{
    const std::string longValue(8000, 'h');
    // The 8000-byte value arrives in 100-byte pieces. The tab-started line continues X-Folded, and
    // "a" and "b" are joined with one space.
    const std::string reply = "HTTP/1.1 200 OK\r\nX-Short: " + std::string(300, 's') +
                              "\r\nX-Long: " + longValue + "\r\nX-Folded: a\r\n\tb\r\n" +
                              "Content-Length: 2\r\n\r\nok";
    HttpReplyReader reader = ReadAll(reply, 100, false);
    ASSERT_TRUE(reader.IsComplete());
    ASSERT_NE(FindHeader(reader, "x-long"), nullptr);
    EXPECT_EQ(*FindHeader(reader, "X-LONG"), longValue);
    EXPECT_EQ(FindHeader(reader, "X-Short")->size(), 300u);
    EXPECT_EQ(*FindHeader(reader, "X-Folded"), "a b");
    EXPECT_EQ(reader.Body(), "ok");
}

TEST(HttpReplyReader, SkipsInterimRepliesAndKnowsRepliesWithoutBody)
{
    // The 100 reply and its header are dropped. The 204 that follows completes with no length and
    // no close.
    HttpReplyReader reader =
        ReadAll("HTTP/1.1 100 Continue\r\nX: 1\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", 5, false);
    ASSERT_TRUE(reader.IsComplete());
    EXPECT_EQ(reader.GetStatus(), 204);
    EXPECT_EQ(FindHeader(reader, "X"), nullptr);
    EXPECT_TRUE(reader.Body().empty());
}

TEST(HttpReplyReader, RefusesWhatBreaksTheRules)
{
    struct Case {
        std::string reply;
        bool close;
        Error error;
    };
    // A line one byte over kMaxLineBytes; the loop runs from 0 to kMaxHeaderLines inclusive, one
    // header line over the limit.
    const std::string longLine(HttpReplyReader::kMaxLineBytes + 1, 'x');
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    for (size_t i = 0; i <= HttpReplyReader::kMaxHeaderLines; ++i)
        manyHeaders += "X: y\r\n";
    // The status code must be three digits from 100 up, so "20", "2000" and "099" fail. "2"
    // followed by "abc" is a chunk whose data has no line end where the size says. The Truncated
    // cases fail only because the close comes too early.
    const Case cases[] = {
        {"<html>hello</html>\r\n", false, Error::BadStatusLine},
        {"HTTP/2 200 OK\r\n\r\n", false, Error::BadStatusLine},
        {"HTTP/1.1 20 OK\r\n\r\n", false, Error::BadStatusLine},
        {"HTTP/1.1 2000 OK\r\n\r\n", false, Error::BadStatusLine},
        {"HTTP/1.1 099 X\r\n\r\n", false, Error::BadStatusLine},
        {"HTTP/1.1 200 OK\r\nX: " + longLine + "\r\n", false, Error::LineTooLong},
        {"HTTP/1.1 200 " + longLine, false, Error::LineTooLong},
        {manyHeaders, false, Error::TooManyHeaders},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, Error::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n", false, Error::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", false, Error::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", false,
         Error::BadContentLength},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, Error::BadChunk},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false,
         Error::BadChunk},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, Error::Truncated},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true, Error::Truncated},
        {"HTTP/1.1 200 OK\r\nContent-Le", true, Error::Truncated},
        {"", true, Error::Truncated},
    };
    for (const Case& c : cases) {
        // Pieces of 3 bytes, so each error is found across split input.
        HttpReplyReader reader = ReadAll(c.reply, 3, c.close);
        EXPECT_TRUE(reader.HasFailed()) << c.reply.substr(0, 60);
        EXPECT_EQ(reader.GetError(), c.error) << c.reply.substr(0, 60);
    }
}

TEST(HttpReplyReader, EnforcesTheBodyLimitInEveryFraming)
{
    const size_t limit = 100;
    // The limit is 100. The cases are a length one over it, a length too large for any integer
    // (BodyTooLarge, not BadContentLength), two chunks of 0x40 that make 128, a chunk size that
    // overflows, and an until-close body of 101 bytes.
    const std::string cases[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 101\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + Body(64) + "\r\n40\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n",
        "HTTP/1.1 200 OK\r\n\r\n" + Body(101),
    };
    for (const std::string& reply : cases) {
        HttpReplyReader reader = ReadAll(reply, 16, false, limit);
        EXPECT_EQ(reader.GetError(), Error::BodyTooLarge) << reply.substr(0, 70);
    }
    // Exactly the limit is accepted: the limit is inclusive.
    HttpReplyReader exact = ReadAll("HTTP/1.1 200 OK\r\n\r\n" + Body(100), 16, true, limit);
    EXPECT_TRUE(exact.IsComplete());
}

TEST(HttpReplyReader, BufferNeverGrowsPastTheLimit)
{
    // On a thread of its own, which has no buffer of an earlier reply to start from.
    std::thread([] {
        const size_t limit = 1000;
        const std::string cases[] = {
            "HTTP/1.1 200 OK\r\n\r\n" + Body(999),
            "HTTP/1.1 200 OK\r\n\r\n" + Body(5000),
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e7\r\n" + Body(999) + "\r\n",
            "HTTP/1.1 200 OK\r\nContent-Length: 999\r\n\r\n" + Body(999),
        };
        for (const std::string& reply : cases) {
            HttpReplyReader reader = ReadAll(reply, 16, false, limit);
            // The capacity stays within the limit even when 5000 bytes are offered. 0x3e7 is 999,
            // one chunk just under the limit.
            EXPECT_LE(reader.BodyCapacity(), limit) << reply.substr(0, 50);
            EXPECT_LE(reader.BodySize(), limit);
        }
    }).join();
}

TEST(HttpReplyReader, ALargeBodyGrowsInBlocksAndIsTakenWhole)
{
    // Past the one buffer, in every framing, with pieces that straddle the blocks' ends.
    const size_t size = 2 * HttpReplyReader::kInlineBodyBytes + 12345;
    const std::string body = Body(size);
    const std::string replies[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + body,
        "HTTP/1.0 200 OK\r\n\r\n" + body,
    };
    for (const std::string& reply : replies) {
        HttpReplyReader reader = ReadAll(reply, 70001, true);
        ASSERT_TRUE(reader.IsComplete()) << static_cast<int>(reader.GetError());
        EXPECT_EQ(reader.BodySize(), size);
        // Held once, in blocks no larger than what came beyond the one buffer.
        EXPECT_LT(reader.BodyCapacity(), size + HttpReplyReader::kBodyBlockBytes);
        EXPECT_TRUE(reader.Body() == body);
        // TakeBody hands the body over and leaves the reader empty.
        EXPECT_TRUE(reader.TakeBody() == body);
        EXPECT_EQ(reader.BodySize(), 0u);
    }
    // The readers are gone with the loop, so every byte they counted against the shared budget
    // must be back.
    EXPECT_EQ(SharedReplyBudget().Held(), 0u) << "the readers' part of the budget was kept";
}

// Told that the program ends, a reader gives no block of its body back one by one: ten workers
// inside endless replies held a hundred blocks and more, and their end came past the second the
// program has. The budget is given back all the same; the process's end takes the pages.
TEST(HttpReplyReader, OnceTheProgramEndsItsBlocksAreLeftToTheProcesssEnd)
{
    // A body of four inline buffers, larger than twice the inline size, so blocks are in use when
    // the reader goes.
    const std::string reply =
        "HTTP/1.0 200 OK\r\n\r\n" + Body(4 * HttpReplyReader::kInlineBodyBytes);
    for (bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "ending" : "running");
        const size_t before = ReplyBlocksReturned();
        {
            HttpReplyReader reader;
            reader.Feed(reply);
            ASSERT_FALSE(reader.HasFailed());
            ASSERT_GT(reader.BodyCapacity(), 2 * HttpReplyReader::kInlineBodyBytes);
            // The flag is set while the reader is still alive, so it applies to the reader's
            // destruction at the brace.
            KeepReplyMemoryToExit(ending);
        }
        // Resets the flag so later readers return their blocks again.
        KeepReplyMemoryToExit(false);
        if (ending)
            EXPECT_EQ(ReplyBlocksReturned(), before);
        else
            EXPECT_GE(ReplyBlocksReturned(), before + 3);
        EXPECT_EQ(SharedReplyBudget().Held(), 0u);
    }
}

TEST(HttpReplyReader, AReplyThatWouldPassTheSharedBudgetFailsAsTooLarge)
{
    // Two readers at once, each within its own limit; the budget has room for one of them.
    const size_t limit = 3 * HttpReplyReader::kInlineBodyBytes;
    // Room for the limit plus one inline buffer: the first body of the full limit leaves less than
    // the second needs.
    ReplyBudget budget(limit + HttpReplyReader::kInlineBodyBytes);
    const std::string reply = "HTTP/1.1 200 OK\r\n\r\n" + Body(limit);
    HttpReplyReader first(limit, budget), second(limit, budget);
    first.Feed(reply);
    EXPECT_FALSE(first.HasFailed());
    second.Feed(reply);
    ASSERT_TRUE(second.HasFailed());
    EXPECT_EQ(second.GetError(), Error::BodyTooLarge);
    // PassedSharedBudget tells a refusal by the shared budget apart from one by the reader's own
    // limit.
    EXPECT_TRUE(second.PassedSharedBudget());
    EXPECT_LE(budget.Held(), budget.Limit());
    EXPECT_EQ(DescribeTooLargeReply(second),
              std::to_string(second.BodySize()) + " bytes of body came, and more would pass the " +
                  std::to_string(budget.Limit()) + " bytes all replies may hold at once");

    // Once the first is read and taken, the budget has room again.
    first.FeedClose();
    ASSERT_TRUE(first.IsComplete());
    EXPECT_EQ(first.TakeBody().size(), limit);
    HttpReplyReader third(limit, budget);
    third.Feed(reply);
    third.FeedClose();
    EXPECT_TRUE(third.IsComplete());
}

TEST(HttpReplyReader, TellsTheLengthARefusedReplyAnnounced)
{
    // Refused at the Content-Length header, before any body. The control byte in the Server value
    // shows as '?' in the description.
    HttpReplyReader reader = ReadAll(
        "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\nServer: r\x01x\r\n\r\n", 7, false);
    EXPECT_EQ(reader.GetError(), Error::BodyTooLarge);
    EXPECT_EQ(reader.AnnouncedLength(), 2000000000u);
    EXPECT_EQ(
        DescribeTooLargeReply(reader),
        "a body of 2000000000 bytes announced, more than the 67108864 bytes a reply may have");
    EXPECT_EQ(DescribeHttpReply(reader),
              "HTTP 200, Server \"r?x\", 0 bytes of body, a body above the limit");
}

// What a streamed body hands on; from refuseAfter bytes on it refuses.
struct Collected : HttpBodySink {
    std::string bytes;
    // The default of size_t's maximum never refuses. Otherwise the sink refuses once its total
    // passes refuseAfter, so 0 refuses the first non-empty piece.
    size_t refuseAfter = static_cast<size_t>(-1);
    bool TakeBody(const char* data, size_t size) override
    {
        bytes.append(data, size);
        return bytes.size() <= refuseAfter;
    }
};

std::string Chunked(const std::string& body, size_t chunk)
{
    std::string out;
    for (size_t pos = 0; pos < body.size(); pos += chunk) {
        char size[16];
        // Sizes in lowercase hex with an extension, then the zero chunk. A 300-byte body in chunks
        // of 7 is 42 chunks of 7 and one of 6.
        std::snprintf(size, sizeof size, "%zx", std::min(chunk, body.size() - pos));
        out += std::string(size) + ";x=y\r\n" + body.substr(pos, chunk) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// However the bytes of a reply are split as they come (inside a chunk's size line, its line end,
// the head), a streamed body reaches its sink whole and in order, and the reader keeps none of it.
TEST(HttpReplyReader, AStreamedBodyReachesItsSinkWholeWhereverTheReplyIsSplit)
{
    const std::string body = Body(300);
    const std::string replies[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n" + body,
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(body, 7),
        "HTTP/1.0 200 OK\r\n\r\n" + body,
    };
    for (const std::string& reply : replies) {
        // Every split point from 0 to the whole length, so one of the two Feeds is empty at each
        // end.
        for (size_t at = 0; at <= reply.size(); ++at) {
            Collected sink;
            HttpReplyReader reader;
            reader.StreamBodyTo(&sink);
            reader.Feed(reply.data(), at);
            reader.Feed(reply.data() + at, reply.size() - at);
            reader.FeedClose();
            ASSERT_TRUE(reader.IsComplete()) << at << " " << reply.substr(0, 40);
            EXPECT_EQ(sink.bytes, body) << at << " " << reply.substr(0, 40);
            EXPECT_EQ(reader.BodySize(), body.size());
            // BodySize counts the streamed bytes, but the reader keeps none of them.
            EXPECT_TRUE(reader.Body().empty());
        }
    }
}

// A body of 32 MiB streamed through a budget of its own: the budget holds one piece of it at
// most, where the same body kept holds all of it.
TEST(HttpReplyReader, AStreamedBodyIsHeldOnePieceAtATime)
{
    // 32 MiB sent as 512 copies of one 64 KiB piece.
    const size_t size = size_t{32} << 20;
    const std::string piece = Body(size_t{64} << 10);
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with its length");
        for (bool streamed : {true, false}) {
            ReplyBudget budget(kSharedReplyBudgetBytes);
            struct Checked : HttpBodySink {
                std::string expected;
                size_t at = 0;
                bool same = true;
                bool TakeBody(const char* data, size_t n) override
                {
                    // Each byte is compared with the piece repeated, at its position modulo the
                    // piece's size.
                    for (size_t i = 0; i < n; ++i, ++at)
                        same = same && data[i] == expected[at % expected.size()];
                    return true;
                }
            } sink;
            sink.expected = piece;
            HttpReplyReader reader(HttpReplyReader::kMaxBodyBytes, budget);
            if (streamed)
                reader.StreamBodyTo(&sink);
            reader.Feed(chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                                      "\r\n\r\n");
            // One chunk holding the whole piece, with the 5 bytes of "0\r\n\r\n" cut off. It is
            // sent 512 times, and the end is sent once after the loop.
            const std::string wire = chunked
                                         ? Chunked(piece, piece.size())
                                               .substr(0, Chunked(piece, piece.size()).size() - 5)
                                         : piece;
            for (size_t sent = 0; sent < size; sent += piece.size())
                reader.Feed(wire);
            if (chunked)
                reader.Feed("0\r\n\r\n");
            ASSERT_TRUE(reader.IsComplete()) << static_cast<int>(reader.GetError());
            EXPECT_EQ(reader.BodySize(), size);
            if (streamed) {
                EXPECT_EQ(sink.at, size);
                EXPECT_TRUE(sink.same);
                // TakePeak gives the most the budget held at once.
                EXPECT_LE(budget.TakePeak(), HttpReplyReader::kStreamPieceBytes);
            } else {
                EXPECT_GE(budget.TakePeak(), size);
            }
        }
    }
}

// A sink that cannot read the body ends the reply there; a body that broke off is handed on as
// far as it came once asked.
TEST(HttpReplyReader, AStreamedBodyEndsWhereItsSinkRefusesItAndIsFlushedWhereItBreaksOff)
{
    const size_t size = 3 * HttpReplyReader::kStreamPieceBytes;
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + Body(size);
    {
        Collected sink;
        // The sink refuses the first piece, so it holds exactly one piece and Feed stops short of
        // the reply's end. After a refusal there is nothing to flush.
        sink.refuseAfter = 0;
        HttpReplyReader reader;
        reader.StreamBodyTo(&sink);
        const size_t used = reader.Feed(reply);
        ASSERT_TRUE(reader.HasFailed());
        EXPECT_EQ(reader.GetError(), Error::BodyRefused);
        EXPECT_LT(used, reply.size());
        EXPECT_EQ(sink.bytes.size(), HttpReplyReader::kStreamPieceBytes);
        EXPECT_FALSE(reader.FlushBody());
    }
    {
        Collected sink;
        HttpReplyReader reader;
        reader.StreamBodyTo(&sink);
        // The last 1000 body bytes never come, and the close makes the reply Truncated. FlushBody
        // passes on the bytes the reader still had, so the sink holds all of the body but those
        // 1000.
        const size_t cut = reply.size() - 1000;
        reader.Feed(reply.substr(0, cut));
        reader.FeedClose();
        ASSERT_EQ(reader.GetError(), Error::Truncated);
        EXPECT_TRUE(reader.FlushBody());
        EXPECT_EQ(sink.bytes, reply.substr(reply.size() - size, size - 1000));
    }
}

} // namespace
