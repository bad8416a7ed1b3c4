// Collects one server reply with a time-out on silence and judges its code.
#include "smtp/smtp_connection.h"

#include "platform/tick.h"
#include "smtp/reply_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

namespace {

// The longest wait for the socket in one pass: short enough to notice the time-out soon,
// and the wait ends at once when data arrives.
constexpr DWORD kPollSlice = 250;

// A line whose fourth character is "-" announces more lines of the same reply; the reply
// is complete once the text ends in the terminator and its last line is not such a line.
bool ReplyComplete(const char* text, std::size_t length, const char* terminator, std::size_t termLength)
{
    if (length < termLength || std::memcmp(text + length - termLength, terminator, termLength) != 0)
        return false;
    std::size_t end = length - termLength;
    std::size_t start = 0;
    std::string_view body(text, end);
    std::size_t previous = body.rfind(std::string_view(terminator, termLength));
    if (previous != std::string_view::npos)
        start = previous + termLength;
    return end - start < 4 || text[start + 3] != '-';
}

// Where the first reply in text ends (after its terminator): at the first line that does not
// announce more lines. npos while that line has not come whole.
std::size_t FirstReplyEnd(const char* text, std::size_t length, const char* terminator, std::size_t termLength)
{
    const std::string_view all(text, length);
    const std::string_view term(terminator, termLength);
    for (std::size_t start = 0;;) {
        const std::size_t end = all.find(term, start);
        if (end == std::string_view::npos)
            return std::string_view::npos;
        if (end - start < 4 || text[start + 3] != '-')
            return end + termLength;
        start = end + termLength;
    }
}

// The code at the start of a line, read as "%d" reads at most three characters.
bool ParseCode(const char* line, std::int32_t& code)
{
    char field[4] = {};
    std::strncpy(field, line, 3);
    int value = 0;
    if (std::sscanf(field, "%d", &value) != 1)
        return false;
    code = value;
    return true;
}

}  // namespace

std::string CSMTPConnection::TakeUnasked()
{
    // Enough to show what it was; a server that floods is stopped by the session's end.
    std::string unasked = m_transport->TakeUnread(512);
    ReportLines(false, unasked);
    return unasked;
}

SessionFailure CSMTPConnection::WrongReply() const
{
    SessionFailure failure;
    failure.cause = FailureCause::ServerReply;
    AttachReply(failure);
    return failure;
}

void CSMTPConnection::AttachReply(SessionFailure& failure) const
{
    if (!m_replyArrived)
        return;
    failure.replyCode = m_lastReplyCode;
    failure.reply = PrintableLine(Redact(LastLineOf(m_lastReply)));
    failure.enhancedStatus = EnhancedStatusOf(failure.reply, failure.replyCode);
}

void CSMTPConnection::HoldAsReply(std::string_view text)
{
    std::string_view reply = text;
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.remove_suffix(1);
    m_lastReply.assign(reply);
    const std::string code(reply.substr(0, 3));
    if (!ParseCode(code.c_str(), m_lastReplyCode))
        m_lastReplyCode = 0;
    m_replyArrived = true;
}

bool CSMTPConnection::ExpectReply(std::int32_t expectedCode)
{
    return Publicly(m_fault, [&] {
        char buffer[256];
        char* grown = nullptr;
        const bool ok = ReadReply(buffer, sizeof buffer, "\r\n", expectedCode, &grown, 4096);
        delete[] grown;
        return ok;
    });
}

bool CSMTPConnection::ReadReply(char* buffer, std::int32_t capacity, const char* terminator,
                                std::int32_t expectedCode, char** grownBuffer, std::int32_t growthStep)
{
    return Publicly(m_fault, [&] {
        return ReceiveReply(buffer, capacity, terminator, expectedCode, grownBuffer, growthStep);
    });
}

bool CSMTPConnection::ReceiveReply(char* buffer, std::int32_t capacity, const char* terminator,
                                   std::int32_t expectedCode, char** grownBuffer, std::int32_t growthStep)
{
    // Without a terminator no reply could ever end; without room nothing could be read.
    if (buffer == nullptr || capacity < 1 || terminator == nullptr || *terminator == '\0'
        || grownBuffer == nullptr || growthStep < 1) {
        return StepFails(SessionFailure::Of(FailureCause::InvalidArgument, "no room for a reply, or no end to it",
                                            WSAEINVAL));
    }
    const std::size_t termLength = std::strlen(terminator);
    char* current = buffer;
    std::int32_t length = 0;
    current[0] = '\0';
    const bool quiet = m_reading.quiet;
    if (!quiet)
        m_replyArrived = false;
    const DWORD silenceLimit = m_reading.delivery ? m_dataReplyTimeout : m_replyTimeout;
    DWORD lastActivity = GetTickCount();
    // Each byte restarts the silence, so a reply that trickles is bounded as a whole, from
    // its first byte.
    bool begun = false;
    DWORD firstByte = 0;

    // What came so far stays the last reply, for the caller to see.
    auto giveUp = [&](SessionFailure failure) {
        const std::string_view received(current, static_cast<std::size_t>(length));
        if (!quiet)
            m_lastReply.assign(received);
        ReportLines(false, received);
        return StepFails(std::move(failure));
    };

    for (;;) {
        const DWORD now = GetTickCount();
        const DWORD silent = now - lastActivity;
        const DWORD taken = begun ? now - firstByte : 0;
        if (silent > silenceLimit || taken > m_wholeReplyTimeout) {
            SessionFailure timedOut = SessionFailure::Of(FailureCause::TimedOut);
            timedOut.wait = silent > silenceLimit ? WaitLimit{WaitKind::Reply, silenceLimit}
                                                  : WaitLimit{WaitKind::WholeReply, m_wholeReplyTimeout};
            return giveUp(std::move(timedOut));
        }
        const std::int32_t request = std::max<std::int32_t>(capacity - length - 1, 0);
        // What came with an earlier reply comes first, as if it were still on the connection.
        SessionFailure failure;
        bool readable = false;
        const DWORD remaining = std::min(silenceLimit - silent, m_wholeReplyTimeout - taken);
        if (!m_transport->WaitReadable(readable, remaining >= kPollSlice ? kPollSlice : remaining + 1, failure))
            return giveUp(std::move(failure));
        if (!readable)
            continue;
        const int count = m_transport->Read(current + length, request, failure);
        if (count == CTransport::kNothingYet)
            continue;  // part of a TLS record: the silence goes on counting
        if (count == 0)
            return giveUp(SessionFailure::Of(FailureCause::Closed));
        if (count < 0)
            return giveUp(std::move(failure));
        lastActivity = GetTickCount();
        if (!begun) {
            begun = true;
            firstByte = lastActivity;
        }
        length += count;
        current[length] = '\0';

        std::size_t end = std::string_view::npos;
        if (m_reading.oneAtATime)
            end = FirstReplyEnd(current, static_cast<std::size_t>(length), terminator, termLength);
        else if (ReplyComplete(current, static_cast<std::size_t>(length), terminator, termLength))
            end = static_cast<std::size_t>(length);
        const bool complete = end != std::string_view::npos;
        if (complete && end < static_cast<std::size_t>(length)) {
            m_transport->PutBack(std::string_view(current + end, static_cast<std::size_t>(length) - end));
            length = static_cast<std::int32_t>(end);
            current[length] = '\0';
        }
        if (!complete && length > kMaxReplyLength) {
            // A hostile server must not make the client allocate without limit.
            return giveUp(SessionFailure::Of(FailureCause::ReplyTooLong));
        }
        if (count == request) {
            // No reply needs more room than its bound; a larger step would only reserve memory,
            // and one that overflows the capacity is refused.
            const std::int32_t step = std::min(growthStep, kMaxReplyLength);
            if (capacity > std::numeric_limits<std::int32_t>::max() - step)
                return giveUp(SessionFailure::Of(FailureCause::NetworkError, {}, WSAENOBUFS));
            char* larger = new (std::nothrow) char[static_cast<std::size_t>(capacity + step)];
            if (larger == nullptr)
                return giveUp(SessionFailure::Of(FailureCause::NetworkError, {}, WSAENOBUFS));
            capacity += step;
            std::memcpy(larger, current, static_cast<std::size_t>(length) + 1);
            delete[] *grownBuffer;
            *grownBuffer = larger;
            current = larger;
        }
        if (complete)
            break;
    }

    // Examine the lines in order; the first that carries the expected code decides. A line that
    // starts with no number leaves the code as it was, but never matches.
    length -= static_cast<std::int32_t>(termLength);
    current[length] = '\0';
    const std::string_view reply(current, static_cast<std::size_t>(length));
    const std::string_view term(terminator, termLength);
    ReportLines(false, reply);
    std::int32_t code = m_lastReplyCode;
    std::size_t point = 0;
    bool matched = false;
    for (;;) {
        matched = ParseCode(current + point, code) && code == expectedCode;
        const std::size_t next = reply.find(term, point);
        if (matched || next == std::string_view::npos)
            break;
        point = next + termLength;
    }
    if (!quiet) {
        m_replyArrived = true;
        m_lastReplyCode = code;
        m_lastReply.assign(reply.substr(point));
        if (!matched)
            StepFails(WrongReply());
    }
    return matched;
}
