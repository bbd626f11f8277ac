// The check of a server's certificate for FTP with TLS, installed on every
// TLS connection libcurl opens for the client (the control connection and
// each data connection alike), through OpenSSL's own verification: the
// chain against the system's authorities and the name against the host the
// user gave; or else the one certificate the user chose to trust for that
// route, known by its SHA-256. A certificate that passes neither is refused
// during the handshake, before anything (a password among it) is sent, and
// what it is (who it is for, who signed it, its fingerprint, why it did not
// pass) is kept to show the user.
//
// OpenSSL is the one libcurl brings with it: it is reached once libcurl is
// loaded, never at start.
#pragma once

#include "platform/ftp/FtpClient.h"

#include <QString>

#include <mutex>
#include <optional>

struct x509_store_ctx_st;

namespace kavro {

class TTlsCheck {
public:
    // Whether OpenSSL can be reached. Without it libcurl's own checks hold
    // and no certificate can be trusted by hand.
    static bool Available();

    // Before a connection: the host its certificate must name and the
    // SHA-256 (hexadecimal) of the certificate the user trusts for the
    // route, "" for none.
    void Reset(const QString& host, const QString& pinned);
    // Called by libcurl's context callback for each TLS connection, on the
    // thread that runs libcurl. False when the check could not be put in
    // place (the connection is then refused).
    bool Install(void* sslContext);
    // The certificate the last connection refused, if one was.
    std::optional<TCertificateInfo> Refused() const;

private:
    static int Verify(int ok, x509_store_ctx_st* store);
    void Note(const TCertificateInfo& refused);

    mutable std::mutex mutex_;
    QByteArray host_;
    QString pinned_;
    std::optional<TCertificateInfo> refused_;
};

// The SHA-256 of a certificate as the user compares it: upper-case
// hexadecimal pairs apart by colons.
QString CertificateFingerprint(const QByteArray& der);

} // namespace kavro
