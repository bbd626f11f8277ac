// What the user decided to trust about servers, kept beside the program's
// other settings and never in a website file: for FTP with TLS, the one
// certificate trusted for a server (its host and port) where the checks
// would not pass it; for SFTP, the host keys known, in OpenSSH's known hosts
// form.
#pragma once

#include <QString>

namespace kavro {

class TIConnectionDetails;

// The SHA-256 (hexadecimal) of the certificate trusted for the details'
// server, "" for none.
QString TrustedCertificate(const TIConnectionDetails& details);
// Trusts the certificate for the details' server, in place of any other.
// False when it could not be kept.
[[nodiscard]] bool TrustCertificate(const TIConnectionDetails& details, const QString& pin);
// The known hosts file SFTP checks a server's key against.
QString KnownHostsFile();

} // namespace kavro
