#pragma once
// Why a server's certificate failed verification, in words a person can check, and the last
// error that goes with it.
#include "platform/last_error.h"

#include <string>
#include <string_view>

typedef struct x509_st X509;

// A verification error of OpenSSL (X509_V_ERR_...) about certificate, which was presented for
// serverName: "the certificate has expired (on 2021-01-01)", "the certificate is for
// other.example, not localhost", "the certificate is not signed by a trusted authority", ...
std::string CertificateReason(long verifyError, X509* certificate, std::string_view serverName);
DWORD CertificateError(long verifyError);
