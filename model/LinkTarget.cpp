/*
 * Turns a link address as typed into a URL to open, adding a missing scheme and giving an empty
 * URL for anything other than an http or https page with a host, or a mailto address with a
 * recipient.
 */
#include "model/LinkTarget.h"

namespace kavro {

QUrl WebLinkUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString full = trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("http://") + trimmed;
    const QUrl url(full, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return {};
    return url;
}

QUrl EmailLinkUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString full = trimmed.contains(QLatin1Char(':')) ? trimmed : QStringLiteral("mailto:") + trimmed;
    const QUrl url(full, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("mailto") || url.path().isEmpty())
        return {};
    return url;
}

} // namespace kavro
