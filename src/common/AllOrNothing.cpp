/*
 * Rewords the errors that allOrNothing throws on, so that the clerk reads whether anything was
 * stored. Each function builds a new error: those made from a database error keep its code, so a
 * caller can still test it, and one made from a plain exception gets code 0.
 */
#include "common/AllOrNothing.h"

#include "platform/ui/Guard.h"

namespace vorlina {

data::DbError nothingWritten(const data::DbError &error)
{
    // Here the server's own text is dropped; the other branch keeps it and adds a line.
    if (data::Transaction::lostToAnother(error))
        return data::DbError(error.code(),
                             QStringLiteral("Jiná stanice právě zapisovala tatáž data. Nic nebylo zapsáno; "
                                            "stiskněte „Zapsat“ znovu."));
    return data::DbError(error.code(), error.message() + QStringLiteral("\nNic nebylo zapsáno."));
}

data::DbError nothingWritten(const std::exception &error)
{
    return data::DbError(0, errorText(error) + QStringLiteral("\nNic nebylo zapsáno."));
}

data::CommitUncertain commitUncertain(const data::CommitUncertain &error)
{
    return data::CommitUncertain(
        error.code(),
        error.message() + QStringLiteral("\nSpojení se přerušilo při potvrzení zápisu: zápis mohl "
                                         "být uložen. Okno ponechává, co jste zadali; další akce "
                                         "nejprve zjistí, zda se zapsal, a nic nezapíše dvakrát."));
}

} // namespace vorlina
