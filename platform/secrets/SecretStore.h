// Passwords in the desktop's secret store.
//
// The store behind it is the session's secret service, reached through
// QtKeychain. Its calls can hang (with no unlocked keyring a desktop may wait
// for a password prompt forever), so every call runs under a time limit; a
// call that fails or runs out of time for any reason but "no such entry"
// marks the store unreachable for the rest of the session. Whatever is
// written is also kept in memory, so that without a reachable store a
// password still lasts the session.
#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace kavro {

class TISecretStore {
public:
    virtual ~TISecretStore() = default;
    // The value, or an empty text when there is none (or no store).
    virtual QString Read(const QString& key) = 0;
    // An empty value removes the entry.
    virtual void Write(const QString& key, const QString& value) = 0;
    // False when the store cannot keep a password beyond this session (the
    // values then live in memory until the program ends).
    virtual bool Reachable() = 0;
};

// The process's store: the desktop's one, unless a test put another in its
// place (nullptr restores the desktop's).
TISecretStore& SecretStore();
void SetSecretStore(TISecretStore* store);

// A store in memory alone (tests, and the session fallback). Tests say
// whether it stands for a reachable store or for none.
class TMemorySecretStore : public TISecretStore {
public:
    QString Read(const QString& key) override { return values_.value(key); }
    void Write(const QString& key, const QString& value) override
    {
        if (value.isEmpty())
            values_.remove(key);
        else
            values_.insert(key, value);
    }
    bool Reachable() override { return reachable_; }
    void SetReachable(bool reachable) { reachable_ = reachable; }
    const QHash<QString, QString>& Values() const { return values_; }

private:
    QHash<QString, QString> values_;
    bool reachable_ = true;
};

// The desktop's store through QtKeychain, under the service name given.
class TKeychainSecretStore : public TISecretStore {
public:
    explicit TKeychainSecretStore(QString service, int timeoutMs = 4000);
    QString Read(const QString& key) override;
    void Write(const QString& key, const QString& value) override;
    // False once a call failed for another reason than a missing entry; a
    // store not yet called is asked first.
    bool Reachable() override;

private:
    QString service_;
    int timeoutMs_;
    bool reachable_ = true;
    bool asked_ = false;
    TMemorySecretStore session_;
};

} // namespace kavro
