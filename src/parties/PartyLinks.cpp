#include "parties/PartyLinks.h"

PartyHooks& Hooks()
{
    static PartyHooks hooks;
    return hooks;
}

QString PendingReason(const QString& what)
{
    return QStringLiteral("Δεν είναι ακόμη διαθέσιμο: %1.").arg(what);
}
