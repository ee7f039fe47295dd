#include "platform/sys/Download.h"

#include <QSaveFile>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace vorlina {

namespace {

constexpr long connectTimeoutSeconds = 10;
// A transfer slower than one byte a second for this long is given up.
constexpr long stallSeconds = 30;
// The longest a whole transfer (an installer included) may take.
constexpr long transferTimeoutSeconds = 15 * 60;
constexpr long maxRedirects = 5;

struct EasyDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

bool globalInit()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

size_t writeBody(char *data, size_t size, size_t count, void *target)
{
    auto *file = static_cast<QSaveFile *>(target);
    const auto bytes = qint64(size * count);
    // A short count makes libcurl end the transfer with a write error.
    return file->write(data, bytes) == bytes ? size * count : 0;
}

curl_slist *append(curl_slist *list, const char *header)
{
    curl_slist *grown = curl_slist_append(list, header);
    if (!grown)
        curl_slist_free_all(list);
    return grown;
}

} // namespace

bool DownloadURL_NOCache(const QString &aUrl, const QString &s)
{
    if (!globalInit())
        return false;
    const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, ListDeleter> headers(append(nullptr, "Cache-Control: no-cache"));
    if (headers)
        headers.reset(append(headers.release(), "Pragma: no-cache"));
    if (!curl || !headers)
        return false;

    QSaveFile file(s);
    if (!file.open(QIODevice::WriteOnly))
        return false;

    const QByteArray url = aUrl.toUtf8();
    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Tovrix");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, transferTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &file);

    long status = 0;
    if (curl_easy_perform(h) != CURLE_OK ||
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200 || status > 299) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vorlina
