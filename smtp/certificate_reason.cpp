/*
 * Turns an OpenSSL verification error into a sentence naming what failed, and into a matching
 * last-error code. CertificateReason picks its wording per error and reads details from the
 * certificate: DateOf supplies the expiry or start date, and NamesOf supplies the names the
 * certificate covers. Any other error falls back to IsUntrusted's grouping, then to OpenSSL's own
 * error text. CertificateError maps the same errors onto four codes, so both functions group an
 * error the same way.
 */
#include "smtp/certificate_reason.h"

#include "smtp/session_errors.h"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// "2021-01-01", or empty when the time cannot be read.
std::string DateOf(const ASN1_TIME* time)
{
    std::tm parts{};
    // ASN1_TIME_to_tm returns 1 on success; any other result, or a null time, gives the empty
    // string, which callers read as no date to show.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    char text[40];
    // struct tm counts years from 1900 and months from 0, so tm_year 121, tm_mon 0 and tm_mday 1
    // print 2021-01-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

// The DNS names and addresses the certificate is for, at most a few, comma-separated.
std::string NamesOf(X509* certificate)
{
    constexpr int kMostNames = 3;
    std::string names;
    // The subjectAltName extension is decoded into a new stack, freed below; without one, count
    // stays 0 and only the common name is tried.
    auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    const int count = general != nullptr ? sk_GENERAL_NAME_num(general) : 0;
    int shown = 0;
    for (int i = 0; i < count && shown < kMostNames; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(general, i);
        std::string text;
        if (name->type == GEN_DNS) {
            const ASN1_IA5STRING* dns = name->d.dNSName;
            text.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                        static_cast<std::size_t>(ASN1_STRING_length(dns)));
        } else if (name->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* ip = name->d.iPAddress;
            const int length = ASN1_STRING_length(ip);
            char address[INET6_ADDRSTRLEN] = {};
            // Only 4-byte and 16-byte addresses are converted; any other length, or a failed
            // inet_ntop, leaves text empty and the entry is skipped.
            if ((length == 4 || length == 16)
                && ::inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(ip), address, sizeof address))
                text = address;
        }
        // Names are shown only as printable text: a certificate is outside input.
        bool printable = !text.empty();
        // Every byte must lie strictly between space and DEL, so blanks, control characters and
        // bytes with the high bit set (negative as char) all reject the name.
        for (char c : text)
            printable = printable && c > 0x20 && c < 0x7f;
        if (!printable)
            continue;
        names += (shown++ == 0 ? "" : ", ") + text;
    }
    GENERAL_NAMES_free(general);
    // The subject's common name is used only when no alternative name was shown.
    if (names.empty()) {
        char common[256] = {};
        if (X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, common, sizeof common) > 0)
            names = common;
    }
    return names;
}

bool IsUntrusted(long error)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string CertificateReason(long verifyError, X509* certificate, std::string_view serverName)
{
    switch (verifyError) {
    case X509_V_ERR_CERT_HAS_EXPIRED: {
        const std::string date = certificate != nullptr ? DateOf(X509_get0_notAfter(certificate)) : "";
        return "the certificate has expired" + (date.empty() ? "" : " (on " + date + ")");
    }
    case X509_V_ERR_CERT_NOT_YET_VALID: {
        const std::string date = certificate != nullptr ? DateOf(X509_get0_notBefore(certificate)) : "";
        return "the certificate is not valid yet" + (date.empty() ? "" : " (from " + date + ")");
    }
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: {
        const std::string names = certificate != nullptr ? NamesOf(certificate) : "";
        return "the certificate is for " + (names.empty() ? std::string("another name") : names) + ", not " +
               std::string(serverName);
    }
    // Handled here so that a self-signed leaf gets its own wording, even though IsUntrusted also
    // lists this error.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return "the certificate is self-signed and not trusted";
    default:
        break;
    }
    if (IsUntrusted(verifyError))
        return "the certificate is not signed by a trusted authority";
    return std::string("the certificate was refused: ") + X509_verify_cert_error_string(verifyError);
}

DWORD CertificateError(long verifyError)
{
    switch (verifyError) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return kErrorCertificateExpired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return kErrorCertificateName;
    default:
        return IsUntrusted(verifyError) ? kErrorCertificateUntrusted : kErrorCertificateOther;
    }
}
