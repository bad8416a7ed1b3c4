#include "smtp/tls_channel.h"

#include "platform/regular_file.h"
#include "platform/tick.h"
#include "smtp/certificate_reason.h"
#include "smtp/session_errors.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr int kRecordSize = 16 * 1024;     // the most plain text one TLS record carries
constexpr std::size_t kBatch = 64 * 1024;  // what leaves in one write at most
constexpr DWORD kPollSlice = 250;

bool IsAddress(const std::string& host)
{
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// What the certificate must name: an address in brackets ("[::1]") is that address; the
// brackets only mark it as one.
std::string CertificateName(const std::string& host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        std::string inside = host.substr(1, host.size() - 2);
        if (IsAddress(inside))
            return inside;
    }
    return host;
}

// Lower-case hex without separators; empty unless it makes 32 bytes.
std::string NormalisePin(const std::string& pin)
{
    std::string hex;
    for (char c : pin) {
        if (c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex.size() == 64 ? hex : std::string();
}

// A trust file holds some authorities, or the server's own certificate; the system's whole
// bundle is a few hundred KiB.
constexpr std::size_t kMaxTrustFileBytes = 4 << 20;

// Every certificate of a PEM text put in store: false when the text holds none, or a broken one.
bool AddCertificates(X509_STORE* store, const std::string& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    STACK_OF(X509_INFO)* infos = in ? PEM_X509_INFO_read_bio(in.get(), nullptr, nullptr, nullptr) : nullptr;
    if (infos == nullptr)
        return false;
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1)
            ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return added > 0;
}

std::shared_ptr<SSL_CTX> NewContext(const std::string* trusted)
{
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context)
        return nullptr;
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    if (trusted == nullptr)
        return SSL_CTX_set_default_verify_paths(context.get()) == 1 ? context : nullptr;
    if (!AddCertificates(SSL_CTX_get_cert_store(context.get()), *trusted))
        return nullptr;
    // Whatever the user's trust file holds is trusted as it is: the server's own certificate
    // (or an intermediate) ends the chain as well as an authority does.
    X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context.get()), X509_V_FLAG_PARTIAL_CHAIN);
    return context;
}

// A context per trust file content, made once: loading the system's authorities costs more than
// a whole handshake on loopback. The file is read whole, as only a regular file and never waited
// on, and before the lock is taken, so that no file can hold up other sessions. A changed file
// gets a new context. Null with the reason in problem when the file gives no certificate.
std::shared_ptr<SSL_CTX> ContextFor(const std::string& trustFile, std::string& problem)
{
    std::string trusted;
    std::string key;  // empty: the system's authorities
    if (!trustFile.empty()) {
        if (!ReadRegularFile(trustFile, kMaxTrustFileBytes, trusted, LinkRule::Followed)) {
            const int error = errno;
            problem = "the trust file " + trustFile + (error == EINVAL ? " is not a regular file"
                                                        : error == EFBIG ? " is larger than 4 MiB"
                                                                         : std::string(": ") + std::strerror(error));
            return nullptr;
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(trusted.data(), trusted.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
            problem = "TLS cannot be set up";
            return nullptr;
        }
        key.assign(reinterpret_cast<const char*>(digest), length);
    }
    static std::mutex mutex;
    // Kept to the end of the process and never destroyed: OpenSSL cleans itself up at exit, and a
    // context freed after that would be freed twice.
    static auto& contexts = *new std::map<std::string, std::shared_ptr<SSL_CTX>>;
    std::lock_guard lock(mutex);
    auto& slot = contexts[key];
    if (!slot)
        slot = NewContext(trustFile.empty() ? nullptr : &trusted);
    if (!slot)
        problem = trustFile.empty() ? "the system's trusted certificates cannot be read"
                                    : "no trusted certificates can be read from " + trustFile;
    return slot;
}

}  // namespace

CTlsChannel::CTlsChannel(CMailSocket& socket) : m_socket(socket) {}

CTlsChannel::~CTlsChannel()
{
    SSL_free(m_ssl);  // frees both buffers
    X509_free(m_leaf);
}

bool CTlsChannel::CheckPolicy(const TlsPolicy& policy, SessionFailure& failure)
{
    failure = {};
    failure.cause = FailureCause::InvalidOptions;
    failure.systemError = ERROR_INVALID_PARAMETER;
    if (policy.serverName.empty())
        failure.detail = "no server name to check the certificate against";
    else if (!policy.fingerprint.empty() && NormalisePin(policy.fingerprint).empty())
        failure.detail = "the pinned fingerprint is not a SHA-256 fingerprint (64 hex digits)";
    else if (ContextFor(policy.trustFile, failure.detail))
        return true;
    ERR_clear_error();
    return false;
}

std::string CTlsChannel::Fingerprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += hex;
    }
    return text;
}

int CTlsChannel::VerifyCallback(int preverifyOk, X509_STORE_CTX* store)
{
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl != nullptr ? static_cast<CTlsChannel*>(SSL_get_app_data(ssl)) : nullptr;
    return self != nullptr ? self->OnVerify(preverifyOk, store) : 0;
}

int CTlsChannel::OnVerify(int preverifyOk, X509_STORE_CTX* store)
{
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (m_leaf == nullptr && leaf != nullptr && X509_up_ref(leaf) == 1)
        m_leaf = leaf;
    if (!m_pin.empty()) {
        // A pinned certificate is trusted for itself, whatever signed it; no other is.
        std::string seen = NormalisePin(Fingerprint(leaf));
        m_pinMismatch = seen != m_pin;
        return m_pinMismatch ? 0 : 1;
    }
    if (!preverifyOk && m_verifyError == 0)
        m_verifyError = X509_STORE_CTX_get_error(store);
    return preverifyOk;
}

SessionFailure CTlsChannel::SocketFault() const { return SocketFailure(GetLastError(), m_socket.IsCancelled()); }

bool CTlsChannel::Flush(SessionFailure& failure)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(m_out, &data);
    if (length <= 0)
        return true;
    const bool sent = m_socket.SendBytes(data, static_cast<std::size_t>(length));
    if (!sent)
        failure = SocketFault();
    (void)BIO_reset(m_out);
    return sent;
}

int CTlsChannel::Feed(SessionFailure& failure)
{
    char chunk[kRecordSize];
    const int count = m_socket.ReceiveBytes(chunk, sizeof chunk);
    if (count > 0) {
        if (m_firstBytes.size() < 8)
            m_firstBytes.append(chunk, static_cast<std::size_t>(std::min<int>(count, 8)));
        BIO_write(m_in, chunk, count);
    } else if (count < 0) {
        failure = SocketFault();
    }
    return count;
}

bool CTlsChannel::Handshake(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout, SessionFailure& failure)
{
    if (!CheckPolicy(policy, failure))
        return false;
    failure = {};
    m_context = ContextFor(policy.trustFile, failure.detail);
    if (!m_context) {
        failure.cause = FailureCause::InvalidOptions;
        failure.systemError = ERROR_INVALID_PARAMETER;
        return false;
    }
    m_pin = NormalisePin(policy.fingerprint);
    m_ssl = SSL_new(m_context.get());
    m_in = BIO_new(BIO_s_mem());
    m_out = BIO_new(BIO_s_mem());
    if (m_ssl == nullptr || m_in == nullptr || m_out == nullptr) {
        BIO_free(m_in);
        BIO_free(m_out);
        m_in = m_out = nullptr;
        failure.cause = FailureCause::TlsFailed;
        failure.detail = "TLS cannot be set up";
        return false;
    }
    BIO_set_mem_eof_return(m_in, -1);  // an empty buffer means "more to come", not the end
    SSL_set_bio(m_ssl, m_in, m_out);
    SSL_set_app_data(m_ssl, this);
    SSL_set_verify(m_ssl, SSL_VERIFY_PEER, VerifyCallback);
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    m_name = CertificateName(policy.serverName);
    if (IsAddress(m_name)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, m_name.c_str());
    } else {
        SSL_set_tlsext_host_name(m_ssl, m_name.c_str());
        SSL_set1_host(m_ssl, m_name.c_str());
    }
    SSL_set_connect_state(m_ssl);

    // A failure of the connection under the handshake stands for itself, unless what was learnt
    // says more (a certificate refused, a plain-text server).
    const auto failWith = [&](SessionFailure connection, const char* detail) {
        DescribeFailure(failure);
        if (failure.cause == FailureCause::TlsFailed) {
            failure.cause = connection.cause == FailureCause::Cancelled ? FailureCause::Cancelled : FailureCause::TlsFailed;
            failure.systemError = connection.systemError;
            if (detail != nullptr)
                failure.detail = detail;
        }
        return false;
    };
    const DWORD started = GetTickCount();
    DWORD lastActivity = started;
    for (;;) {
        ERR_clear_error();
        const int result = SSL_do_handshake(m_ssl);
        // Whatever OpenSSL wrote goes out, a closing alert included.
        SessionFailure flushFailure;
        const bool flushed = Flush(flushFailure);
        if (result == 1 && flushed)
            break;
        if (!flushed)
            return failWith(flushFailure, nullptr);
        if (SSL_get_error(m_ssl, result) != SSL_ERROR_WANT_READ) {
            DescribeFailure(failure);
            return false;
        }
        // Wait for the server's next flight, bounded by the silence time-out.
        bool readable = false;
        while (!readable) {
            const DWORD now = GetTickCount();
            const DWORD silent = now - lastActivity;
            const DWORD taken = now - started;
            if (silent > silenceTimeout || taken > wholeTimeout) {
                DescribeFailure(failure);
                if (failure.cause == FailureCause::TlsFailed) {
                    const bool quiet = silent > silenceTimeout;
                    failure.detail = quiet ? "the server did not answer the TLS handshake"
                                           : "the TLS handshake did not end in time";
                    failure.wait = quiet ? WaitLimit{WaitKind::Reply, silenceTimeout}
                                         : WaitLimit{WaitKind::WholeReply, wholeTimeout};
                }
                return false;
            }
            const DWORD remaining = std::min(silenceTimeout - silent, wholeTimeout - taken);
            if (!m_socket.PollReadable(readable, std::min(kPollSlice, remaining + 1))) {
                const SessionFailure connection = SocketFault();
                failure = connection;
                failure.cause = connection.cause == FailureCause::Cancelled ? FailureCause::Cancelled : FailureCause::TlsFailed;
                failure.detail = "the connection failed during the TLS handshake";
                return false;
            }
        }
        SessionFailure feedFailure;
        const int count = Feed(feedFailure);
        if (count < 1) {
            if (count == 0)
                feedFailure.systemError = WSAECONNRESET;
            return failWith(feedFailure, "the server closed the connection during the TLS handshake");
        }
        lastActivity = GetTickCount();
    }
    // Verified once more after the handshake: the pinned certificate is the one in use.
    X509* peer = SSL_get0_peer_certificate(m_ssl);
    if (peer == nullptr) {
        failure.cause = FailureCause::Certificate;
        failure.detail = "the server presented no certificate";
        failure.systemError = kErrorCertificateOther;
        return false;
    }
    if (!m_pin.empty() && NormalisePin(Fingerprint(peer)) != m_pin) {
        m_pinMismatch = true;
        DescribeFailure(failure);
        return false;
    }
    return true;
}

void CTlsChannel::DescribeFailure(SessionFailure& failure) const
{
    const bool plainReply = m_firstBytes.size() >= 4 && std::isdigit(static_cast<unsigned char>(m_firstBytes[0]))
                            && std::isdigit(static_cast<unsigned char>(m_firstBytes[1]))
                            && std::isdigit(static_cast<unsigned char>(m_firstBytes[2]))
                            && (m_firstBytes[3] == ' ' || m_firstBytes[3] == '-');
    failure = {};
    if (m_pinMismatch) {
        failure.cause = FailureCause::Certificate;
        failure.detail = "the certificate is not the pinned one";
        failure.fingerprint = Fingerprint(m_leaf);
        failure.systemError = kErrorCertificateOther;
    } else if (m_verifyError != 0) {
        failure.cause = FailureCause::Certificate;
        failure.detail = CertificateReason(m_verifyError, m_leaf, m_name);
        failure.fingerprint = Fingerprint(m_leaf);
        failure.systemError = CertificateError(m_verifyError);
    } else if (plainReply) {
        failure.cause = FailureCause::PlainTextServer;
        failure.detail = "the server answered the TLS handshake with a plain-text greeting";
    } else {
        failure.cause = FailureCause::TlsFailed;
        const unsigned long error = ERR_peek_last_error();
        const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
        failure.detail = std::string("the TLS handshake failed") + (reason != nullptr ? ": " : "") +
                         (reason != nullptr ? reason : "");
        failure.systemError = kErrorTlsProtocol;
    }
    ERR_clear_error();
}

bool CTlsChannel::Send(const char* data, std::size_t length, SessionFailure& failure)
{
    std::size_t done = 0;
    while (done < length) {
        const int piece = static_cast<int>(std::min<std::size_t>(length - done, kRecordSize));
        ERR_clear_error();
        const int written = SSL_write(m_ssl, data + done, piece);
        if (written <= 0) {
            ERR_clear_error();
            failure = SocketFailure(kErrorTlsProtocol, m_socket.IsCancelled());
            return false;
        }
        done += static_cast<std::size_t>(written);
        if (BIO_ctrl_pending(m_out) >= kBatch && !Flush(failure))
            return false;
    }
    return Flush(failure);
}

int CTlsChannel::Receive(char* buffer, int capacity, SessionFailure& failure)
{
    int total = 0;
    m_mayHaveMore = false;
    while (total < capacity) {
        ERR_clear_error();
        const int count = SSL_read(m_ssl, buffer + total, capacity - total);
        if (count > 0) {
            total += count;
            continue;
        }
        const int error = SSL_get_error(m_ssl, count);
        // Post-handshake messages (session tickets, key updates) may want an answer.
        if (!Flush(failure))
            return total > 0 ? total : SOCKET_ERROR;
        if (error == SSL_ERROR_ZERO_RETURN)
            return total;  // close_notify: 0 once what came before it is taken
        if (error != SSL_ERROR_WANT_READ) {
            ERR_clear_error();
            if (total > 0)
                return total;
            failure = SocketFailure(kErrorTlsProtocol, m_socket.IsCancelled());
            return SOCKET_ERROR;
        }
        bool readable = false;
        if (total > 0)
            return total;
        if (!m_socket.PollReadable(readable, 0)) {
            failure = SocketFault();
            return SOCKET_ERROR;
        }
        if (!readable)
            return kNothingYet;
        const int fed = Feed(failure);
        if (fed < 1)
            return fed;  // the server closed without close_notify, or the socket failed
    }
    m_mayHaveMore = true;
    return total;
}

bool CTlsChannel::HasBufferedData() const
{
    return m_ssl != nullptr && (m_mayHaveMore || SSL_pending(m_ssl) > 0);
}

void CTlsChannel::Close()
{
    if (m_ssl == nullptr)
        return;
    ERR_clear_error();
    SSL_shutdown(m_ssl);
    SessionFailure ignored;  // nothing is awaited, nothing is told
    Flush(ignored);
    ERR_clear_error();
}
