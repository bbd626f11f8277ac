// The FTP client over libcurl.
//
// One easy handle does every operation of a session and one multi handle
// keeps its connection between them, so the session logs in once.
//
// Every libcurl call runs on a thread of the client's own, while the
// calling thread (the window's) waits for it and calls OnIdle every few
// milliseconds: libcurl blocks inside some of its calls (it waits up to a
// minute for the reply that ends an upload, and for the answer to QUIT),
// and no server may hold the window that long. Stop, seen by the waiting
// thread, wakes libcurl and shuts the session's sockets down, which ends
// whatever it waits for at once. Nothing runs inside a libcurl callback
// but the flag tests and the counting of the server's bytes.
//
// Once logged in, the client refuses every new control connection: were the
// server to drop the session, libcurl would otherwise log in again behind
// our back; instead the operation fails as "not connected".
//
// Paths go to libcurl as URLs whose first segment is an escaped "/", which
// makes them absolute; every segment is escaped. Over SFTP a path is the
// login's home folder and the path below it, as an FTP login's root is
// where its paths begin.
//
// FTP with TLS asks for TLS on the control and every data connection and
// fails where the server will not have it, never falling back to the
// clear. Each TLS connection is checked by TTlsCheck (the system's
// authorities and the host's name, or the certificate the user trusts for
// the route). An SFTP server's key is checked against the known hosts file
// the settings name; a key not there, or another than the one there, ends
// the connection before the login. User names and passwords
// are given through CURLOPT_USERNAME and CURLOPT_PASSWORD, never in a URL,
// and nothing the client sends is recorded: only the server's replies are
// read, for the text of an error.
//
// The server's bytes are counted as they come: the reply lines of an
// operation through the debug callback, a listing through the write
// callback. Past a ceiling the callback raises a flag that ends the transfer
// (the write callback at once, the rest at the next turn of the loop), and
// the session with it, since its replies can no longer be told apart.
#include "platform/ftp/FtpClient.h"

#include "platform/ftp/TlsTrust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kavro {

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray escapeSegment(const QString& segment)
{
    return QUrl::toPercentEncoding(segment);
}

// "/a/b" → "%2Fa/b"; the root is "%2F".
QByteArray urlPath(const QString& absolute, bool asFolder)
{
    QByteArray out("%2F");
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += escapeSegment(parts[i]);
    }
    if (asFolder)
        out += '/';
    return out;
}

// "/home/web" and "/a b/c" → "/home/web/a%20b/c": an SFTP path under the
// login's home folder.
QByteArray sftpPath(const QString& home, const QString& absolute, bool asFolder)
{
    QByteArray out;
    for (const QString& part : (home + QLatin1Char('/') + absolute).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out += '/' + escapeSegment(part);
    if (out.isEmpty() || asFolder)
        out += '/';
    return out;
}

// A path as an SFTP command takes it: in double quotes, the quote and the
// backslash escaped.
QByteArray sftpQuoted(const QString& home, const QString& absolute)
{
    QString path;
    for (const QString& part : (home + QLatin1Char('/') + absolute).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path += QLatin1Char('/') + part;
    if (path.isEmpty())
        path = QStringLiteral("/");
    QByteArray out = "\"";
    for (const char c : path.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The type name an SSH key blob begins with ("ssh-ed25519"), "" when it
// does not hold one.
QString sshKeyType(const QByteArray& blob)
{
    if (blob.size() < 4)
        return {};
    const quint32 length = (quint32(uchar(blob[0])) << 24) | (quint32(uchar(blob[1])) << 16)
        | (quint32(uchar(blob[2])) << 8) | quint32(uchar(blob[3]));
    if (length == 0 || length > 64 || qsizetype(length) > blob.size() - 4)
        return {};
    const QByteArray name = blob.mid(4, qsizetype(length));
    for (const char c : name) {
        if (c < 0x21 || c > 0x7e)
            return {};
    }
    return QString::fromLatin1(name);
}

QString normalise(const QString& absolute)
{
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& p : parts) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << p;
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

class TCurlFtpClient final : public TFtpClient {
public:
    TCurlFtpClient()
    {
        globalInit();
        makeHandles();
        worker_ = std::thread([this] { workerLoop(); });
    }
    ~TCurlFtpClient() override
    {
        // What OnIdle reaches may be gone by now; a session still open gets
        // its moment for QUIT all the same.
        OnIdle = nullptr;
        runOnWorker([this] { freeHandles(); }, nullptr, kQuitGrace);
        {
            std::lock_guard lock(jobMutex_);
            quit_ = true;
        }
        jobReady_.notify_one();
        worker_.join();
    }

    void Connect(const TFtpSettings& settings) override
    {
        refuseControl(settings.Host, QStringLiteral("the FTP host address"));
        refuseControl(settings.Username, QStringLiteral("the username"));
        refuseControl(settings.Password, QStringLiteral("the password"));
        if (settings.UseProxy) {
            refuseControl(settings.ProxyHost, QStringLiteral("the proxy's server address"));
            refuseControl(settings.ProxyUsername, QStringLiteral("the proxy's username"));
            refuseControl(settings.ProxyPassword, QStringLiteral("the proxy's password"));
        }
        const bool sftp = settings.Protocol == TFtpProtocol::Sftp;
        // An SFTP server's key is always checked: without a file to check it
        // against, nothing is sent.
        if (sftp && settings.KnownHostsFile.isEmpty())
            throw EFtpError(QStringLiteral("Nothing was sent to the server: there is no list of known host keys to "
                                           "check its key against."));
        if (sftp)
            checkSshLogin(settings);
        Disconnect();
        settings_ = settings;
        settings_.UseProxy = settings.UseProxy && !sftp;
        const QString host = settings_.UseProxy ? settings.ProxyHost : settings.Host;
        const int port = settings_.UseProxy ? settings.ProxyPort : settings.Port;
        QByteArray hostPart = QUrl::toAce(host);
        if (hostPart.isEmpty())
            hostPart = host.toUtf8();
        if (hostPart.contains(':'))
            hostPart = '[' + hostPart + ']';
        base_ = (sftp ? "sftp://" : "ftp://") + hostPart + ':' + QByteArray::number(port);
        // The known hosts file names the host as the URL does.
        hostPattern_ = port == 22 ? QUrl::toAce(host) : '[' + QUrl::toAce(host) + "]:" + QByteArray::number(port);
        if (!sftp)
            base_ += '/';
        controlPort_ = port;
        home_.clear();
        hostKey_.reset();
        tls_.Reset(host, settings.TrustedCertificate);
        configureProtocol();

        // Through the proxy the server is named in the user name; the
        // proxy's own login, when it has one, comes first.
        QByteArray user = settings.Username.toUtf8();
        // A key's passphrase unlocks the key here and goes to no server.
        QByteArray password = sftp && settings.SshLogin != TSshLogin::Password ? QByteArray()
                                                                                : settings.Password.toUtf8();
        QList<QByteArray> afterLogin;
        if (settings_.UseProxy) {
            QByteArray target = settings.Username.toUtf8() + '@' + settings.Host.toUtf8();
            if (settings.Port != 21)
                target += ':' + QByteArray::number(settings.Port);
            if (!settings.ProxyUsername.isEmpty()) {
                user = settings.ProxyUsername.toUtf8();
                password = settings.ProxyPassword.toUtf8();
                afterLogin << "USER " + target << "PASS " + settings.Password.toUtf8();
            } else {
                user = target;
            }
        }
        curl_easy_setopt(easy_, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy_, CURLOPT_PASSWORD, password.constData());
        wipe(user);
        wipe(password);
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, long(settings.ConnectTimeoutSeconds));
        curl_easy_setopt(easy_, CURLOPT_FTP_RESPONSE_TIMEOUT, long(settings.LowSpeedSeconds));
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, long(settings.LowSpeedSeconds));
        // With TLS the data connections are the client's to open: libcurl
        // here does not secure one the server opens (active mode), and sends
        // nothing over it.
        curl_easy_setopt(easy_, CURLOPT_FTPPORT,
                         settings.Passive || settings.Protocol == TFtpProtocol::FtpTls ? nullptr : "-");
        current_ = QStringLiteral("/");

        prepare(QStringLiteral("Logging in to ") + settings.Host);
        curl_slist* quote = nullptr;
        for (QByteArray& line : afterLogin) {
            quote = curl_slist_append(quote, line.constData());
            wipe(line);
        }
        // Over SFTP the entry point is the home folder, whose path the
        // session's paths begin with.
        if (sftp)
            quote = curl_slist_append(quote, "pwd");
        curl_easy_setopt(easy_, CURLOPT_QUOTE, quote);
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        // The session's entry point: no CWD, only the login (and PWD).
        const CURLcode rc = perform(sftp ? base_ + "/~/" : base_);
        curl_easy_setopt(easy_, CURLOPT_QUOTE, nullptr);
        wipeList(quote);
        curl_slist_free_all(quote);
        long connects = 0;
        curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects);
        if (rc == CURLE_OK || rc == CURLE_QUOTE_ERROR || rc == CURLE_LOGIN_DENIED)
            logins_ += connects > 0 ? 1 : 0;
        if (rc == CURLE_QUOTE_ERROR && !sftp) {
            // The server refused the login that the proxy forwarded.
            throwFor(CURLE_LOGIN_DENIED);
        }
        throwFor(rc);
        if (sftp) {
            home_ = homeFolder();
            if (home_.isEmpty())
                throw EFtpError(failed(QStringLiteral("the server did not say where the login's home folder is.")));
        }
        connected_ = true;
    }

    bool Connected() const override { return connected_; }
    int LoginCount() const override { return logins_; }

    void ChangeDir(const QString& path) override
    {
        refusePath(path, QStringLiteral("folder"));
        const QString target = normalise(AbsolutePath(path));
        requireConnection();
        prepare(QStringLiteral("Entering the folder ") + target);
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        throwFor(perform(url(target, true)));
        current_ = target;
    }

    QString CurrentDir() const override { return current_; }

    void MakeDir(const QString& path) override
    {
        refusePath(path, QStringLiteral("folder"));
        const QString target = normalise(AbsolutePath(path));
        requireConnection();
        prepare(QStringLiteral("Making the folder ") + target);
        if (sftp()) {
            command("mkdir ", target);
            return;
        }
        // The request itself changes no folder (files are stored by their
        // full path), so a new folder costs its MKD and nothing more.
        curl_slist* quote = mkdQuote(target);
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy_, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        const CURLcode rc = perform(base_);
        curl_easy_setopt(easy_, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(quote);
        if (const std::optional<EFtpReplyError> refused = quoteRefusal(rc))
            throw *refused;
        throwFor(rc);
    }

    // The MKD goes first in the request that stores the file: one request
    // for the two, where MakeDir and Store would be one each, and the same
    // outcome.
    bool MakeDirAndStore(const QString& folder, const QByteArray& data, const QString& remoteName) override
    {
        // An SFTP command's failure cannot be told from the request's: the
        // two go one after the other.
        if (sftp())
            return TFtpClient::MakeDirAndStore(folder, data, remoteName);
        refusePath(folder, QStringLiteral("folder"));
        refusePath(remoteName, QStringLiteral("file"));
        const QString made = normalise(AbsolutePath(folder));
        const QString target = normalise(AbsolutePath(remoteName));
        requireConnection();
        prepare(QStringLiteral("Making the folder ") + made);
        curl_slist* quote = mkdQuote(made);
        const CURLcode rc = send(data, target);
        curl_easy_setopt(easy_, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(quote);
        const std::optional<EFtpReplyError> refused = quoteRefusal(rc);
        operation_ = QStringLiteral("Sending the file ") + target;
        if (!refused) {
            throwFor(rc);
            return true;
        }
        // A refused MKD is judged as MakeDirUnlessThere judges it, with the
        // STOR that followed it.
        if (rc == CURLE_OK && RefusedFolderIsThere(*refused, folder))
            return false;
        if (rc != CURLE_OK) {
            try {
                throwFor(rc);
            } catch (const EFtpReplyError&) {
                if (RefusedFolderIsThere(*refused, folder))
                    throw;
            }
        }
        throw *refused;
    }

    void Delete(const QString& path) override { remove(path, QStringLiteral("file"), "rm ", "DELE "); }

    void RemoveDir(const QString& path) override { remove(path, QStringLiteral("folder"), "rmdir ", "RMD "); }

    QStringList ListNames(const QString& path) override
    {
        const QByteArray bytes = listing(path, true);
        QStringList names;
        for (const QByteArray& line : bytes.split('\n')) {
            QString name = QString::fromUtf8(line).trimmed();
            if (name.isEmpty())
                continue;
            // Some servers answer with paths; the name is the last part.
            const int slash = name.lastIndexOf(QLatin1Char('/'));
            if (slash >= 0)
                name = name.mid(slash + 1);
            if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
                names << name;
        }
        return names;
    }

    QList<TFtpListEntry> List(const QString& path) override
    {
        return ParseFtpListing(listing(path, false));
    }

    void SetTransferType(TFtpTransferType type) override { type_ = type; }

    void Store(const QByteArray& data, const QString& remoteName) override
    {
        refusePath(remoteName, QStringLiteral("file"));
        const QString target = normalise(AbsolutePath(remoteName));
        requireConnection();
        prepare(QStringLiteral("Sending the file ") + target);
        throwFor(send(data, target));
    }

    void Disconnect() override
    {
        if (busy_) {
            // Called from an event handler during an operation: the running
            // operation stops and the session ends when it returns.
            RequestStop();
            return;
        }
        connected_ = false;
        // Closing the handles sends QUIT on a live connection, and waits
        // for its answer a moment at most.
        busy_ = true;
        runOnWorker(
            [this] {
                freeHandles();
                makeHandles();
            },
            nullptr, kQuitGrace);
        busy_ = false;
    }

private:
    static void wipe(QByteArray& bytes)
    {
        if (!bytes.isEmpty())
            std::memset(bytes.data(), 0, size_t(bytes.size()));
        bytes.clear();
    }
    static void wipeList(curl_slist* list)
    {
        for (curl_slist* l = list; l; l = l->next)
            std::memset(l->data, 0, std::strlen(l->data));
    }

    void makeHandles()
    {
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        // Every file is a few short commands and replies: no small packet
        // may wait for the one before it to be acknowledged.
        curl_easy_setopt(easy_, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy_, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(easy_, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
        curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &TCurlFtpClient::readCallback);
        curl_easy_setopt(easy_, CURLOPT_READDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &TCurlFtpClient::writeCallback);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &TCurlFtpClient::progressCallback);
        curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &TCurlFtpClient::debugCallback);
        curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
        // The debug callback is the only way to the server's reply texts; it
        // keeps nothing but the last reply line.
        curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &TCurlFtpClient::openSocketCallback);
        curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, &TCurlFtpClient::closeSocketCallback);
        curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, this);
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    }

    void freeHandles()
    {
        if (easy_)
            curl_easy_cleanup(easy_);
        if (multi_)
            curl_multi_cleanup(multi_);
        easy_ = nullptr;
        multi_ = nullptr;
    }

    // Before anything is sent: a settings value is named, never quoted (it
    // may be a password); a path is quoted with its control characters
    // made visible.
    static void refuseControl(const QString& value, const QString& field)
    {
        if (FtpTextAllowed(value))
            return;
        throw EFtpError(QStringLiteral("Nothing was sent to the server: ") + field
                        + QStringLiteral(" holds a line break or another control character, which the server would "
                                         "take as the start of a command of its own. Please correct it in Publish "
                                         "Options."));
    }
    // A file or folder taken off the server, by the command of the protocol.
    void remove(const QString& path, const QString& kind, const char* sftpCommand, const char* ftpCommand)
    {
        refusePath(path, kind);
        const QString target = normalise(AbsolutePath(path));
        requireConnection();
        prepare(QStringLiteral("Removing the ") + kind + u' ' + target);
        command(sftp() ? sftpCommand : ftpCommand, target);
    }

    static void refusePath(const QString& path, const QString& kind)
    {
        if (FtpTextAllowed(path))
            return;
        QString shown;
        for (const QChar c : path.left(kFtpMaxQuotedReply))
            shown += c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(QChar::ReplacementCharacter) : c;
        throw EFtpError(QStringLiteral("The ") + kind + QStringLiteral(" name \"") + shown
                        + QStringLiteral("\" holds a line break or another control character, which the server "
                                         "would take as the start of a command of its own; it was not sent."));
    }

    void requireConnection()
    {
        if (!connected_)
            throw EFtpNotConnected(QStringLiteral("Not connected to the server."));
    }

    // Options that one operation sets are reset before the next; the
    // operation's name goes into the texts of its failures.
    void prepare(const QString& operation)
    {
        operation_ = operation;
        replyBytes_ = 0;
        overflow_ = Overflow::None;
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy_, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy_, CURLOPT_DIRLISTONLY, 0L);
        curl_easy_setopt(easy_, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(easy_, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(easy_, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        received_.clear();
        lastReply_.clear();
        quoteReply_.clear();
        passiveReply_.clear();
        homeReply_.clear();
        keyProblem_.clear();
        awaitingQuote_ = false;
        errorBuffer_[0] = 0;
    }

    // The request that stores the bytes under the absolute path; what the
    // operation set before (a quoted command) goes along.
    CURLcode send(const QByteArray& data, const QString& target)
    {
        upload_ = data;
        uploadPos_ = 0;
        curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
        curl_easy_setopt(easy_, CURLOPT_TRANSFERTEXT, type_ == TFtpTransferType::ASCII ? 1L : 0L);
        // "STOR /a/b/name": no change of folder for any file.
        curl_easy_setopt(easy_, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        const CURLcode rc = perform(url(target, false));
        upload_.clear();
        return rc;
    }

    // A failing quoted command would make libcurl drop the session; the "*"
    // tells it to go on, and the MKD's own reply is judged by quoteRefusal.
    // The list is the caller's to free once the request is done.
    curl_slist* mkdQuote(const QString& absolute)
    {
        const QByteArray line = "*MKD " + absolute.toUtf8();
        curl_slist* quote = curl_slist_append(nullptr, line.constData());
        curl_easy_setopt(easy_, CURLOPT_QUOTE, quote);
        return quote;
    }

    // The reply to the command sent with the request (MKD, DELE, RMD):
    // nothing when it was done, the refusal when it was refused. No answer,
    // and a 421, end the operation here.
    std::optional<EFtpReplyError> quoteRefusal(CURLcode rc)
    {
        const int code = quoteReply_.left(3).toInt();
        if (code == 0 || rc == CURLE_ABORTED_BY_CALLBACK || overflow_ != Overflow::None) {
            throwFor(rc);
            throw EFtpReplyError(0, failed(QStringLiteral("the server did not answer the request.")));
        }
        if (code == 421) {
            connected_ = false;
            throw EFtpNotConnected(answered(quoteReply_));
        }
        if (code >= 400)
            return EFtpReplyError(code, answered(quoteReply_));
        return std::nullopt;
    }

    QByteArray listing(const QString& path, bool namesOnly)
    {
        refusePath(path, QStringLiteral("folder"));
        const QString target = normalise(AbsolutePath(path));
        requireConnection();
        prepare(QStringLiteral("Listing the folder ") + target);
        curl_easy_setopt(easy_, CURLOPT_DIRLISTONLY, namesOnly ? 1L : 0L);
        throwFor(perform(url(target, true)));
        return received_;
    }

    bool sftp() const { return settings_.Protocol == TFtpProtocol::Sftp; }

    // The URL of an absolute path of the session.
    QByteArray url(const QString& absolute, bool asFolder) const
    {
        return sftp() ? base_ + sftpPath(home_, absolute, asFolder) : base_ + urlPath(absolute, asFolder);
    }

    // One command on its own ("DELE /a", "rm /home/web/a"). A failing FTP
    // command would make libcurl drop the session: it goes with the "*"
    // that lets the session go on, and its own reply is judged.
    void command(const char* verb, const QString& absolute)
    {
        const QByteArray line = sftp() ? QByteArray(verb) + sftpQuoted(home_, absolute)
                                       : '*' + QByteArray(verb) + absolute.toUtf8();
        curl_slist* quote = curl_slist_append(nullptr, line.constData());
        curl_easy_setopt(easy_, CURLOPT_QUOTE, quote);
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        // The command names its path in full: no folder is entered for it.
        curl_easy_setopt(easy_, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        const CURLcode rc = perform(sftp() ? base_ + sftpPath(home_, QStringLiteral("/"), true) : base_);
        curl_easy_setopt(easy_, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(quote);
        if (!sftp()) {
            if (const std::optional<EFtpReplyError> refused = quoteRefusal(rc))
                throw *refused;
        }
        throwFor(rc);
    }

    // A login by key that cannot work is refused before anything is sent:
    // a key file that cannot be read, one that is locked when no
    // passphrase was given, an agent that is not there.
    static void checkSshLogin(const TFtpSettings& settings)
    {
        const QString file = QDir::toNativeSeparators(settings.SshKeyFile);
        if (settings.SshLogin == TSshLogin::KeyFile) {
            QString why;
            const std::optional<bool> locked = SshKeyFileLocked(settings.SshKeyFile, &why);
            if (!locked)
                throw EFtpKeyError(QStringLiteral("The SSH key file ") + file + QStringLiteral(" could not be read: ")
                                       + why,
                                   EFtpKeyError::TKind::Unreadable);
            if (*locked && settings.Password.isEmpty())
                throw EFtpKeyError(QStringLiteral("The SSH key file ") + file
                                       + QStringLiteral(" is locked with a passphrase, and none was given."),
                                   EFtpKeyError::TKind::NeedsPassphrase);
        }
        if (settings.SshLogin == TSshLogin::Agent && qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK"))
            throw EFtpKeyError(QStringLiteral("No SSH agent is running in this session (SSH_AUTH_SOCK is not set)."),
                               EFtpKeyError::TKind::NoAgent);
        if (settings.SshLogin == TSshLogin::Agent && !SshAgentSupported())
            throw EFtpKeyError(QStringLiteral("This system's libcurl cannot ask an SSH agent for a key."),
                               EFtpKeyError::TKind::NoAgent);
    }

    // What the protocol asks of the handle for the whole session.
    void configureProtocol()
    {
        switch (settings_.Protocol) {
        case TFtpProtocol::Ftp:
            curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "ftp");
            curl_easy_setopt(easy_, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
            break;
        case TFtpProtocol::FtpTls: {
            curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "ftp");
            curl_easy_setopt(easy_, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
            // The system's authorities come from their one bundle and not
            // from a folder as well: libcurl then keeps them for the
            // session, where with a folder it reads and parses the whole
            // bundle again for every data connection (a handshake each).
            curl_easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
            // The name is checked with the chain by the check below, which
            // lets a certificate the user trusts for the route pass under
            // another name; without the check, by libcurl.
            const bool checked = TTlsCheck::Available();
            curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST,
                             checked && !settings_.TrustedCertificate.isEmpty() ? 0L : 2L);
            if (checked) {
                curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &TCurlFtpClient::sslContextCallback);
                curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, this);
            }
            break;
        }
        case TFtpProtocol::Sftp: {
            curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "sftp");
            knownHostsFile_ = QFile::encodeName(settings_.KnownHostsFile);
            curl_easy_setopt(easy_, CURLOPT_SSH_KNOWNHOSTS, knownHostsFile_.constData());
            curl_easy_setopt(easy_, CURLOPT_SSH_KEYFUNCTION, &TCurlFtpClient::sshKeyCallback);
            curl_easy_setopt(easy_, CURLOPT_SSH_KEYDATA, this);
            long methods = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
            if (settings_.SshLogin == TSshLogin::Agent)
                methods = CURLSSH_AUTH_AGENT;
            if (settings_.SshLogin == TSshLogin::KeyFile) {
                methods = CURLSSH_AUTH_PUBLICKEY;
                keyFile_ = QFile::encodeName(settings_.SshKeyFile);
                curl_easy_setopt(easy_, CURLOPT_SSH_PRIVATE_KEYFILE, keyFile_.constData());
                // The password field holds the key's passphrase, if it has one.
                QByteArray passphrase = settings_.Password.toUtf8();
                curl_easy_setopt(easy_, CURLOPT_KEYPASSWD, passphrase.constData());
                wipe(passphrase);
            }
            curl_easy_setopt(easy_, CURLOPT_SSH_AUTH_TYPES, methods);
            break;
        }
        }
    }

    // The home folder the "pwd" of the login request named, as libcurl
    // words it: 257 "path" ...
    QString homeFolder() const
    {
        const qsizetype first = homeReply_.indexOf('"');
        const qsizetype last = homeReply_.lastIndexOf('"');
        if (!homeReply_.startsWith("257") || first < 0 || last <= first)
            return {};
        QString home = QString::fromUtf8(homeReply_.mid(first + 1, last - first - 1));
        while (home.endsWith(QLatin1Char('/')))
            home.chop(1);
        return home.isEmpty() ? QStringLiteral("/") : home;
    }

    CURLcode perform(const QByteArray& url)
    {
        curl_easy_setopt(easy_, CURLOPT_URL, url.constData());
        if (stop_)
            return CURLE_ABORTED_BY_CALLBACK;
        busy_ = true;
        CURLcode result = CURLE_OK;
        runOnWorker([this, &result] {
            curl_multi_add_handle(multi_, easy_);
            bool done = false;
            std::chrono::milliseconds wait(1);
            while (!done) {
                int running = 0;
                if (curl_multi_perform(multi_, &running) != CURLM_OK) {
                    result = CURLE_RECV_ERROR;
                    break;
                }
                int queued = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
                        result = msg->data.result;
                        done = true;
                    }
                }
                if (done)
                    break;
                if (stop_ || overflow_ != Overflow::None) {
                    result = CURLE_ABORTED_BY_CALLBACK;
                    break;
                }
                // Stop wakes it (curl_multi_wakeup). libcurl at times has work
                // that no socket shows and no timer of its own announces (a
                // reply it has already read, say), a few times in every
                // hundred files: right after the sockets moved the wait is a
                // millisecond, so that such a stall costs no more, and it
                // grows while nothing moves, so that a slow server costs few
                // turns of this loop.
                int ready = 0;
                curl_multi_poll(multi_, nullptr, 0, int(wait.count()), &ready);
                wait = ready > 0 ? std::chrono::milliseconds(1) : std::min(wait * 2, kPollAtMost);
            }
            curl_multi_remove_handle(multi_, easy_);
        }, multi_);
        busy_ = false;
        // Whatever libcurl made of sockets shut down under it, the user
        // stopped the operation.
        if (stop_ && result != CURLE_OK)
            result = CURLE_ABORTED_BY_CALLBACK;
        return result;
    }

    // Runs the job on the worker thread and waits for it, calling OnIdle
    // whenever kIdleEvery has passed since the last call, also once the job
    // is done, so that a run of quick operations does not starve the window
    // either. When Stop is asked for meanwhile, or the job still runs after
    // `grace` (when one is given), the session is cut (see cutSession): the
    // job then ends within moments. `wake` is the multi handle the job polls,
    // if any.
    void runOnWorker(std::function<void()> job, CURLM* wake,
                     std::optional<std::chrono::milliseconds> grace = std::nullopt)
    {
        std::optional<Clock::time_point> deadline;
        if (grace)
            deadline = Clock::now() + *grace;
        std::unique_lock lock(jobMutex_);
        job_ = std::move(job);
        jobFinished_ = false;
        jobReady_.notify_one();
        bool cut = false;
        for (;;) {
            Clock::time_point until = lastIdle_ + kIdleEvery;
            if (!cut && deadline)
                until = std::min(until, *deadline);
            if (jobDone_.wait_until(lock, until, [this] { return jobFinished_; }))
                break;
            lock.unlock();
            if (Clock::now() >= lastIdle_ + kIdleEvery)
                idle();
            if (!cut && (stop_ || (deadline && Clock::now() >= *deadline))) {
                cut = true;
                cutSession(wake);
            }
            lock.lock();
        }
        lock.unlock();
        if (Clock::now() >= lastIdle_ + kIdleEvery)
            idle();
    }

    void idle()
    {
        lastIdle_ = Clock::now();
        if (OnIdle)
            OnIdle();
    }

    // Ends whatever libcurl waits for: its poll is woken and every socket
    // of the session shut down (closing them stays libcurl's).
    void cutSession(CURLM* wake)
    {
        if (wake)
            curl_multi_wakeup(wake);
        std::lock_guard lock(socketsMutex_);
        for (const curl_socket_t s : sockets_)
            ::shutdown(s, SHUT_RDWR);
    }

    void workerLoop()
    {
        std::unique_lock lock(jobMutex_);
        for (;;) {
            jobReady_.wait(lock, [this] { return job_ || quit_; });
            if (!job_)
                return;
            const std::function<void()> job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            job();
            lock.lock();
            jobFinished_ = true;
            jobDone_.notify_all();
        }
    }

    long responseCode()
    {
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // "Sending the file /a failed: why"
    QString failed(const QString& why) const { return operation_ + QStringLiteral(" failed: ") + why; }
    // "... failed; the server answered:" and the reply, as far as it is kept.
    QString answered(const QByteArray& reply) const
    {
        return operation_ + QStringLiteral(" failed; the server answered:\n\n") + QuotedFtpReply(reply);
    }
    QString answered(long code) const
    {
        return answered(lastReply_.isEmpty() ? QByteArray::number(int(code)) : lastReply_);
    }

    // The TCP connection to the server (or proxy) was made.
    bool reachedHost()
    {
        curl_off_t connectTime = 0;
        curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connectTime);
        return connectTime > 0;
    }

    void throwFor(CURLcode rc)
    {
        if (rc == CURLE_OK)
            return;
        const long code = responseCode();
        // Past a ceiling: what the session reads next is no longer a reply
        // to what it asks, so it ends.
        if (overflow_ == Overflow::Listing) {
            connected_ = false;
            throw EFtpError(failed(QStringLiteral("the server's listing went on past %1 MB, far more than a "
                                                  "folder of a website can hold.")
                                       .arg(kFtpMaxListingBytes >> 20)));
        }
        // libcurl has a ceiling of its own on the replies of a transfer,
        // which an endless line (never seen by the debug callback) meets.
        if (overflow_ == Overflow::Reply
            || (rc == CURLE_RECV_ERROR && std::strncmp(errorBuffer_, "Too large response", 18) == 0)) {
            connected_ = false;
            throw EFtpError(failed(QStringLiteral("the server's reply went on past %1 KB, far longer than any "
                                                  "answer should be.")
                                       .arg(kFtpMaxReplyBytes >> 10)));
        }
        if (rc == CURLE_ABORTED_BY_CALLBACK) {
            connected_ = false;
            throw EFtpAbort(QStringLiteral("The operation was stopped."));
        }
        // A connection that could not be trusted says what it showed.
        if (const std::optional<TCertificateInfo> refused = tls_.Refused()) {
            connected_ = false;
            throw EFtpCertificateError(QStringLiteral("The certificate of ") + settings_.Host
                                           + QStringLiteral(" could not be checked (") + refused->Problem
                                           + QStringLiteral("), so nothing was sent to the server."),
                                       *refused);
        }
        if (hostKey_) {
            const THostKeyInfo key = *hostKey_;
            hostKey_.reset();
            connected_ = false;
            const QString server = QString::fromUtf8(hostPattern_);
            if (!key.Changed)
                throw EFtpHostKeyError(QStringLiteral("The host key of ") + server
                                           + QStringLiteral(" is not known yet, so nothing was sent to the server."),
                                       key);
            throw EFtpHostKeyError(
                QStringLiteral("The host key of ") + server
                    + QStringLiteral(" has changed since Kavro last connected to it, so nothing was sent: someone may "
                                     "be pretending to be the server.\n\nIts key now is ")
                    + key.Type + u' ' + key.Fingerprint
                    + QStringLiteral(".\n\nIf your host provider confirms that the server's key changed, remove the "
                                     "line for ")
                    + server + QStringLiteral(" from ") + key.KnownHostsFile + QStringLiteral(" and publish again."),
                key);
        }
        if (rc == CURLE_USE_SSL_FAILED) {
            connected_ = false;
            throw EFtpError(failed(QStringLiteral("the server does not offer FTP with TLS (it would not encrypt the "
                                                  "connection), so nothing was sent. Plain FTP would send the "
                                                  "password and the pages unprotected.")));
        }
        if (rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CERTPROBLEM
            || rc == CURLE_SSL_CACERT_BADFILE || rc == CURLE_SSL_ENGINE_NOTFOUND || rc == CURLE_SSL_CIPHER) {
            connected_ = false;
            throw EFtpError(failed(QStringLiteral("the encrypted connection could not be set up: ")
                                   + (errorBuffer_[0] ? QString::fromUtf8(errorBuffer_)
                                                      : QString::fromUtf8(curl_easy_strerror(rc)))));
        }
        if (sftp())
            throwForSftp(rc);
        const QString closed = failed(QStringLiteral("the server closed the connection."));
        if (reconnectRefused_) {
            reconnectRefused_ = false;
            connected_ = false;
            throw EFtpNotConnected(closed);
        }
        // A data connection to where the server's passive reply pointed (a
        // port 0, an address or port nobody answers at, a reply that does
        // not parse) is not an unreachable host: the server answered.
        if (connected_ && !passiveReply_.isEmpty()
            && (rc == CURLE_COULDNT_CONNECT || rc == CURLE_FTP_WEIRD_PASV_REPLY || rc == CURLE_FTP_WEIRD_227_FORMAT
                || rc == CURLE_FTP_CANT_GET_HOST)) {
            connected_ = false;
            throw EFtpError(failed(QStringLiteral("the server's passive reply could not be used. It answered:\n\n")
                                   + QuotedFtpReply(passiveReply_)));
        }
        switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            connected_ = false;
            throw EFtpConnectError(QStringLiteral("The host could not be contacted."));
        case CURLE_OPERATION_TIMEDOUT:
            // libcurl reports a 421 reply ("service not available, closing
            // the connection") as a time-out; it is the server's answer.
            if (code == 421)
                break;
            if (!connected_ && !reachedHost())
                throw EFtpConnectError(QStringLiteral("The host did not answer in time."));
            connected_ = false;
            throw EFtpNotConnected(failed(QStringLiteral("the server stopped answering.")));
        case CURLE_LOGIN_DENIED:
            // 530 is a wrong user name or password; any other refusal is
            // the server's own reason, quoted.
            connected_ = false;
            throw EFtpReplyError(code > 0 ? int(code) : 530, answered(code > 0 ? code : 530),
                                 QuotedFtpReply(lastReply_));
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            connected_ = false;
            throw EFtpNotConnected(closed);
        default:
            break;
        }
        if (code == 421) {
            connected_ = false;
            throw EFtpNotConnected(answered(code));
        }
        if (code >= 400)
            throw EFtpReplyError(int(code), answered(code), QuotedFtpReply(lastReply_));
        // A reply the client cannot read leaves the session out of step.
        if (rc == CURLE_WEIRD_SERVER_REPLY)
            connected_ = false;
        throw EFtpError(failed(errorBuffer_[0] ? QString::fromUtf8(errorBuffer_)
                                               : QString::fromUtf8(curl_easy_strerror(rc))));
    }

    // SFTP has no reply codes: its failures are given the FTP code that
    // means the same, so that callers judge both alike.
    void throwForSftp(CURLcode rc)
    {
        const QString why = errorBuffer_[0] ? QString::fromUtf8(errorBuffer_) : QString::fromUtf8(curl_easy_strerror(rc));
        switch (rc) {
        case CURLE_LOGIN_DENIED:
            connected_ = false;
            // libssh2 reads the public half out of the private key file
            // before it offers the key; a key it cannot read never reached
            // the server.
            if (settings_.SshLogin == TSshLogin::KeyFile
                && keyProblem_.contains("Unable to extract public key from private key file")) {
                const QString file = QDir::toNativeSeparators(settings_.SshKeyFile);
                if (SshKeyFileLocked(settings_.SshKeyFile).value_or(false))
                    throw EFtpKeyError(QStringLiteral("The SSH key file ") + file
                                           + QStringLiteral(" could not be unlocked: the passphrase is wrong."),
                                       EFtpKeyError::TKind::WrongPassphrase);
                throw EFtpKeyError(QStringLiteral("The SSH key file ") + file
                                       + QStringLiteral(" holds no private key that could be read."),
                                   EFtpKeyError::TKind::NotAKey);
            }
            throw EFtpReplyError(530, failed(QStringLiteral("the server refused the login (") + why + u')'));
        case CURLE_REMOTE_DISK_FULL:
            throw EFtpReplyError(552, failed(why));
        case CURLE_QUOTE_ERROR:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_UPLOAD_FAILED:
            throw EFtpReplyError(550, failed(why));
        case CURLE_SSH:
            if (connected_)
                throw EFtpReplyError(550, failed(why));
            throw EFtpError(failed(why));
        default:
            break;
        }
    }

    static CURLcode sslContextCallback(CURL*, void* context, void* data)
    {
        auto* self = static_cast<TCurlFtpClient*>(data);
        return self->tls_.Install(context) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
    }

    // Runs on the worker, between libcurl's check of the server's key
    // against the known hosts file and the login.
    static int sshKeyCallback(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* data)
    {
        auto* self = static_cast<TCurlFtpClient*>(data);
        if (match == CURLKHMATCH_OK)
            return CURLKHSTAT_FINE;
        const QByteArray blob = !found ? QByteArray()
            : found->len ? QByteArray(found->key, qsizetype(std::min<size_t>(found->len, 1 << 16)))
                         : QByteArray::fromBase64(QByteArray(found->key).left(1 << 16));
        THostKeyInfo info;
        info.Host = self->settings_.Host;
        info.Port = self->settings_.Port;
        info.Type = sshKeyType(blob);
        info.Fingerprint = QStringLiteral("SHA256:")
            + QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::OmitTrailingEquals));
        info.Changed = match == CURLKHMATCH_MISMATCH;
        info.KnownHostsFile = self->settings_.KnownHostsFile;
        // The key the user agreed to goes into the file as OpenSSH writes it.
        if (match == CURLKHMATCH_MISSING && !info.Type.isEmpty()
            && info.Fingerprint == self->settings_.AcceptedHostKey) {
            QFile file(self->settings_.KnownHostsFile);
            const QByteArray line = self->hostPattern_ + ' ' + info.Type.toLatin1() + ' ' + blob.toBase64() + '\n';
            if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() && file.flush())
                return CURLKHSTAT_FINE;
        }
        self->hostKey_ = info;
        return CURLKHSTAT_REJECT;
    }

    static size_t readCallback(char* buffer, size_t size, size_t count, void* data)
    {
        auto* self = static_cast<TCurlFtpClient*>(data);
        const qsizetype left = self->upload_.size() - self->uploadPos_;
        const qsizetype n = std::min<qsizetype>(left, qsizetype(size * count));
        if (n > 0)
            std::memcpy(buffer, self->upload_.constData() + self->uploadPos_, size_t(n));
        self->uploadPos_ += n;
        return size_t(n);
    }

    static size_t writeCallback(char* buffer, size_t size, size_t count, void* data)
    {
        auto* self = static_cast<TCurlFtpClient*>(data);
        const size_t n = size * count;
        if (n > size_t(kFtpMaxListingBytes - self->received_.size())) {
            self->overflow_ = Overflow::Listing;
            return 0;  // ends the transfer
        }
        self->received_.append(buffer, qsizetype(n));
        return n;
    }

    // Reads the stop and ceiling flags and nothing else.
    static int progressCallback(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<TCurlFtpClient*>(data);
        return self->stop_ || self->overflow_ != Overflow::None ? 1 : 0;
    }

    static int debugCallback(CURL*, curl_infotype type, char* text, size_t size, void* data)
    {
        auto* self = static_cast<TCurlFtpClient*>(data);
        if (type == CURLINFO_HEADER_OUT) {
            // Only whether a command is MKD is looked at; what is sent
            // (a password among it) is never kept.
            self->awaitingQuote_ = (size >= 4 && std::memcmp(text, "MKD ", 4) == 0)
                || (size >= 4 && std::memcmp(text, "RMD ", 4) == 0) || (size >= 5 && std::memcmp(text, "DELE ", 5) == 0);
            return 0;
        }
        if (type == CURLINFO_TEXT) {
            // libssh2's reason for a key it could not use, which libcurl
            // only ever tells its debug output.
            static constexpr char kKeyFailed[] = "SSH public key authentication failed: ";
            constexpr size_t n = sizeof kKeyFailed - 1;
            if (size > n && std::memcmp(text, kKeyFailed, n) == 0)
                self->keyProblem_ = QByteArray(text + n, qsizetype(std::min<size_t>(size - n, kFtpMaxQuotedReply)));
            return 0;
        }
        if (type != CURLINFO_HEADER_IN)
            return 0;
        self->replyBytes_ += qsizetype(size);
        if (self->replyBytes_ > kFtpMaxReplyBytes)
            self->overflow_ = Overflow::Reply;
        const QByteArray line = QByteArray(text, qsizetype(std::min<size_t>(size, kFtpMaxQuotedReply))).trimmed();
        if (line.isEmpty())
            return 0;
        self->lastReply_ = line;
        const bool final = line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1]))
            && std::isdigit(uchar(line[2])) && (line.size() == 3 || line[3] == ' ');
        if (final && (line.startsWith("227") || line.startsWith("229")))
            self->passiveReply_ = line;
        if (final && line.startsWith("257 \""))
            self->homeReply_ = line;
        if (self->awaitingQuote_ && final) {
            self->quoteReply_ = line;
            self->awaitingQuote_ = false;
        }
        return 0;
    }

    static curl_socket_t openSocketCallback(void* data, curlsocktype purpose, curl_sockaddr* address)
    {
        auto* self = static_cast<TCurlFtpClient*>(data);
        if (self->connected_ && purpose == CURLSOCKTYPE_IPCXN) {
            int port = -1;
            if (address->family == AF_INET)
                port = ntohs(reinterpret_cast<sockaddr_in*>(&address->addr)->sin_port);
            else if (address->family == AF_INET6)
                port = ntohs(reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_port);
            if (port == self->controlPort_) {
                self->reconnectRefused_ = true;
                return CURL_SOCKET_BAD;
            }
        }
        const curl_socket_t s = ::socket(address->family, address->socktype, address->protocol);
        if (s != CURL_SOCKET_BAD) {
            std::lock_guard lock(self->socketsMutex_);
            self->sockets_.push_back(s);
        }
        return s;
    }

    // Under the lock, so that Stop never shuts down a number the system
    // has already given to another file.
    static int closeSocketCallback(void* data, curl_socket_t s)
    {
        auto* self = static_cast<TCurlFtpClient*>(data);
        std::lock_guard lock(self->socketsMutex_);
        self->sockets_.erase(std::remove(self->sockets_.begin(), self->sockets_.end(), s), self->sockets_.end());
        return ::close(s);
    }

    using Clock = std::chrono::steady_clock;
    // How often the waiting thread hands the window its turn.
    static constexpr std::chrono::milliseconds kIdleEvery{10};
    // The longest the worker waits on libcurl's sockets between two of its
    // calls.
    static constexpr std::chrono::milliseconds kPollAtMost{50};
    // How long the end of a session waits for the server's goodbye.
    static constexpr std::chrono::milliseconds kQuitGrace{2000};

    std::thread worker_;
    std::mutex jobMutex_;
    std::condition_variable jobReady_;
    std::condition_variable jobDone_;
    std::function<void()> job_;
    bool jobFinished_ = true;
    bool quit_ = false;
    Clock::time_point lastIdle_ = Clock::now();
    // The sockets libcurl has open, for Stop to shut down.
    std::mutex socketsMutex_;
    std::vector<curl_socket_t> sockets_;

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    TFtpSettings settings_;
    QByteArray base_;
    int controlPort_ = 21;
    // SFTP: the login's home folder, the host as the known hosts file names
    // it, and what the options point at.
    QString home_;
    QByteArray homeReply_;
    QByteArray hostPattern_;
    QByteArray knownHostsFile_;
    QByteArray keyFile_;
    // Why libssh2 could not use the key file, as it said it.
    QByteArray keyProblem_;
    std::optional<THostKeyInfo> hostKey_;
    TTlsCheck tls_;
    QString current_ = QStringLiteral("/");
    TFtpTransferType type_ = TFtpTransferType::ASCII;
    bool connected_ = false;
    bool busy_ = false;
    bool reconnectRefused_ = false;
    int logins_ = 0;
    QByteArray upload_;
    qsizetype uploadPos_ = 0;
    QByteArray received_;
    QByteArray lastReply_;
    QByteArray quoteReply_;
    QByteArray passiveReply_;  // the last 227 or 229 of the operation
    bool awaitingQuote_ = false;
    QString operation_;
    qsizetype replyBytes_ = 0;
    enum class Overflow { None, Reply, Listing } overflow_ = Overflow::None;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

} // namespace

std::optional<bool> SshKeyFileLocked(const QString& path, QString* why)
{
    // A private key is a few kilobytes; a larger file is none.
    constexpr qint64 kMostKeyBytes = 64 * 1024;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = path.isEmpty() ? QStringLiteral("no file was chosen.") : file.errorString() + u'.';
        return std::nullopt;
    }
    const QByteArray text = file.read(kMostKeyBytes);
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = file.errorString() + u'.';
        return std::nullopt;
    }
    static constexpr char kOpenSsh[] = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const qsizetype begin = text.indexOf(kOpenSsh);
    if (begin < 0)
        return text.contains("ENCRYPTED");  // PEM: "Proc-Type: 4,ENCRYPTED" or PKCS#8's encrypted form
    const qsizetype body = begin + qsizetype(sizeof kOpenSsh - 1);
    const qsizetype end = text.indexOf("-----END", body);
    const QByteArray blob = QByteArray::fromBase64(text.mid(body, end < 0 ? -1 : end - body).simplified());
    // "openssh-key-v1\0", then the cipher's name as an SSH string.
    static constexpr char kMagic[] = "openssh-key-v1";
    constexpr qsizetype magic = sizeof kMagic;  // with its NUL
    if (blob.size() < magic + 4 || !blob.startsWith(QByteArray(kMagic, magic)))
        return false;  // libssh2 says what it makes of it
    const auto* b = reinterpret_cast<const uchar*>(blob.constData()) + magic;
    const quint32 length = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
    if (length > quint32(blob.size() - magic - 4))
        return false;
    return blob.mid(magic + 4, qsizetype(length)) != "none";
}

bool SshAgentSupported()
{
    // libcurl asks the agent through libssh2 only.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->libssh_version && std::strncmp(info->libssh_version, "libssh2", 7) == 0;
}

bool FtpTextAllowed(const QString& value)
{
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString QuotedFtpReply(const QByteArray& reply)
{
    QString text;
    for (const QChar c : QString::fromUtf8(reply.left(4 * kFtpMaxQuotedReply)).trimmed().left(kFtpMaxQuotedReply))
        text += c.isPrint() ? c : QChar(u' ');
    return text;
}

bool TFtpClient::RefusedFolderIsThere(const EFtpReplyError& refusal, const QString& path)
{
    if (refusal.ReplyCode == 421 || refusal.ReplyCode == 452 || refusal.ReplyCode == 552)
        return false;
    // Listing a folder enters it first, so a listing that succeeds (even an
    // empty one) shows that the folder exists.
    try {
        ListNames(path);
        return true;
    } catch (const EFtpReplyError&) {
        return false;
    }
}

bool TFtpClient::MakeDirUnlessThere(const QString& path)
{
    try {
        MakeDir(path);
        return true;
    } catch (const EFtpReplyError& e) {
        if (!RefusedFolderIsThere(e, path))
            throw;
        return false;
    }
}

bool TFtpClient::MakeDirAndStore(const QString& folder, const QByteArray& data, const QString& remoteName)
{
    const bool made = MakeDirUnlessThere(folder);
    Store(data, remoteName);
    return made;
}

QString TFtpClient::AbsolutePath(const QString& path) const
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    QString dir = CurrentDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + path;
}

QList<TFtpListEntry> ParseFtpListing(const QByteArray& listing)
{
    QList<TFtpListEntry> entries;
    for (const QByteArray& raw : listing.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("total ")))
            continue;
        const QChar kind = line.at(0);
        if (QStringLiteral("d-lbcps").contains(kind) && line.size() > 10) {
            // Unix form: mode, links, owner, group, size, three date fields,
            // then the name (which may hold blanks).
            int field = 0;
            int i = 0;
            while (i < line.size() && field < 8) {
                while (i < line.size() && !line.at(i).isSpace())
                    ++i;
                while (i < line.size() && line.at(i).isSpace())
                    ++i;
                ++field;
            }
            QString name = line.mid(i);
            if (kind == QLatin1Char('l')) {
                const int arrow = name.indexOf(QLatin1String(" -> "));
                if (arrow >= 0)
                    name = name.left(arrow);
            }
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            entries.append({kind == QLatin1Char('d'), name});
            continue;
        }
        // DOS form: date, time, "<DIR>" or a size, then the name.
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() >= 4 && parts[0].contains(QLatin1Char('-'))) {
            int pos = 0;
            for (int f = 0; f < 3; ++f) {
                pos = line.indexOf(parts[f], pos) + parts[f].size();
            }
            const QString name = line.mid(pos).trimmed();
            if (!name.isEmpty())
                entries.append({parts[2] == QLatin1String("<DIR>"), name});
        }
    }
    return entries;
}

std::unique_ptr<TFtpClient> CreateCurlFtpClient()
{
    return std::make_unique<TCurlFtpClient>();
}

} // namespace kavro
