// FTP client: the few operations the publish road needs, behind an interface
// so that the upload can be driven by a scripted client in tests. It speaks
// FTP, FTP with TLS (explicit, AUTH TLS, for the control and every data
// connection, never falling back to the clear) and SFTP.
//
// Every remote path is absolute ("/a/b"): the client keeps the current
// folder itself and resolves relative names against it, so an operation
// never depends on where an earlier one left the server.
//
// Failures are exceptions of four kinds: the host cannot be reached
// (EFtpConnectError), the server answered with an error reply
// (EFtpReplyError, with the reply's code), the user stopped the operation
// (EFtpAbort, which callers pass over in silence), and an operation without
// a live connection (EFtpNotConnected, also raised when the server dropped
// the connection). A connection that could not be trusted is refused before
// anything is sent over it: a certificate that did not pass
// (EFtpCertificateError) and an SFTP host key that is not known or has
// changed (EFtpHostKeyError) each say what they were. Anything else, such
// as a reply or a listing longer than the client reads, is a plain
// EFtpError. Every text but the abort's is
// meant for the user: it names the operation and, where the server said
// something, quotes its reply.
//
// What the client reads from a server is bounded (see the ceilings below);
// going past a ceiling ends the operation and the session.
//
// Credentials never appear in a message, a URL or a log.
//
// A value that goes on a command line (a user name, a password, a host, a
// path) never holds a control character: a line break in it would end the
// command there and hand the rest to the server as a command of its own.
// Every operation checks its values before anything is sent and refuses the
// operation, naming the value, when one holds such a character.
#pragma once

#include "base/Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kavro {

class EFtpError : public Exception {
public:
    explicit EFtpError(const QString& message) : Exception(message.toStdString()) {}
    QString Text() const { return QString::fromStdString(Message()); }
};
class EFtpConnectError : public EFtpError {
public:
    using EFtpError::EFtpError;
};
class EFtpReplyError : public EFtpError {
public:
    EFtpReplyError(int code, const QString& message, const QString& reply = QString())
        : EFtpError(message), ReplyCode(code), Reply(reply)
    {
    }
    int ReplyCode;
    // The server's reply line as it may be shown (see QuotedFtpReply).
    QString Reply;
};
class EFtpAbort : public EFtpError {
public:
    using EFtpError::EFtpError;
};
class EFtpNotConnected : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// A server certificate that did not pass the checks.
struct TCertificateInfo {
    QString Subject;  // who it is for
    QString Issuer;   // who signed it
    QString Sha256;   // its fingerprint, "AB:CD:..."
    QString Pin;      // the same, as it is remembered: lower-case hexadecimal
    QString Problem;  // why it did not pass
    // Another certificate than the one the user trusts for the route.
    bool Changed = false;
};
class EFtpCertificateError : public EFtpError {
public:
    EFtpCertificateError(const QString& message, TCertificateInfo certificate)
        : EFtpError(message), Certificate(std::move(certificate))
    {
    }
    TCertificateInfo Certificate;
};

// An SFTP server's host key that is not known for its host and port.
struct THostKeyInfo {
    QString Host;
    int Port = 22;
    QString Type;         // "ssh-ed25519", "ecdsa-sha2-nistp256", ...
    QString Fingerprint;  // "SHA256:" and the base64 of its digest, as OpenSSH shows it
    // Another key than the one known for the host and port.
    bool Changed = false;
    QString KnownHostsFile;
};
class EFtpHostKeyError : public EFtpError {
public:
    EFtpHostKeyError(const QString& message, THostKeyInfo key) : EFtpError(message), Key(std::move(key)) {}
    THostKeyInfo Key;
};

// An SFTP login by key that could not be tried or did not get past the
// key itself: the key file cannot be read, is locked and no passphrase was
// given, or the passphrase did not unlock it; no SSH agent is there.
// Raised before the server saw a key.
class EFtpKeyError : public EFtpError {
public:
    enum class TKind { Unreadable, NeedsPassphrase, WrongPassphrase, NotAKey, NoAgent };
    EFtpKeyError(const QString& message, TKind kind) : EFtpError(message), Kind(kind) {}
    TKind Kind;
};

// The replies to one operation, all their lines together: a greeting or a
// welcome banner is a few lines; a server that goes on is not answering.
inline constexpr qsizetype kFtpMaxReplyBytes = 64 * 1024;
// The part of a reply line kept to quote in a message.
inline constexpr qsizetype kFtpMaxQuotedReply = 512;
// One listing: a folder of ten thousand pages lists in about a megabyte.
inline constexpr qsizetype kFtpMaxListingBytes = 8 * 1024 * 1024;

// Whether a value may go on an FTP command line: false when it holds a C0
// control character (CR, LF and NUL among them) or DEL.
bool FtpTextAllowed(const QString& value);

// A server's reply as it is shown to the user: printable characters only,
// at most kFtpMaxQuotedReply of them.
QString QuotedFtpReply(const QByteArray& reply);

enum class TFtpTransferType { ASCII, Binary };
enum class TFtpProtocol { Ftp, FtpTls, Sftp };
// How an SFTP login proves itself: the password, a key the SSH agent holds,
// or a private key file (the password then unlocks it, when it needs one;
// it goes to no server).
enum class TSshLogin { Password, Agent, KeyFile };

// Whether a private key file is locked with a passphrase (OpenSSH's own
// form, or PEM marked as encrypted); nullopt when it cannot be read, with
// the reason in `why`.
std::optional<bool> SshKeyFileLocked(const QString& path, QString* why = nullptr);
// Whether this libcurl can log in with a key the SSH agent holds.
bool SshAgentSupported();

struct TFtpSettings {
    TFtpProtocol Protocol = TFtpProtocol::Ftp;
    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    bool Passive = false;
    // The proxy is an FTP proxy that forwards the login: the client connects
    // to it, logs in to it when a proxy user name is given, and reaches the
    // server with "USER name@host[:port]" and the server's password.
    bool UseProxy = false;
    QString ProxyHost;
    int ProxyPort = 21;
    QString ProxyUsername;
    QString ProxyPassword;
    // A host that does not answer within this time counts as unreachable; a
    // transfer slower than one byte a second for LowSpeedSeconds fails.
    int ConnectTimeoutSeconds = 30;
    int LowSpeedSeconds = 60;
    // FTP with TLS: the SHA-256 (hexadecimal) of the certificate the user
    // trusts for this route, which passes where the checks would not; ""
    // for none.
    QString TrustedCertificate;
    // SFTP: the known hosts file (OpenSSH's form) the server's key must be
    // in; the fingerprint of a key the user agreed to a moment ago, which
    // goes into that file when the server shows it; the way to log in.
    QString KnownHostsFile;
    QString AcceptedHostKey;
    TSshLogin SshLogin = TSshLogin::Password;
    QString SshKeyFile;
};

struct TFtpListEntry {
    bool IsFolder = false;
    QString Name;
};

// Parses the lines of a detailed listing (the Unix form most servers send,
// and the DOS form with "<DIR>"); lines it cannot read are left out.
QList<TFtpListEntry> ParseFtpListing(const QByteArray& listing);

class TFtpClient {
public:
    virtual ~TFtpClient() = default;

    // Connects and logs in. A client that is connected is disconnected first.
    virtual void Connect(const TFtpSettings& settings) = 0;
    virtual bool Connected() const = 0;
    // Logins made since the client was created (one per Connect that got
    // that far).
    virtual int LoginCount() const = 0;

    virtual void ChangeDir(const QString& path) = 0;
    virtual QString CurrentDir() const = 0;
    virtual void MakeDir(const QString& path) = 0;
    // Names only (NLST) and the detailed listing (LIST), parsed.
    virtual QStringList ListNames(const QString& path) = 0;
    virtual QList<TFtpListEntry> List(const QString& path) = 0;
    virtual void SetTransferType(TFtpTransferType type) = 0;
    // Stores the bytes under the name, replacing a file of that name.
    virtual void Store(const QByteArray& data, const QString& remoteName) = 0;
    // MKD, where a refusal is no failure when the folder is there after all
    // (it can be listed); a busy server's refusal (421) or a full one's (452,
    // 552) always is. True when the folder was made here.
    bool MakeDirUnlessThere(const QString& path);
    // MakeDirUnlessThere(folder), then Store(data, remoteName). A client may
    // send the two in one request, so that a new folder costs the server its
    // MKD and nothing more; the outcome is the same. True when the folder
    // was made here (not found there already).
    virtual bool MakeDirAndStore(const QString& folder, const QByteArray& data, const QString& remoteName);
    // Removes a file (DELE) and an empty folder (RMD).
    virtual void Delete(const QString& path) = 0;
    virtual void RemoveDir(const QString& path) = 0;
    // Ends the session (ABOR when a transfer may be running, then QUIT);
    // nothing when not connected. Never throws.
    virtual void Disconnect() = 0;

    // Asks a running or the next operation to stop; it then fails with
    // EFtpAbort. Safe to call from anything the event pump runs, and from
    // any thread.
    void RequestStop() { stop_ = true; }
    void ClearStop() { stop_ = false; }
    bool StopRequested() const { return stop_; }

    // Called often while an operation waits on the network (every few
    // milliseconds, however the server behaves), so that the windows stay
    // responsive: the caller processes pending events there. It must not
    // call the client but to stop it.
    std::function<void()> OnIdle;

    // The absolute form of a path relative to the current folder.
    QString AbsolutePath(const QString& path) const;

protected:
    // Whether the folder whose MKD was refused is there all the same.
    bool RefusedFolderIsThere(const EFtpReplyError& refusal, const QString& path);

    std::atomic<bool> stop_{false};
};

// The client over libcurl: one easy handle, reused for every operation, so
// a publish logs in once.
std::unique_ptr<TFtpClient> CreateCurlFtpClient();

} // namespace kavro
