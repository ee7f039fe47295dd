// nactiPodminky on the lines of a filter stack's condition file (".Fi_"), read
// as ZpetFiltr reads it.
#include "FuzzSupport.h"
#include "applications/FilterStack.h"
#include "platform/data/Query.h"
#include "platform/sys/TextFile.h"

using namespace vorlina;

namespace {

bool isOperator(const QString &znak)
{
    for (const OperatorFiltru &o : operatoryFiltru())
        if (o.znak.trimmed() == znak)
            return true;
    return false;
}

// The conditions written again by pridejPodminku, each column name spelt as line
// spells it; a stray character anywhere shows as a difference.
QString writtenAgain(const QList<TPodminka> &podminky, const QString &line)
{
    StavFiltru stav;
    for (const TPodminka &p : podminky) {
        const QString name = line.mid(stav.filtr.size() + 5, p.pole.size()); // after " and " / " AND "
        FUZZ_CHECK(name.compare(p.pole, Qt::CaseInsensitive) == 0, line);
        const HodnotaFiltru hodnota = p.ciselna
                                          ? HodnotaFiltru{p.hodnota, p.hodnota, p.hodnota}
                                          : hodnotaFiltru(data::FieldType::String, p.hodnota, p.hodnota);
        stav = pridejPodminku(stav, name, p.pole, u' ' + p.znak + u' ', hodnota);
    }
    return stav.filtr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString conditionFile = fuzz::scratchFile(QStringLiteral("PRIH.Fi_"));
    static const QString stack = fuzz::scratchFile(QStringLiteral("STACK"));
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QStringList lines;
    if (bytes.startsWith("\xFF\xFE")) {
        lines << fuzz::textOf(bytes);
    } else {
        fuzz::writeBytes(conditionFile, bytes);
        lines = readTextFile(conditionFile);
    }

    const QStringList &columns = sloupcePrihlasek();
    QStringList accepted;
    for (const QString &line : lines) {
        const std::optional<QList<TPodminka>> podminky = nactiPodminky(line, columns);
        if (!podminky)
            continue;
        for (const TPodminka &p : *podminky) {
            FUZZ_CHECK(columns.contains(p.pole), p.pole);
            FUZZ_CHECK(isOperator(p.znak), p.znak);
            if (p.ciselna) {
                bool ok = false;
                p.hodnota.toInt(&ok);
                FUZZ_CHECK(ok, p.hodnota);
            }
        }
        const QString again = writtenAgain(*podminky, line);
        FUZZ_CHECK(again == line, again);
        FUZZ_CHECK(nactiPodminky(again, columns) == podminky, again);

        // Every condition read back goes into the statement.
        data::Query query;
        query.sql() << QStringLiteral("SELECT id FROM prih");
        pripojPodminky(query, *podminky, columns);
        FUZZ_CHECK(query.sql().size() == 1 + podminky->size(), line);
        accepted << line;
    }

    // A state read back goes onto the stack again and comes back unchanged (a line
    // break is refused before the stack is touched).
    accepted.removeIf([](const QString &line) { return line.contains(u'\r') || line.contains(u'\n'); });
    if (!accepted.isEmpty()) {
        QString filtr, text;
        SmazFiltr(stack, filtr, text);
        PridejFiltr(stack, accepted.last(), QStringLiteral("text"));
        PridejFiltr(stack, QStringLiteral("newest"), QStringLiteral("newest"));
        ZpetFiltr(stack, filtr, text);
        FUZZ_CHECK(filtr == accepted.last() && text == u"text", filtr);
    }
    return 0;
}
