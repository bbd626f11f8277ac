/*
 * Reaches OpenSSL at run time by name, once, and uses it to hang a verification callback on each
 * TLS context libcurl hands over. Reset sets the host and the trusted fingerprint before a
 * connection. Install stores the object in the context's extra data, sets the name or address
 * OpenSSL must match and installs the callback. Verify, called by OpenSSL during the handshake,
 * lets a failing chain pass only when the server's own certificate has the trusted fingerprint;
 * otherwise it records what the certificate is through Note, and Refused reports it. The mutex
 * guards the fields these share, since Install and Verify run on libcurl's thread.
 */
#include "platform/ftp/TlsTrust.h"

#include <QCryptographicHash>

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/obj_mac.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <dlfcn.h>

namespace kavro {

namespace {

// The OpenSSL functions the check calls, found in the libraries libcurl
// loaded (by their ABI names).
#define KAVRO_SSL_FUNCTIONS(X)                                                                               \
    X(ssl, SSL_CTX_set_verify)                                                                               \
    X(ssl, SSL_CTX_get0_param)                                                                               \
    X(ssl, SSL_CTX_set_ex_data)                                                                              \
    X(ssl, SSL_CTX_get_ex_data)                                                                              \
    X(ssl, SSL_get_SSL_CTX)                                                                                  \
    X(ssl, SSL_get_ex_data_X509_STORE_CTX_idx)                                                               \
    X(crypto, CRYPTO_get_ex_new_index)                                                                       \
    X(crypto, CRYPTO_free)                                                                                   \
    X(crypto, X509_VERIFY_PARAM_set1_host)                                                                   \
    X(crypto, X509_VERIFY_PARAM_set1_ip_asc)                                                                 \
    X(crypto, X509_VERIFY_PARAM_set_hostflags)                                                               \
    X(crypto, X509_STORE_CTX_get_ex_data)                                                                    \
    X(crypto, X509_STORE_CTX_get_error)                                                                      \
    X(crypto, X509_STORE_CTX_set_error)                                                                      \
    X(crypto, X509_STORE_CTX_get0_cert)                                                                      \
    X(crypto, X509_verify_cert_error_string)                                                                 \
    X(crypto, X509_get_subject_name)                                                                         \
    X(crypto, X509_get_issuer_name)                                                                          \
    X(crypto, X509_NAME_get_index_by_NID)                                                                    \
    X(crypto, X509_NAME_get_entry)                                                                           \
    X(crypto, X509_NAME_ENTRY_get_data)                                                                      \
    X(crypto, ASN1_STRING_to_UTF8)                                                                           \
    X(crypto, i2d_X509)

// Holds every function pointer, the availability flag and the extra-data index, all filled by the
// constructor. Any step that fails returns early and leaves Loaded false, so no pointer is called
// unless all of them resolved.
struct OpenSsl {
// One field per listed function, typed from OpenSSL's own declaration, so each call through it is
// checked against the real prototype.
#define KAVRO_SSL_POINTER(lib, name) decltype(&::name) name = nullptr;
    KAVRO_SSL_FUNCTIONS(KAVRO_SSL_POINTER)
#undef KAVRO_SSL_POINTER
    bool Loaded = false;
    int Index = -1;  // our place in an SSL context's extra data

    OpenSsl()
    {
        // The handles are never closed, so the resolved pointers stay valid for the rest of the
        // process.
        void* ssl = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!ssl || !crypto)
            return;
        bool all = true;
// Looks each name up in its own library's handle; a single null result turns all false.
#define KAVRO_SSL_RESOLVE(lib, name)                                                                         \
    name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                           \
    all = all && name;
        KAVRO_SSL_FUNCTIONS(KAVRO_SSL_RESOLVE)
#undef KAVRO_SSL_RESOLVE
        if (!all)
            return;
        // One index reserved for the process, under which Install stores the check and Verify
        // reads it back; a negative result means none was granted.
        Index = CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
        Loaded = Index >= 0;
    }
};

const OpenSsl& openSsl()
{
    // Built once, on the first call, which keeps the lookup away until a check needs it; C++ makes
    // that first construction happen once even across threads.
    static const OpenSsl loaded;
    return loaded;
}

QByteArray derOf(X509* certificate)
{
    const OpenSsl& o = openSsl();
    // Two passes of i2d_X509: with a null output it only returns the encoded length, then it
    // writes into the buffer. A length of zero or below, one over 1 MiB, or a second pass that
    // writes another count gives an empty array.
    const int size = o.i2d_X509(certificate, nullptr);
    if (size <= 0 || size > 1 << 20)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    return o.i2d_X509(certificate, &out) == size ? der : QByteArray();
}

// One field of a name, as UTF-8 text ("" when it has none); printable
// characters only, bounded.
QString nameField(X509_NAME* name, int nid)
{
    const OpenSsl& o = openSsl();
    const int at = name ? o.X509_NAME_get_index_by_NID(name, nid, -1) : -1;
    if (at < 0)
        return {};
    unsigned char* utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates the text it returns, which is why it is released with
    // CRYPTO_free below.
    const int size = o.ASN1_STRING_to_UTF8(&utf8, o.X509_NAME_ENTRY_get_data(o.X509_NAME_get_entry(name, at)));
    if (size < 0)
        return {};
    QString text;
    // At most 1024 bytes are read, and each character that is not printable becomes a space before
    // the result is trimmed and cut to 200 characters.
    for (const QChar c : QString::fromUtf8(reinterpret_cast<const char*>(utf8), std::min(size, 1024)))
        text += c.isPrint() ? c : QChar(u' ');
    o.CRYPTO_free(utf8, __FILE__, __LINE__);
    return text.trimmed().left(200);
}

// "name (organisation)", or whichever of the two it has.
QString whoOf(X509_NAME* name)
{
    // With common name "files.example" and organisation "Example Org" this gives "files.example
    // (Example Org)"; with both the same, only "files.example"; with neither, "(no name)".
    const QString common = nameField(name, NID_commonName);
    const QString organisation = nameField(name, NID_organizationName);
    if (common.isEmpty())
        return organisation.isEmpty() ? QStringLiteral("(no name)") : organisation;
    return organisation.isEmpty() || organisation == common ? common
                                                            : common + QStringLiteral(" (") + organisation + u')';
}

} // namespace

QString CertificateFingerprint(const QByteArray& der)
{
    // Hexadecimal of the 32-byte digest, in pairs apart by ':' and in upper case, 95 characters in
    // all.
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

bool TTlsCheck::Available()
{
    return openSsl().Loaded;
}

void TTlsCheck::Reset(const QString& host, const QString& pinned)
{
    std::lock_guard lock(mutex_);
    host_ = host.toUtf8();
    // Lower-cased so it compares with the pin Verify builds from the fingerprint; clearing
    // refused_ keeps an earlier connection's refusal from being reported for this one.
    pinned_ = pinned.toLower();
    refused_.reset();
}

std::optional<TCertificateInfo> TTlsCheck::Refused() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

void TTlsCheck::Note(const TCertificateInfo& refused)
{
    std::lock_guard lock(mutex_);
    // The first refusal of a connection is the one that says most.
    if (!refused_)
        refused_ = refused;
}

bool TTlsCheck::Install(void* sslContext)
{
    const OpenSsl& o = openSsl();
    if (!o.Loaded)
        return false;
    auto* context = static_cast<SSL_CTX*>(sslContext);
    // Lets the static Verify find this object again from the context; when the context cannot
    // carry it, no check is installed and false refuses the connection.
    if (!o.SSL_CTX_set_ex_data(context, o.Index, this))
        return false;
    X509_VERIFY_PARAM* param = o.SSL_CTX_get0_param(context);
    QByteArray host;
    {
        std::lock_guard lock(mutex_);
        host = host_;
    }
    // The name is checked by OpenSSL with the chain, so that a certificate
    // for another name reaches the check below as any other refusal does.
    unsigned char address[16];
    // A host written as IPv4 or IPv6 text is matched against the certificate's IP entries;
    // anything else is matched as a DNS name, with partial wildcards such as "f*.example" not
    // accepted.
    const bool numeric = ::inet_pton(AF_INET, host.constData(), address) == 1
        || ::inet_pton(AF_INET6, host.constData(), address) == 1;
    o.X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const int named = numeric ? o.X509_VERIFY_PARAM_set1_ip_asc(param, host.constData())
                              : o.X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size()));
    if (named != 1)
        return false;
    // With SSL_VERIFY_PEER, a refusal by the callback ends the handshake; the callback sees
    // OpenSSL's own verdict for each certificate of the chain.
    o.SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &TTlsCheck::Verify);
    return true;
}

int TTlsCheck::Verify(int ok, X509_STORE_CTX* store)
{
    const OpenSsl& o = openSsl();
    // The store leads to the SSL connection, the connection to its context, and the context to
    // this object under the index Install used; without an object the verdict stays OpenSSL's.
    auto* ssl = static_cast<SSL*>(o.X509_STORE_CTX_get_ex_data(store, o.SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl ? static_cast<TTlsCheck*>(o.SSL_CTX_get_ex_data(o.SSL_get_SSL_CTX(ssl), o.Index)) : nullptr;
    if (ok || !self)
        return ok;
    // Something did not pass: the server's own certificate (the chain's
    // first) is what the user knows it by, and may have chosen to trust.
    X509* leaf = o.X509_STORE_CTX_get0_cert(store);
    const QByteArray der = leaf ? derOf(leaf) : QByteArray();
    const QString fingerprint = der.isEmpty() ? QString() : CertificateFingerprint(der);
    // The pin is the fingerprint without colons, in lower case: "AB:CD:..." becomes "abcd...", the
    // form Reset stored.
    QString pin = fingerprint;
    pin.remove(u':');
    pin = pin.toLower();
    QString pinned;
    {
        std::lock_guard lock(self->mutex_);
        pinned = self->pinned_;
    }
    // An empty pin, from no certificate or one that could not be encoded, never matches, even when
    // nothing is trusted and pinned is empty too. On a match the error is cleared, so the
    // handshake goes on as if the chain had passed.
    if (!pin.isEmpty() && pin == pinned) {
        o.X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    TCertificateInfo info;
    info.Subject = leaf ? whoOf(o.X509_get_subject_name(leaf)) : QString();
    info.Issuer = leaf ? whoOf(o.X509_get_issuer_name(leaf)) : QString();
    info.Sha256 = fingerprint;
    info.Pin = pin;
    info.Problem = QString::fromLatin1(o.X509_verify_cert_error_string(o.X509_STORE_CTX_get_error(store)));
    // Changed when the user trusts some certificate for the route and this one is not it;
    // returning 0 ends the handshake before any command is sent.
    info.Changed = !pinned.isEmpty();
    self->Note(info);
    return 0;
}

} // namespace kavro
