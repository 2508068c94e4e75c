/*
 * Derives service web pages from the API base address and hands addresses to the desktop browser
 * only after isOpenable accepts them.
 */
#include "ui/WebLink.h"

#include <QDesktopServices>

namespace WebLink {

QUrl servicePage(const QUrl &baseURL, const QString &page)
{
    QString path = baseURL.path();
    // Trailing slashes are stripped first: "/api/" becomes "/api", whose last slash is at 0, so
    // the result is "/register". An empty path also gives "/".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    path = slash >= 0 ? path.left(slash + 1) : QStringLiteral("/");
    QUrl url = baseURL;
    url.setQuery(QString());
    url.setFragment(QString());
    url.setPath(path + page);
    return url;
}

bool isOpenable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool open(const QUrl &url)
{
    if (!isOpenable(url))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace WebLink
