// Passwords in the desktop's secret store.
//
// The store behind it is the session's secret service, reached through
// QtKeychain. A call to it takes as long as the user takes: with the
// keyring locked or not made yet, the desktop first asks for the keyring's
// password in a window of its own, which may stay up for minutes. So
// nothing here waits for it: values are fetched ahead of their use (Fetch,
// whose continuation runs once the store answered for each), and a write
// goes on in the background with no time limit, its value known to Read at
// once, so that the session has it whatever the store answers and the
// store has it as soon as it answers. A write the store did not keep is
// told to the writer with the reason: the user declined, or there is no
// store (which then holds for the rest of the session).
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kavro {

// What a secret store answered.
struct TSecretAnswer {
    enum class TOutcome { Done, NotFound, Declined, NoStore };
    TOutcome Outcome = TOutcome::Done;
    QString Value;  // a read's
    QString Why;    // the store's own words, when it did not do it
};

// Told when the store did not keep a value: declined or no store.
using TSecretNotKept = std::function<void(const TSecretAnswer& answer)>;

class TISecretStore {
public:
    virtual ~TISecretStore() = default;
    // The value as far as it is known in this session (written, or fetched
    // from the store); an empty text when there is none or it is not known.
    virtual QString Read(const QString& key) = 0;
    // Keeps the value (an empty one removes the entry), for Read at once.
    // `notKept` hears when the store did not keep it beyond the session,
    // once the store answered (never when the store was known to be
    // unreachable before: the user was told where the password is typed).
    virtual void Write(const QString& key, const QString& value, TSecretNotKept notKept = {}) = 0;
    // False when the store cannot keep a password beyond this session (the
    // values then live in memory until the program ends).
    virtual bool Reachable() = 0;
    // Asks the store for the keys' values; `then` runs once it answered
    // for each (at once when none needs asking), unless `context` is gone
    // by then.
    virtual void Fetch(const QStringList& keys, QObject* context, std::function<void()> then)
    {
        Q_UNUSED(keys);
        Q_UNUSED(context);
        then();
    }
};

// The process's store: the desktop's one, unless a test put another in its
// place (nullptr restores the desktop's).
TISecretStore& SecretStore();
void SetSecretStore(TISecretStore* store);

// A store in memory alone (tests). Tests say whether it stands for a
// reachable store or for none.
class TMemorySecretStore : public TISecretStore {
public:
    QString Read(const QString& key) override { return values_.value(key); }
    void Write(const QString& key, const QString& value, TSecretNotKept = {}) override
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

// A secret service: each request answered later, however long that takes.
class TISecretService {
public:
    enum class TRequest { Read, Write, Remove };
    virtual ~TISecretService() = default;
    // `done` runs on this thread once the service answered.
    virtual void Start(TRequest request, const QString& key, const QString& value,
                       std::function<void(const TSecretAnswer&)> done) = 0;
};

// The desktop's secret service through QtKeychain, under the service name
// given.
std::unique_ptr<TISecretService> CreateKeychainService(const QString& name);

// The store over a secret service (the desktop's, or a test's).
class TKeychainSecretStore : public TISecretStore {
public:
    explicit TKeychainSecretStore(const QString& name);
    explicit TKeychainSecretStore(std::unique_ptr<TISecretService> service);
    ~TKeychainSecretStore() override;
    QString Read(const QString& key) override;
    void Write(const QString& key, const QString& value, TSecretNotKept notKept = {}) override;
    // False once the service answered that there is no store.
    bool Reachable() override { return reachable_; }
    void Fetch(const QStringList& keys, QObject* context, std::function<void()> then) override;
    // Requests the service has not answered yet.
    int Waiting() const { return waiting_; }

private:
    std::unique_ptr<TISecretService> service_;
    bool reachable_ = true;
    // Values the store answered or the session wrote (an empty one: none).
    QHash<QString, QString> known_;
    // The newest write of each key: an older one's answer (or a read's
    // that started before it) changes nothing.
    QHash<QString, quint64> writes_;
    quint64 lastWrite_ = 0;
    int waiting_ = 0;
    // Answers that come after the store is gone find it gone.
    std::shared_ptr<TKeychainSecretStore*> self_;
};

} // namespace kavro
