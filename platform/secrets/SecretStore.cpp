#include "platform/secrets/SecretStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace kavro {

namespace {

TISecretStore* g_store = nullptr;

// Runs the job with a time limit. True when it finished; the job is then
// the caller's to read and delete. A job that did not finish is left to
// delete itself whenever it ends.
bool runJob(QKeychain::Job* job, int timeoutMs)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        // Deleted when it finishes, should it ever.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    }
    return finished;
}

} // namespace

TISecretStore& SecretStore()
{
    if (g_store)
        return *g_store;
    static TKeychainSecretStore desktop(QStringLiteral("Kavro"));
    return desktop;
}

void SetSecretStore(TISecretStore* store)
{
    g_store = store;
}

TKeychainSecretStore::TKeychainSecretStore(QString service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs)
{
}

bool TKeychainSecretStore::Reachable()
{
    if (!asked_)
        Read(QStringLiteral("Kavro secret store check"));
    return reachable_;
}

QString TKeychainSecretStore::Read(const QString& key)
{
    asked_ = true;
    if (!reachable_)
        return session_.Read(key);
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setAutoDelete(false);
    job->setKey(key);
    if (!runJob(job, timeoutMs_)) {
        reachable_ = false;
        return session_.Read(key);
    }
    QString value;
    if (job->error() == QKeychain::NoError)
        value = job->textData();
    else if (job->error() != QKeychain::EntryNotFound)
        reachable_ = false;
    delete job;
    if (value.isEmpty())
        value = session_.Read(key);
    return value;
}

void TKeychainSecretStore::Write(const QString& key, const QString& value)
{
    session_.Write(key, value);
    asked_ = true;
    if (!reachable_)
        return;
    QKeychain::Job* job = nullptr;
    if (value.isEmpty()) {
        auto* remove = new QKeychain::DeletePasswordJob(service_);
        remove->setKey(key);
        job = remove;
    } else {
        auto* write = new QKeychain::WritePasswordJob(service_);
        write->setKey(key);
        write->setTextData(value);
        job = write;
    }
    job->setAutoDelete(false);
    if (!runJob(job, timeoutMs_)) {
        reachable_ = false;
        return;
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        reachable_ = false;
    delete job;
}

} // namespace kavro
