/*
 * Caches secrets in memory and mirrors them to an asynchronous keychain service, by default one
 * backed by QtKeychain. Read answers only from the cache, so Fetch must have loaded a key before
 * its value shows. Write updates the cache at once and sends the write, or a removal for an empty
 * value, in the background. Callbacks reach their store through a weak pointer to a shared slot
 * that the destructor nulls, so late answers are ignored, and a per-key write counter drops
 * answers made stale by a newer write. Once the service reports no store, no more requests are
 * sent.
 */
#include "platform/secrets/SecretStore.h"

#include <QPointer>
#include <QRegularExpression>

#include <qt6keychain/keychain.h>

namespace kavro {

namespace {

// Set by SetSecretStore and not owned; while it is null, SecretStore returns the built-in desktop
// store.
TISecretStore* g_store = nullptr;

class TQtKeychainService : public TISecretService {
public:
    explicit TQtKeychainService(QString name) : name_(std::move(name)) {}

    void Start(TRequest request, const QString& key, const QString& value,
               std::function<void(const TSecretAnswer&)> done) override
    {
        QKeychain::Job* job = nullptr;
        switch (request) {
        case TRequest::Read:
            job = new QKeychain::ReadPasswordJob(name_);
            break;
        case TRequest::Write: {
            auto* write = new QKeychain::WritePasswordJob(name_);
            write->setTextData(value);
            job = write;
            break;
        }
        case TRequest::Remove:
            job = new QKeychain::DeletePasswordJob(name_);
            break;
        }
        job->setKey(key);
        // No time limit: the keyring may be asking the user.
        job->setAutoDelete(true);
        // The job is the connection's context, so the connection goes with the job; done gets the
        // answer once the job finishes.
        QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
            done(answerOf(*finished));
        });
        job->start();
    }

private:
    static TSecretAnswer answerOf(QKeychain::Job& job)
    {
        TSecretAnswer answer;
        answer.Why = job.errorString();
        // The desktop's prompt dismissed is the user's no, whatever error
        // the backend gives it.
        static const QRegularExpression dismissed(QStringLiteral("dismiss|cancel"),
                                                  QRegularExpression::CaseInsensitiveOption);
        switch (job.error()) {
        // No error keeps the answer's default outcome and clears the error text; a read also
        // returns its text.
        case QKeychain::NoError:
            answer.Why.clear();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(&job))
                answer.Value = read->textData();
            break;
        case QKeychain::EntryNotFound:
            answer.Outcome = TSecretAnswer::TOutcome::NotFound;
            break;
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied:
            answer.Outcome = TSecretAnswer::TOutcome::Declined;
            break;
        // Other errors count as declined when their text mentions a dismissed or cancelled prompt,
        // else as no store at all.
        default:
            answer.Outcome = dismissed.match(answer.Why).hasMatch() ? TSecretAnswer::TOutcome::Declined
                                                                    : TSecretAnswer::TOutcome::NoStore;
            break;
        }
        return answer;
    }

    QString name_;
};

} // namespace

TISecretStore& SecretStore()
{
    if (g_store)
        return *g_store;
    // Built on first use, when no store has been set.
    static TKeychainSecretStore desktop(QStringLiteral("Kavro"));
    return desktop;
}

void SetSecretStore(TISecretStore* store)
{
    g_store = store;
}

std::unique_ptr<TISecretService> CreateKeychainService(const QString& name)
{
    return std::make_unique<TQtKeychainService>(name);
}

TKeychainSecretStore::TKeychainSecretStore(const QString& name) : TKeychainSecretStore(CreateKeychainService(name))
{
}

// self_ holds a pointer to this store that callbacks reach through weak pointers.
TKeychainSecretStore::TKeychainSecretStore(std::unique_ptr<TISecretService> service)
    : service_(std::move(service)), self_(std::make_shared<TKeychainSecretStore*>(this))
{
}

// Nulling the slot makes callbacks still pending find no store, even while one of them holds the
// shared pointer.
TKeychainSecretStore::~TKeychainSecretStore()
{
    *self_ = nullptr;
}

QString TKeychainSecretStore::Read(const QString& key)
{
    // Only the cache: an empty string for keys not fetched, not found or removed.
    return known_.value(key);
}

void TKeychainSecretStore::Write(const QString& key, const QString& value, TSecretNotKept notKept)
{
    known_.insert(key, value);
    // Numbering each write lets an answer tell whether a newer write of the key came since it was
    // sent.
    const quint64 write = ++lastWrite_;
    writes_.insert(key, write);
    // With no store the value lives only in the cache.
    if (!reachable_)
        return;
    ++waiting_;
    const auto request = value.isEmpty() ? TISecretService::TRequest::Remove : TISecretService::TRequest::Write;
    service_->Start(request, key, value,
                    [self = std::weak_ptr(self_), key, write, notKept = std::move(notKept)](const TSecretAnswer& a) {
        const auto alive = self.lock();
        TKeychainSecretStore* store = alive ? *alive : nullptr;
        if (!store)
            return;
        --store->waiting_;
        using O = TSecretAnswer::TOutcome;
        // Removing what is not there leaves the store as it was meant.
        if (a.Outcome == O::Done || a.Outcome == O::NotFound)
            return;
        // Read before the NoStore change, so a NoStore answer is reported only if the store was
        // still reachable when it came, while a decline is always reported. E.g. with two writes
        // of a key, the first failing after the second started, writes_ holds 2 and the first's
        // notKept is not called.
        const bool wasReachable = store->reachable_;
        if (a.Outcome == O::NoStore)
            store->reachable_ = false;
        // Only the newest write of the key is told about; one the user
        // replaced meanwhile does not matter any more.
        if (store->writes_.value(key) == write && (wasReachable || a.Outcome == O::Declined) && notKept)
            notKept(a);
    });
}

void TKeychainSecretStore::Fetch(const QStringList& keys, QObject* context, std::function<void()> then)
{
    // Counts outstanding answers so that then runs after the last of them.
    struct Pending {
        int left = 1;  // the keys asked for, and this call until it asked them all
        QPointer<QObject> context;
        // Tells a caller who passed no context, who always gets then, from one whose context is
        // gone.
        bool hadContext = false;
        std::function<void()> then;
        void answered()
        {
            if (--left > 0)
                return;
            if (!hadContext || context)
                then();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->context = context;
    pending->hadContext = context != nullptr;
    pending->then = std::move(then);
    for (const QString& key : keys) {
        // Keys already cached, and every key once the store is unreachable, need no read.
        if (!reachable_ || known_.contains(key))
            continue;
        ++pending->left;
        ++waiting_;
        // The key's write number now; a write before the answer changes it and the read value is
        // dropped.
        const quint64 before = writes_.value(key);
        service_->Start(TISecretService::TRequest::Read, key, QString(),
                        [self = std::weak_ptr(self_), key, before, pending](const TSecretAnswer& a) {
            const auto alive = self.lock();
            if (TKeychainSecretStore* store = alive ? *alive : nullptr) {
                --store->waiting_;
                using O = TSecretAnswer::TOutcome;
                // A value written since the read began is the newer one.
                if (store->writes_.value(key) == before) {
                    // NotFound caches an empty value, so the key is not asked for again.
                    if (a.Outcome == O::Done)
                        store->known_.insert(key, a.Value);
                    else if (a.Outcome == O::NotFound)
                        store->known_.insert(key, QString());
                }
                if (a.Outcome == O::NoStore)
                    store->reachable_ = false;
            }
            // Counted even when the store is gone, so then still runs if its context lives.
            pending->answered();
        });
    }
    // Drops the call's own count; when there is nothing to read, then runs at once.
    pending->answered();
}

} // namespace kavro
