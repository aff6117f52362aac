#include "parties/CoworkerList.h"
#include "core/DbEvents.h"
#include "parties/Coworker.h"
#include "core/Databases.h"
#include "core/TextHelpers.h"
#include "platform/MsgBox.h"

#include <QTreeView>

CoworkerList::CoworkerList(QObject* parent)
    : PartyList(new PartyListModel({QStringLiteral("name"), QStringLiteral("comp"), QStringLiteral("phones"),
                                    QStringLiteral("email")},
                                   {QStringLiteral("Όνομα"), QStringLiteral("Επιχείρηση"), QStringLiteral("Τηλέφωνα"),
                                    QStringLiteral("Email")},
                                   -1, -1),
                3, parent)
{
    connect(&DBEvents, &DbEvents::CoworkerChanged, this, &CoworkerList::OnRecordChanged);
}

void CoworkerList::Initialize(QTreeView* list)
{
    if (list)
        Bind(list);
}

void CoworkerList::LoadRows(qint32 id)
{
    QVariantList params;
    QString where;
    if (id > 0) {
        where = QStringLiteral("WHERE co_id=? ");
        params << id;
    }
    const QString sql =
        QStringLiteral("SELECT co_id, co_lname, co_fname, co_company, co_phone1, co_phone2, co_fax, co_mobile, co_email "
                       "FROM coworkers ")
        + where + QStringLiteral("ORDER BY co_lname, co_fname");
    ShowRows(*dbUser, sql, params, QStringLiteral("coworkers"), id, QStringLiteral("Ανάγνωση συνεργατών"), [](const QVariantList& r) -> std::optional<PartyRow> {
        const auto s = [&](int c) { return r[c].isNull() ? QString() : r[c].toString(); };
        PartyRow row;
        row.id = qint32(NullToZero(r[0]));
        row.cells = {(s(1) + u' ' + s(2)).trimmed(), s(3), JoinNonEmpty({r[4], r[5], r[6], r[7]}), s(8)};
        return row;
    });
}

int CoworkerList::CountEstates(qint32 id)
{
    return int(NullToZero(dbMain->Scalar(QStringLiteral("SELECT Count(est_coworkerid) FROM estates WHERE est_coworkerid=?"), {id})));
}

void CoworkerList::Find(const QString& coName)
{
    const QString wanted = coName.toUpper().trimmed();
    if (!wanted.isEmpty())
        FindText(0, wanted);
}

void CoworkerList::Delete()
{
    const qint32 id = ItemID();
    const QString name = SelectedName();
    const int count = CountEstates(id);
    const QString question = count <= 0
        ? QStringLiteral("Πρόκρειται να διαγράψετε τον συνεργάτη \"") + name + QStringLiteral("\".\nΘέλετε να συνεχίσετε;")
        : QStringLiteral("Ο συνεργάτης \"") + name + QStringLiteral("\" που θέλετε να διαγράψετε έχει συσχετιστεί με ")
              + QString::number(count) + QStringLiteral(" ακίνητα.\n")
              + QStringLiteral("Αν συνεχίσετε, το όνομα του συνεργάτη θα διαγραφεί από αυτά τα ακίνητα.\n")
              + QStringLiteral("Θέλετε να συνεχίσετε;");
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    Coworker co;
    if (co.Load(id)) {
        WaitCursor wait;
        co.Delete();
    }
}
