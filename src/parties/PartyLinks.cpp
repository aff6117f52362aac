#include "parties/PartyLinks.h"

#include <QHash>

PartyHooks& Hooks()
{
    static PartyHooks hooks;
    return hooks;
}

QString PendingReason(const QString& what)
{
    // The tip names the missing part in the user's language, never by its key.
    static const QHash<QString, QString> names{
        {QStringLiteral("estates"), QStringLiteral("Ακίνητα")},
        {QStringLiteral("requests"), QStringLiteral("Ζητήσεις")},
        {QStringLiteral("history"), QStringLiteral("Ιστορικό")},
        {QStringLiteral("print preview"), QStringLiteral("Προεπισκόπηση εκτύπωσης")},
        {QStringLiteral("labels"), QStringLiteral("Ετικέτες")},
        {QStringLiteral("web publishing"), QStringLiteral("Δημοσίευση στο Web")},
        {QStringLiteral("partner exchange"), QStringLiteral("Ανταλλαγή στοιχείων με συνεργάτες")}};
    return QStringLiteral("Δεν είναι ακόμη διαθέσιμο: %1.").arg(names.value(what, what));
}
