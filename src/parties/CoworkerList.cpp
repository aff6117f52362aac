/*
 * Fills a four-column list from the coworkers table and handles searching and deleting in it. The
 * constructor subscribes to the coworker change event and Initialize attaches the view. LoadRows
 * then reads the whole table or a single record with the same query, and Delete works on the
 * current row through a Coworker object.
 */
#include "parties/CoworkerList.h"
#include "core/DbEvents.h"
#include "parties/Coworker.h"
#include "core/Databases.h"
#include "core/TextHelpers.h"
#include "platform/desktop/MsgBox.h"

#include <QTreeView>

CoworkerList::CoworkerList(QObject* parent)
    : RecordList(new RecordListModel({QStringLiteral("name"), QStringLiteral("comp"), QStringLiteral("phones"),
                                    QStringLiteral("email")},
                                   {QStringLiteral("Όνομα"), QStringLiteral("Επιχείρηση"), QStringLiteral("Τηλέφωνα"),
                                    QStringLiteral("Email")},
                                   -1, -1),
                3, parent)
{
    m_model->setFindColumns({0});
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
    // An id of 0 or less adds no condition and binds nothing, so the whole table is read; id 7
    // reads only co_id 7.
    if (id > 0) {
        where = QStringLiteral("WHERE co_id=? ");
        params << id;
    }
    const QString sql =
        QStringLiteral("SELECT co_id, co_lname, co_fname, co_company, co_phone1, co_phone2, co_fax, co_mobile, co_email "
                       "FROM coworkers ")
        + where + QStringLiteral("ORDER BY co_lname NULLS FIRST, co_fname NULLS FIRST, co_id");
    ShowRows(*dbUser, sql, params, QStringLiteral("coworkers"), id, QStringLiteral("Ανάγνωση συνεργατών"),
             [](const ListRow& r, RowSink& sink) {
        QString* cells = sink.add(qint32(r.integer(0)), {});
        // Trimming drops the joining space when one part is blank: "" and "Anna" give "Anna".
        cells[0] = (r.text(1) + u' ' + r.text(2)).trimmed();
        cells[1] = r.text(3);
        // Columns 4 to 7 are both phones, the fax and the mobile; the indexes follow the SELECT
        // order and must change with it.
        cells[2] = JoinNonEmpty({r.value(4), r.value(5), r.value(6), r.value(7)});
        cells[3] = r.text(8);
        return true;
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
    // Taken before the question, so the record deleted is the one named in it even if the current
    // row changes meanwhile.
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
