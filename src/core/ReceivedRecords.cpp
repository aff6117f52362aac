#include "core/ReceivedRecords.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "platform/DatabaseErrorText.h"
#include "platform/MsgBox.h"

#include <QLocale>
#include <stdexcept>

void ReportReceivedFailure(const QString& what, const QString& source, const QString& objUID, qint64 number,
                           const QString& description)
{
    MsgBox(QStringList{what, QStringLiteral("Κωδικός αντικειμένου: ") + objUID,
                       QStringLiteral("Αρ. σφάλματος: ") + QString::number(number),
                       QStringLiteral("Περιγραφή: ") + description, QStringLiteral("Πηγή σφάλματος: ") + source}
               .join(u'\n'),
           MsgIcon::Warning);
}

void ApplyReceived(const QString& what, const QString& source, const QString& objUID, ObjectKind kind,
                   const std::function<QString()>& apply)
{
    QString refusal = IsValidUID(objUID) ? QString() : QStringLiteral("Μη έγκυρος κωδικός αντικειμένου");
    try {
        Transaction trMain(*dbMain);
        if (refusal.isEmpty())
            refusal = apply();
        dbUser->Execute(QStringLiteral("DELETE FROM sync_get WHERE obj_uid=? AND obj_type=?"), {objUID, qint32(kind)});
        trMain.Commit();
    } catch (const DatabaseError& e) {
        ReportReceivedFailure(what, source, objUID, e.code(), DescribeForUser(e));
        return;
    } catch (const std::exception& e) {
        ReportReceivedFailure(what, source, objUID, 0, QString::fromLocal8Bit(e.what()));
        return;
    }
    if (!refusal.isEmpty())
        ReportReceivedFailure(what, source, objUID, 0, refusal);
}

qint64 ReceivedNumber(const QString& objData, const QString& tag)
{
    const QString text = GetXMLValue(objData, tag, 2).toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument("not a number: " + tag.toStdString());
    return n;
}

double ReceivedReal(const QString& objData, const QString& tag)
{
    if (!objData.contains(u'<' + tag + u'>'))
        return 0;
    bool ok = false;
    const double value = QLocale().toDouble(GetXMLValue(objData, tag, 1).toString().trimmed(), &ok);
    if (!ok)
        throw std::invalid_argument("not a number: " + tag.toStdString());
    return value;
}
