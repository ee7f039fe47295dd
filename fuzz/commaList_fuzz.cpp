// readCommaList on the text of a delivery's crate list.
#include "FuzzSupport.h"
#include "common/CommaList.h"

#include <algorithm>

using namespace vorlina;

namespace {

// The list written back: an item that would not read back bare goes in quotes.
QString written(const QStringList &items)
{
    QStringList parts;
    for (QString item : items) {
        const bool bare =
            !item.isEmpty() && !item.startsWith(u'"') &&
            std::none_of(item.begin(), item.end(), [](QChar c) { return c <= u' ' || c == u','; });
        parts << (bare ? item : u'"' + item.replace(u'"', QStringLiteral("\"\"")) + u'"');
    }
    return parts.join(u',');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::textOf(fuzz::bytesOf(data, size));
    const QStringList items = readCommaList(text);

    const QString again = written(items);
    FUZZ_CHECK(readCommaList(again) == items, again);

    // Without quotes the items are the text's characters less the separators, in order.
    if (!text.contains(u'"')) {
        QString rest = text;
        rest.removeIf([](QChar c) { return c <= u' ' || c == u','; });
        FUZZ_CHECK(items.join(QString()) == rest, text);
    }
    return 0;
}
