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
};

// The process's store: the desktop's one, unless a test put another in its
// place (nullptr restores the desktop's).
TISecretStore& SecretStore();
void SetSecretStore(TISecretStore* store);

// A store in memory alone (tests, and the session fallback).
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
    const QHash<QString, QString>& Values() const { return values_; }

private:
    QHash<QString, QString> values_;
};

// The desktop's store through QtKeychain, under the service name given.
class TKeychainSecretStore : public TISecretStore {
public:
    explicit TKeychainSecretStore(QString service, int timeoutMs = 4000);
    QString Read(const QString& key) override;
    void Write(const QString& key, const QString& value) override;
    // False once a call failed for another reason than a missing entry.
    bool Reachable() const { return reachable_; }

private:
    QString service_;
    int timeoutMs_;
    bool reachable_ = true;
    TMemorySecretStore session_;
};

} // namespace kavro
