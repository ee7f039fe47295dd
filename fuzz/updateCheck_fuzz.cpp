// versionFileTime on a downloaded version file (setupvorlina.ver).
#include "FuzzSupport.h"
#include "app/UpdateCheck.h"

#include <QStringEncoder>

using namespace vorlina;

namespace {

// Upper case one code unit at a time, as the search for the program name does.
QString upper(QString text)
{
    for (QChar &c : text)
        c = c.toUpper();
    return text;
}

QByteArray withBom(const QString &text, QStringConverter::Encoding encoding)
{
    return QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString program = programFileName();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const std::optional<QString> time = versionFileTime(bytes, program);
    if (time) {
        FUZZ_CHECK(!time->contains(u'|'), *time);
        FUZZ_CHECK(!upper(*time).contains(upper(program)) && !time->contains(QStringLiteral(".000")), *time);
        FUZZ_CHECK(time->isEmpty() || (time->front() > u' ' && time->back() > u' '), *time);
    }

    // The same text after a byte-order mark reads the same.
    if (!bytes.startsWith("\xEF\xBB\xBF") && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF")) {
        const QString text = cp1250::decode(bytes);
        for (const auto encoding :
             {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE})
            FUZZ_CHECK(versionFileTime(withBom(text, encoding), program) == time, text);
    }
    return 0;
}
