/*
 * Turns the clients table into the rows of a bound tree view. The public filter fields and the
 * hidden-clients setting go into the WHERE text built by Condition, then LoadRows runs the query,
 * drops the rows the user has no right to see and composes the rest cell by cell. Initialize binds
 * the view and clears both dates, so a date range has to be set after it. Later changes arrive
 * through the DBEvents hub, and mouse actions leave as signals carrying the id of the current row.
 */
#include "parties/ClientList.h"
#include "core/DbEvents.h"
#include "core/User.h"
#include "parties/Client.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "platform/desktop/MsgBox.h"

#include <QTreeView>


ClientList::ClientList(QObject* parent)
    : RecordList(new RecordListModel(
          {QStringLiteral("name"), QStringLiteral("date"), QStringLiteral("tel"), QStringLiteral("email"),
           QStringLiteral("address"), QStringLiteral("location"), QStringLiteral("afm")},
          {QStringLiteral("Όνομα"), QStringLiteral("Ημ/νία καταχώρησης"), QStringLiteral("Τηλέφωνα"),
           QStringLiteral("Email"), QStringLiteral("Διεύθυνση"), QStringLiteral("Πόλη"), QStringLiteral("Α.Φ.Μ.")},
          1, 6), 3, parent)
{
    // The name and afm columns, the same two indexes that Find passes to FindText.
    m_model->setFindColumns({0, 6});
    connect(&DBEvents, &DbEvents::ClientChanged, this, &ClientList::OnRecordChanged);
    // Answered with a full load instead of a single row; Changed is then emitted by hand so that
    // listeners refresh what depends on the rows.
    connect(&DBEvents, &DbEvents::VisChanged, this, [this] {
        Load(0);
        emit Changed(ItemID());
    });
}

void ClientList::Initialize(QTreeView* list)
{
    Bind(list);
    fltDateStart = {};
    fltDateTo = {};
}

QString ClientList::Condition(qint32 id, QVariantList& params) const
{
    QStringList c;
    if (fltDateStart.isValid() && fltDateTo.isValid()) {
        c << QStringLiteral("(clients.InDate BETWEEN ? AND ?)");
        // Values are appended in the order of the question marks: a range 2024-03-01 to 2024-03-31
        // with id 7 gives three values, 7 last.
        params << fltDateStart.toString(Qt::ISODate) << fltDateTo.toString(Qt::ISODate);
    } else if (fltDateStart.isValid() || fltDateTo.isValid()) {
        // One date alone means that single day, not an open range: a start of 2024-03-05 without
        // an end asks for InDate=2024-03-05.
        c << QStringLiteral("(clients.InDate=?)");
        params << (fltDateStart.isValid() ? fltDateStart : fltDateTo).toString(Qt::ISODate);
    }
    // View 2 tests the flag column of index 1; 0 and values above 5 add no condition.
    if (fltView >= 1 && fltView <= 5)
        c << QStringLiteral("(clients.%1=1)").arg(ClientRoleFlags::Column(fltView - 1));
    // The underscore marks a hidden client; it is a plain character here, not a pattern.
    if (!settings().ShowHidden)
        c << QStringLiteral("(substr(clients.cl_lastname,1,1)<>'_')");
    // The id narrows the filter and does not replace it, so loading one client that no longer
    // passes the filter finds no row.
    if (id > 0) {
        c << QStringLiteral("(clients.cl_id=?)");
        params << id;
    }
    return c.isEmpty() ? QString() : QStringLiteral("WHERE ") + c.join(QStringLiteral(" AND "));
}

void ClientList::LoadRows(qint32 id)
{
    QVariantList params;
    const QString where = Condition(id, params);
    // The column numbers used on each row below follow the order of this list, so a column
    // inserted in the middle shifts all those after it. The id at the end of the ORDER BY gives
    // clients of the same name a fixed order.
    const QString sql =
        QStringLiteral("SELECT clients.cl_id, clients.user_id, clients.cl_lastname, clients.cl_firstname, "
                       "clients.cl_afm, clients.cl_phone1, clients.cl_phone2, clients.cl_fax, clients.cl_mobile, "
                       "clients.cl_email, clients.cl_address, clients.cl_city, clients.InDate FROM clients ")
        + where + QStringLiteral(" ORDER BY clients.cl_lastname NULLS FIRST, clients.cl_firstname NULLS FIRST, clients.cl_id");
    const bool viewAll = CurrentUser.VIEW_CLIENTS;
    const qint64 me = CurrentUser.ID;
    // Many clients share an entry date and a city: each is made once a load.
    QHash<ShortTextKey, QDate> dates;
    QHash<ShortTextKey, ListText> cities;
    // The name and the phones are put together here, the storage used again from row to row.
    QString name, phones;
    ShowRows(*dbMain, sql, params, QStringLiteral("clients"), id, QStringLiteral("Διάβασμα πελατών"),
             [&](const ListRow& r, RowSink& sink) {
        // Without VIEW_CLIENTS a user gets his own clients and those whose user_id is null. The
        // test comes before sink.add, so a refused row leaves nothing behind.
        if (!viewAll && !r.isNull(1) && r.integer(1) != me)
            return false;
        // Keeps only the date part: "2024-03-05 14:20" becomes "2024-03-05". The minimum is needed
        // because first() must not be asked for more bytes than there are.
        const QByteArrayView indate = r.bytes(12).first(std::min<qsizetype>(10, r.bytes(12).size()));
        const auto dateKey = ShortText(indate);
        const auto readDate = [&] { return QDate::fromString(QString::fromUtf8(indate), Qt::ISODate); };
        sink.add(qint32(r.integer(0)), dateKey ? Cached(dates, *dateKey, readDate) : readDate());
        name.truncate(0);
        r.appendText(2, name);
        name += u' ';
        r.appendText(3, name);
        sink.write(0, QStringView(name).trimmed());
        // The phones that are not blank, each without the blanks around it, joined by ", ".
        phones.truncate(0);
        // Columns 5 to 8 are the two phones, the fax and the mobile: "210 ", "", " " and "694"
        // become "210, 694". Trimming only narrows the view; the row's bytes stay as they are.
        for (int c = 5; c <= 8; ++c) {
            QByteArrayView phone = r.bytes(c);
            while (phone.startsWith(' '))
                phone = phone.sliced(1);
            while (phone.endsWith(' '))
                phone.chop(1);
            if (phone.isEmpty())
                continue;
            if (!phones.isEmpty())
                phones += QStringLiteral(", ");
            AppendUtf8(phones, phone);
        }
        sink.write(2, phones);
        sink.write(3, r.bytes(9));
        sink.write(4, r.bytes(10));
        // Without a key from ShortText the city is written directly, past the cache.
        if (const auto cityKey = ShortText(r.bytes(11)))
            sink.show(5, Cached(cities, *cityKey, [&] { return sink.share(r.text(11)); }));
        else
            sink.write(5, r.bytes(11));
        sink.write(6, r.bytes(4));
        return true;
    });
}

void ClientList::Find(const QString& srchName, const QString& srchAFM)
{
    // The name wins when both are given; with both empty nothing is searched.
    if (!srchName.isEmpty())
        FindText(0, srchName.toUpper());
    else if (!srchAFM.isEmpty())
        FindText(6, srchAFM.toUpper());
}

void ClientList::Delete()
{
    const QString name = SelectedName();
    const QString question =
        QStringLiteral("Πρόκειται να διαγράψετε τον πελάτη \"") + name + QStringLiteral("\".\n")
        + QStringLiteral("Μαζί με τον πελάτη θα διαγράψετε και όλα τα ακίνητα ή ζητήσεις στα οποία έχει ")
        + QStringLiteral("οριστεί ως ιδιοκτήτης ή ενδιαφερόμενος πελάτης αντίστοιχα.\n")
        + QStringLiteral("Θέλετε να συνεχίσετε;");
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    const qint32 id = ItemID();
    if (id <= 0)
        return;
    Client client;
    client.Load(id);
    // Rights hold in the operation too: a client the user may not see is not his to delete.
    if (!client.VisibleToCurrentUser())
        return;
    QString refused;
    {
        WaitCursor wait;
        // The result is the reason of a refusal, empty on success. The inner block ends the wait
        // cursor before the message box can open.
        refused = client.Delete(true);
    }
    if (!refused.isEmpty())
        MsgBox(QStringLiteral("Η διαγραφή του πελάτη δεν ήταν δυνατή. Κάποια από τα ακίνητα ή ζητήσεις δεν διαγράφτηκαν.\n\n")
                   + refused,
               MsgIcon::Warning);
}

void ClientList::OnLeftPress()
{
    if (FocusedRow() >= 0)
        emit LeftClick(ItemID());
}

void ClientList::OnRelease(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::RightButton)
        return;
    // Focus moves to the row under the pointer first, so that ItemID, and the menu opened on
    // RightClick, refer to that row and not to the one focused before.
    FocusRowAt(pos);
    emit RightClick(ItemID());
}
