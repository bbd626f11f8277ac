// What the user decided to trust about servers, kept beside the program's
// other settings and never in a website file: for FTP with TLS, the one
// certificate trusted for a server (its host and port) where the checks
// would not pass it; for SFTP, the host keys known, in OpenSSH's known hosts
// form; and how the user logs in to an SFTP account from this computer
// (password, SSH agent or a key file of theirs).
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

// Fills SshLogin and SshKeyFile of the details with what is kept for their
// SFTP account; a password login when nothing is.
void ReadSshLogin(TIConnectionDetails& details);
// Keeps the details' way to log in for their SFTP account (nothing for
// another protocol). False when it could not be kept.
[[nodiscard]] bool KeepSshLogin(const TIConnectionDetails& details);

} // namespace kavro
