#pragma once

#include <QString>
#include <QUrl>

// Links from the shell to the service's web pages.
namespace WebLink {

// The page beside the API: the base address without its last path component, with `page`
// appended ("https://host/api/" and "register" give "https://host/register").
QUrl servicePage(const QUrl &baseURL, const QString &page);

// Opens the address in the default browser when it is an http or https address with a host;
// returns whether it was handed over.
bool open(const QUrl &url);
bool isOpenable(const QUrl &url);

} // namespace WebLink
