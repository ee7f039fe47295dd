#pragma once

#include <QString>

namespace vorlina {

// Fetches the resource at aUrl (http or https) into the file s, asking for a fresh
// copy rather than a cached one. The body is written as it arrives into a temporary
// file beside s, which replaces s only when the whole body has come with a 2xx
// status. Returns false, leaving s as it was, when the address cannot be opened,
// the server answers with another status, the transfer stalls or times out, or the
// file cannot be written. Uses the proxies named by the environment (http_proxy,
// https_proxy, no_proxy).
bool DownloadURL_NOCache(const QString &aUrl, const QString &s);

} // namespace vorlina
