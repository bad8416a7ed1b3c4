#pragma once
// The thread's last error for faults of TLS and of the session's policy, beside the socket and
// reply errors of platform/last_error.h. The numbers are the platform's own for the same faults
// (ERROR_ACCESS_DENIED, ERROR_NOT_SUPPORTED and the secure channel's SEC_E_ codes).
#include "platform/last_error.h"

inline constexpr DWORD kErrorPolicyRefused = 5;                  // a password would go out without TLS
inline constexpr DWORD kErrorNotOffered = 50;                    // the server lacks STARTTLS or a usable login
inline constexpr DWORD kErrorCertificateName = 0x80090322;       // the certificate names another host
inline constexpr DWORD kErrorCertificateUntrusted = 0x80090325;  // no trusted authority signed it
inline constexpr DWORD kErrorTlsProtocol = 0x80090326;           // a malformed handshake or record, injected bytes
inline constexpr DWORD kErrorCertificateOther = 0x80090327;      // another fault of the certificate, a pin mismatch
inline constexpr DWORD kErrorCertificateExpired = 0x80090328;    // expired, or not valid yet
