#include "platform/sys/Download.h"

#include <QSaveFile>
#include <curl/curl.h>
#include <dlfcn.h>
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

// libcurl, and the TLS, Kerberos and LDAP libraries it brings, are loaded at the
// first download rather than at every start: linked, they took about 18 ms of it.
struct Curl {
    CURLcode (*globalInit)(long flags);
    CURL *(*easyInit)();
    void (*easyCleanup)(CURL *curl);
    CURLcode (*easySetopt)(CURL *curl, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL *curl);
    CURLcode (*easyGetinfo)(CURL *curl, CURLINFO info, ...);
    curl_slist *(*slistAppend)(curl_slist *list, const char *text);
    void (*slistFreeAll)(curl_slist *list);
};

template <typename F> bool resolve(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// The library, loaded and initialised once; null when it cannot be.
const Curl *curl()
{
    static std::once_flag once;
    static Curl api;
    static bool ok = false;
    std::call_once(once, [] {
        void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        ok = library && resolve(library, "curl_global_init", api.globalInit) &&
             resolve(library, "curl_easy_init", api.easyInit) &&
             resolve(library, "curl_easy_cleanup", api.easyCleanup) &&
             resolve(library, "curl_easy_setopt", api.easySetopt) &&
             resolve(library, "curl_easy_perform", api.easyPerform) &&
             resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
             resolve(library, "curl_slist_append", api.slistAppend) &&
             resolve(library, "curl_slist_free_all", api.slistFreeAll) &&
             api.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ok ? &api : nullptr;
}

size_t writeBody(char *data, size_t size, size_t count, void *target)
{
    auto *file = static_cast<QSaveFile *>(target);
    const auto bytes = qint64(size * count);
    // A short count makes libcurl end the transfer with a write error.
    return file->write(data, bytes) == bytes ? size * count : 0;
}

curl_slist *append(const Curl &api, curl_slist *list, const char *header)
{
    curl_slist *grown = api.slistAppend(list, header);
    if (!grown)
        api.slistFreeAll(list);
    return grown;
}

} // namespace

bool DownloadURL_NOCache(const QString &aUrl, const QString &s)
{
    const Curl *api = curl();
    if (!api)
        return false;
    const std::unique_ptr<CURL, void (*)(CURL *)> easy(api->easyInit(), api->easyCleanup);
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> headers(
        append(*api, nullptr, "Cache-Control: no-cache"), api->slistFreeAll);
    if (headers)
        headers.reset(append(*api, headers.release(), "Pragma: no-cache"));
    if (!easy || !headers)
        return false;

    QSaveFile file(s);
    if (!file.open(QIODevice::WriteOnly))
        return false;

    const QByteArray url = aUrl.toUtf8();
    CURL *h = easy.get();
    const auto set = api->easySetopt;
    set(h, CURLOPT_URL, url.constData());
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_FOLLOWLOCATION, 1L);
    set(h, CURLOPT_MAXREDIRS, maxRedirects);
    set(h, CURLOPT_USERAGENT, "Tovrix");
    set(h, CURLOPT_HTTPHEADER, headers.get());
    set(h, CURLOPT_NOSIGNAL, 1L);
    set(h, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    set(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    set(h, CURLOPT_TIMEOUT, transferTimeoutSeconds);
    set(h, CURLOPT_FAILONERROR, 1L);
    set(h, CURLOPT_WRITEFUNCTION, writeBody);
    set(h, CURLOPT_WRITEDATA, &file);

    long status = 0;
    if (api->easyPerform(h) != CURLE_OK || api->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status < 200 || status > 299) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vorlina
