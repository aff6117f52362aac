/*
 * Hands typed web and mail addresses to the system through ShellOpen, adding the prefix each
 * needs. Web addresses with a scheme other than http or https stop at a warning.
 */
#include "parties/PartyForms.h"
#include "platform/AppServices.h"
#include "platform/MsgBox.h"

#include <QRegularExpression>

void OpenWebAddress(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QString t = address.trimmed();
    const auto m = scheme.match(t);
    const QString s = m.hasMatch() ? m.captured(1).toLower() : QString();
    // "www.site.gr:8080" has no scheme: a port after a dotted name is not one.
    const bool hasScheme = m.hasMatch() && !s.contains(u'.');
    if (hasScheme && s != QLatin1String("http") && s != QLatin1String("https")) {
        MsgBox(QStringLiteral("Η διεύθυνση \"") + t + QStringLiteral("\" δεν είναι διεύθυνση ιστοσελίδας (http ή https)."),
               MsgIcon::Warning);
        return;
    }
    ShellOpen(hasScheme ? t : QStringLiteral("http://") + t);
}

void OpenMailAddress(const QString& address)
{
    ShellOpen(QStringLiteral("mailto:") + address.trimmed());
}
