/*
 * Checks how the client and coworker lists fill, filter, sort, search and delete, and which rows
 * the client pick list offers. Most rows are written by plain SQL, which tells the lists nothing:
 * a test either calls Load or raises the notice itself through DBEvents, and so chooses when a
 * list hears of a change. The user's rights, the settings and the estate hook are shared state
 * outside the lists, set before the call that reads them. Expected names are given in display
 * order, so a comparison checks the sorting too.
 */
#include "PartyFixture.h"
#include "core/DbEvents.h"
#include "parties/Client.h"
#include "parties/ClientList.h"
#include "core/Schema.h"
#include "parties/CoworkerList.h"
#include "parties/Coworker.h"
#include "parties/PartyStore.h"
#include "support/ScriptedMessages.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "widgets/Progress.h"
#include "widgets/ProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

class tst_PartyLists : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

    // The role sets at most one flag: 0 seller, 1 buyer, 2 lessor, 3 lessee, 4 final, while -1
    // sets none. A null user makes the client ownerless. The insert raises no notice, so a list
    // that is already loaded does not know of the row.
    qint32 client(const QString& last, const QString& first = {}, const QVariant& user = 1, int role = -1,
                  const QDate& indate = QDate(2020, 1, 1), const QString& afm = {})
    {
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_firstname, cl_afm, "
                                       "isseller, isbuyer, islessor, islessee, isfinal, InDate) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                        {NewUID(), user, last, EmptyToNull(first), EmptyToNull(afm), role == 0 ? 1 : 0, role == 1 ? 1 : 0,
                         role == 2 ? 1 : 0, role == 3 ? 1 : 0, role == 4 ? 1 : 0, indate.toString(Qt::ISODate)});
        return qint32(dbMain->LastInsertId());
    }
    // Reads the first column from the top down, so the result shows the order of the rows as well
    // as which ones are there.
    static QStringList names(const RecordList& list)
    {
        QStringList out;
        for (int r = 0; r < list.ListCount(); ++r)
            out << list.model()->text(r, 0);
        return out;
    }

private slots:
    void init()
    {
        world.emplace();
    }
    void cleanup()
    {
        world.reset();
    }

    void clientFilterAndRights_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("showHidden");
        QTest::addColumn<bool>("viewAll");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{QStringLiteral("Άλφα"), QStringLiteral("Βήτα"), QStringLiteral("Γάμμα"), QStringLiteral("Δέλτα")};
        QTest::newRow("all") << 0 << QDate() << QDate() << false << true << all;
        // A leading underscore marks a hidden client. When shown, it sorts ahead of the letters.
        QTest::newRow("hidden shown") << 0 << QDate() << QDate() << true << true
                                      << (QStringList{QStringLiteral("_Κρυφός")} + all);
        // The filter number is one above the role given to client(): lessors have role 2 and view
        // 3, and 0 filters nothing.
        QTest::newRow("lessors") << 3 << QDate() << QDate() << false << true << QStringList{QStringLiteral("Βήτα")};
        // A lone end date does not mean "up to": Άλφα of 1999 is left out, and just Γάμμα, dated
        // that very day, is listed.
        QTest::newRow("only end date") << 0 << QDate() << QDate(2005, 3, 1) << false << true << QStringList{QStringLiteral("Γάμμα")};
        // Both bounds fall exactly on a client's date, Άλφα on the first and Γάμμα on the last, so
        // an exclusive comparison at either end would lose one.
        QTest::newRow("range inclusive") << 0 << QDate(1999, 1, 1) << QDate(2005, 3, 1) << false << true
                                         << QStringList{QStringLiteral("Άλφα"), QStringLiteral("Γάμμα")};
        // Without the right to see all clients, those of user 2 drop out. The client of user 1 and
        // the one without a user remain.
        QTest::newRow("own and ownerless") << 0 << QDate() << QDate() << false << false
                                           << QStringList{QStringLiteral("Άλφα"), QStringLiteral("Δέλτα")};
    }
    void clientFilterAndRights()
    {
        QFETCH(int, view);
        QFETCH(QDate, start);
        QFETCH(QDate, to);
        QFETCH(bool, showHidden);
        QFETCH(bool, viewAll);
        QFETCH(QStringList, expected);
        // Inserted out of alphabetical order, so that the expected lists cannot come right merely
        // by the order of insertion.
        client(QStringLiteral("Δέλτα"), {}, QVariant(), 4, QDate(2021, 1, 1));
        client(QStringLiteral("Άλφα"), {}, 1, 0, QDate(1999, 1, 1));
        client(QStringLiteral("Βήτα"), {}, 2, 2, QDate(2010, 1, 1));
        client(QStringLiteral("Γάμμα"), {}, 2, 1, QDate(2005, 3, 1));
        client(QStringLiteral("_Κρυφός"));
        settings().ShowHidden = showHidden;
        CurrentUser.VIEW_CLIENTS = viewAll;
        ClientList list;
        list.fltView = quint8(view);
        list.fltDateStart = start;
        list.fltDateTo = to;
        QSignalSpy changed(&list, &ClientList::Changed);
        list.Load(0);
        QCOMPARE(names(list), expected);
        // However many rows were read, a full load announces itself once.
        QCOMPARE(changed.count(), 1);
    }

    // A station left running while another changes a column its list and its editor read (a schema
    // step, an administrator's change of a column's type, which the server allows once the row
    // versions' triggers are out of the way and the program makes again) reads and saves on, without
    // a restart. The files have no change of a column's type: they meet a column added.
    void aRunningStationReadsAndSavesOnAfterAColumnChanged_data()
    {
        // Each row carries two statements because the test runs on either kind of storage;
        // IsServer() picks the one to execute.
        QTest::addColumn<QString>("onServer");
        QTest::addColumn<QString>("onFiles");
        QTest::newRow("the column's type") << QStringLiteral("ALTER TABLE clients ALTER COLUMN cl_city TYPE varchar(200)")
                                           << QStringLiteral("ALTER TABLE clients ADD COLUMN cl_more TEXT");
        QTest::newRow("the column's order") << QStringLiteral("ALTER TABLE clients ALTER COLUMN cl_city TYPE text COLLATE \"POSIX\"")
                                            << QStringLiteral("CREATE INDEX clients_by_city ON clients (cl_city)");
    }
    void aRunningStationReadsAndSavesOnAfterAColumnChanged()
    {
        QFETCH(QString, onServer);
        QFETCH(QString, onFiles);
        const qint32 id = client(QStringLiteral("Άλφα"));
        ClientList list;
        // The same list and the same record serve before and after the change. New objects would
        // not show whether statements prepared earlier still work.
        Client c;
        // Read and saved twice: the statements are prepared, as in a station that has worked a while.
        for (const QString& city : {QStringLiteral("Αθήνα"), QStringLiteral("Πάτρα")}) {
            list.Load(0);
            QVERIFY(c.Load(id));
            c.City = city;
            QVERIFY(c.Save());
        }
        {
            // A second connection to the same database plays the other station. It closes at the
            // end of this block, before the first station goes on.
            const auto other = Database::Open(dbMain->Path());
            Transaction tr(*other);
            DropVersionTriggers(*other, DbFile::Main);
            other->Execute(dbMain->IsServer() ? onServer : onFiles);
            tr.Commit();
            // Runs after the commit, so the triggers dropped above are back before the first
            // station saves again.
            ApplySchema(*other, DbFile::Main);
        }
        // Set up only after the change, so the count at the end covers just the reading and saving
        // that follow it.
        ScriptedMessages msgs;
        list.Load(0);
        QCOMPARE(names(list), QStringList{QStringLiteral("Άλφα")});
        QVERIFY(c.Load(id));
        c.City = QStringLiteral("Βόλος");
        QVERIFY(c.Save());
        list.Load(0);
        QCOMPARE(list.model()->rowCount(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT cl_city FROM clients WHERE cl_id = ?"), {id}).toString(), QStringLiteral("Βόλος"));
        QVERIFY2(msgs.count() == 0, qPrintable(msgs.texts().join(u'\n')));
    }

    void conditionOrder()
    {
        ClientList list;
        list.fltView = 3;
        QVariantList params;
        // The whole text is compared, so the role has to come before the test for hidden names.
        // Both parts use fixed values, which is why no parameter is added.
        QCOMPARE(list.Condition(0, params),
                 QStringLiteral("WHERE (clients.islessor=1) AND (substr(clients.cl_lastname,1,1)<>'_')"));
        QVERIFY(params.isEmpty());
    }

    // The client pick list offers whom the user may see, a hidden client only while hidden ones are
    // shown, each with its tax number.
    void pickRowsFollowRightsAndTheHiddenMark_data()
    {
        QTest::addColumn<bool>("showHidden");
        QTest::addColumn<bool>("viewAll");
        QTest::addColumn<QStringList>("expected");
        // Each expected entry is the name, a bar and the tax number. Δέλτα has no number, so
        // nothing follows its bar.
        QTest::newRow("own and ownerless") << false << false
                                           << QStringList{QStringLiteral("Άλφα Α|111"), QStringLiteral("Δέλτα|")};
        // The right to see all clients adds Βήτα of user 2 but does not bring out the hidden one.
        QTest::newRow("all") << false << true
                             << QStringList{QStringLiteral("Άλφα Α|111"), QStringLiteral("Βήτα|"), QStringLiteral("Δέλτα|")};
        // The reverse case: showing hidden clients adds the user's own hidden one, while Βήτα of
        // user 2 stays out.
        QTest::newRow("hidden shown") << true << false
                                      << QStringList{QStringLiteral("_Κρυφός|"), QStringLiteral("Άλφα Α|111"),
                                                     QStringLiteral("Δέλτα|")};
    }
    void pickRowsFollowRightsAndTheHiddenMark()
    {
        QFETCH(bool, showHidden);
        QFETCH(bool, viewAll);
        QFETCH(QStringList, expected);
        client(QStringLiteral("Δέλτα"), {}, QVariant());
        client(QStringLiteral("Άλφα"), QStringLiteral("Α"), 1, -1, QDate(2020, 1, 1), QStringLiteral("111"));
        client(QStringLiteral("Βήτα"), {}, 2);
        client(QStringLiteral("_Κρυφός"), {}, 1);
        CurrentUser.VIEW_CLIENTS = viewAll;
        QStringList rows;
        for (const PartyRow& row : PartyStore::ClientsToPick(showHidden))
            rows << row.name + u'|' + row.detail;
        QCOMPARE(rows, expected);
    }

    void progressAboveFiftyRows_data()
    {
        QTest::addColumn<int>("rows");
        // The two sides of the limit: 50 rows load without a progress window, 51 open one whose
        // bar runs to 51.
        QTest::newRow("50") << 50;
        QTest::newRow("51") << 51;
    }
    void progressAboveFiftyRows()
    {
        QFETCH(int, rows);
        for (int i = 0; i < rows; ++i)
            client(QStringLiteral("Π%1").arg(i, 3, 10, QLatin1Char('0')));
        // The progress window yields as it opens: what it shows is read there.
        QString shown;
        // A zero timer fires the next time events are processed. With 51 rows that happens inside
        // Load, while the window is open. With 50 it happens in the qWait below, when there is no
        // window, and the text stays empty.
        QTimer::singleShot(0, [&shown] {
            if (ProgressDialog* w = ProgressWindow())
                shown = w->windowTitle() + u'|' + w->findChild<QLabel*>(QStringLiteral("lblCaption"))->text() + u'|'
                    + QString::number(w->findChild<QProgressBar*>(QStringLiteral("prgBar"))->maximum());
        });
        ClientList list;
        list.Load(0);
        // Lets the timer fire for 50 rows while the local string it refers to still exists.
        QTest::qWait(0);
        QVERIFY(!ProgressWindow());
        QCOMPARE(shown, rows == 50 ? QString() : QStringLiteral("Διάβασμα πελατών|Παρακαλώ περιμένετε ...|51"));
    }

    void aDeletionHeardDuringAFullLoadReachesTheNewRows()
    {
        qint32 gone = 0;
        // Sixty rows are enough to bring up the progress window, without which Load would not
        // yield. After the loop the variable holds the id of the last client, Π059.
        for (int i = 0; i < 60; ++i)
            gone = client(QStringLiteral("Π%1").arg(i, 3, 10, QLatin1Char('0')));
        ClientList list;
        // The rows are read; the progress window then yields and the deletion's notice arrives.
        QTimer::singleShot(0, [gone] {
            dbMain->Execute(QStringLiteral("DELETE FROM clients WHERE cl_id=?"), {gone});
            DBEvents.RaiseClientEvent(gone, ChangeAction::Deleted);
        });
        list.Load(0);
        // The deleted row had already been read, so 59 shows that the notice was applied to the
        // rows being loaded and not just to the old ones.
        QCOMPARE(list.ListCount(), 59);
        QVERIFY(!names(list).contains(QStringLiteral("Π059")));
    }

    void hubEventsRefreshOneRow()
    {
        const qint32 a = client(QStringLiteral("Άλφα"), {}, 1, 0);
        client(QStringLiteral("Βήτα"), {}, 1, 0);
        const qint32 other = client(QStringLiteral("Ξένος"), {}, 2, 0);
        CurrentUser.VIEW_CLIENTS = false;
        ClientList list;
        list.fltView = 1;
        list.Load(0);
        QCOMPARE(list.ListCount(), 2);
        QSignalSpy changed(&list, &ClientList::Changed);
        // A client that no longer passes the role filter keeps its row until the next full load.
        dbMain->Execute(QStringLiteral("UPDATE clients SET isseller=0, cl_lastname='Άλφα2' WHERE cl_id=?"), {a});
        // The action numbers used in this test are 1 for a row added, 2 for one changed and 3 for
        // one removed.
        DBEvents.RaiseClientEvent(a, ChangeAction(2));
        // The old text stays as well: the row still reads Άλφα although the table now says Άλφα2,
        // because a row outside the filter is not read anew.
        QCOMPARE(names(list), (QStringList{QStringLiteral("Άλφα"), QStringLiteral("Βήτα")}));
        // The spy was attached after the load, so both signals come from this single notice.
        QCOMPARE(changed.count(), 2);
        // This client belongs to user 2, so a notice about it must not add a row for a user
        // limited to his own.
        DBEvents.RaiseClientEvent(other, ChangeAction(2));
        QCOMPARE(list.ListCount(), 2);
        // One handed to another user leaves the list of a user who may not see it.
        const qint32 handed = client(QStringLiteral("Γάμμα"), {}, 1, 0);
        DBEvents.RaiseClientEvent(handed, ChangeAction(1));
        QCOMPARE(list.ListCount(), 3);
        dbMain->Execute(QStringLiteral("UPDATE clients SET user_id=2 WHERE cl_id=?"), {handed});
        DBEvents.RaiseClientEvent(handed, ChangeAction(2));
        QCOMPARE(list.ListCount(), 2);
        // A rename that moves a row in the order moves it in the list.
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_lastname='Αα0' WHERE cl_lastname='Βήτα'"));
        DBEvents.RaiseClientEvent(qint32(dbMain->Scalar(QStringLiteral("SELECT cl_id FROM clients WHERE cl_lastname='Αα0'")).toInt()),
                                  ChangeAction(2));
        QCOMPARE(names(list), (QStringList{QStringLiteral("Αα0"), QStringLiteral("Άλφα")}));
        // The name is put back and the row refreshed, so that the checks below start again from
        // Άλφα, Βήτα.
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_lastname='Βήτα' WHERE cl_lastname='Αα0'"));
        DBEvents.RaiseClientEvent(qint32(dbMain->Scalar(QStringLiteral("SELECT cl_id FROM clients WHERE cl_lastname='Βήτα'")).toInt()),
                                  ChangeAction(2));
        const qint32 c = client(QStringLiteral("Αα"), {}, 1, 0);
        DBEvents.RaiseClientEvent(c, ChangeAction(1));
        QCOMPARE(names(list).first(), QStringLiteral("Αα"));
        // Only the notice is raised and the client stays in the table. The second notice finds no
        // row to remove and must leave the other two alone.
        DBEvents.RaiseClientEvent(c, ChangeAction(3));
        DBEvents.RaiseClientEvent(c, ChangeAction(3));
        QCOMPARE(list.ListCount(), 2);
        changed.clear();
        DBEvents.RaiseVisEvent();
        // This event brings a full read. Αα is still stored and comes back, while Άλφα2, no longer
        // a seller, now leaves, as does the stale row that the earlier notice had kept.
        QCOMPARE(names(list), (QStringList{QStringLiteral("Αα"), QStringLiteral("Βήτα")}));
        QCOMPARE(changed.count(), 2);
    }

    // A row's texts as a full load and a one-row refresh write them: the name and the first name
    // around one blank, the phones that are not blank joined by ", " without the blanks around
    // them, the other columns as stored.
    void clientRowTexts_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QVariantList>("phones");   // phone 1, phone 2, fax, mobile
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shownPhones");
        QTest::newRow("all") << QStringLiteral("Παπαδόπουλος") << QStringLiteral("Γιώργος")
                             << QVariantList{QStringLiteral("210 1234567"), QStringLiteral("2310 7654321"),
                                             QStringLiteral("210 1111111"), QStringLiteral("6971234567")}
                             << QStringLiteral("Παπαδόπουλος Γιώργος")
                             << QStringLiteral("210 1234567, 2310 7654321, 210 1111111, 6971234567");
        // The name is trimmed at its outer ends and, with no first name, gets no joining blank. Of
        // the phones, NULL and "  " are skipped and " 69 12 " becomes "69 12", but the tab before
        // 210 stays, since just blanks are cut.
        QTest::newRow("blanks and gaps") << QStringLiteral(" Νίκου ") << QString()
                                         << QVariantList{QVariant(), QStringLiteral("  "), QStringLiteral(" 69 12 "),
                                                         QStringLiteral("\t210")}
                                         << QStringLiteral("Νίκου") << QStringLiteral("69 12, \t210");
        // Blanks inside the joined name are kept: the joining one and the two before Άννα make
        // three.
        QTest::newRow("none") << QStringLiteral("Ξένος") << QStringLiteral("  Άννα") << QVariantList{{}, {}, {}, {}}
                              << QStringLiteral("Ξένος   Άννα") << QString();
    }
    void clientRowTexts()
    {
        QFETCH(QString, last);
        QFETCH(QString, first);
        QFETCH(QVariantList, phones);
        QFETCH(QString, name);
        QFETCH(QString, shownPhones);
        const qint32 id = client(last, first, 1, -1, QDate(2020, 5, 17), QStringLiteral("099999999"));
        // The phones fill the first four placeholders in the order of the data column, so the two
        // orders have to be changed together.
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_phone1=?, cl_phone2=?, cl_fax=?, cl_mobile=?, "
                                       "cl_email=?, cl_address=?, cl_city=? WHERE cl_id=?"),
                        phones + QVariantList{QStringLiteral("ά@example.gr"), QStringLiteral("Οδός Ερμού 5"),
                                              QStringLiteral("Θεσσαλονίκη"), id});
        ClientList list;
        // The date 2020-05-17 is shown with a leading blank and a two-digit year. The cells stand
        // in column order and the tax number comes last.
        const QStringList expected{name, QStringLiteral(" 17-05-20"), shownPhones, QStringLiteral("ά@example.gr"),
                                   QStringLiteral("Οδός Ερμού 5"), QStringLiteral("Θεσσαλονίκη"),
                                   QStringLiteral("099999999")};
        const auto shown = [&list] {
            QStringList cells;
            // Goes by the model's own column count, so a column added or removed fails the
            // comparison too.
            for (int c = 0; c < list.model()->columnCount(); ++c)
                cells << list.model()->text(0, c);
            return cells;
        };
        list.Load(0);
        QCOMPARE(shown(), expected);
        // Nothing in the row has changed, so any difference after this notice would come from the
        // one-row refresh writing its texts in another way than the full load.
        DBEvents.RaiseClientEvent(id, ChangeAction::Changed);
        QCOMPARE(shown(), expected);
    }

    void headerSortsAndFindFollowsTheOrder()
    {
        client(QStringLiteral("Άλφα"), {}, 1, -1, QDate(2005, 1, 1), QStringLiteral("222"));
        client(QStringLiteral("Αλφάδι"), {}, 1, -1, QDate(1999, 1, 1), QStringLiteral("111"));
        client(QStringLiteral("Βήτα"), {}, 1, -1, QDate(2010, 1, 1), QStringLiteral("223"));
        QTreeView view;
        ClientList list;
        list.Initialize(&view);
        list.Load(0);
        // Accents do not push a name back in the order: Άλφα comes before Αλφάδι.
        QCOMPARE(names(list), (QStringList{QStringLiteral("Άλφα"), QStringLiteral("Αλφάδι"), QStringLiteral("Βήτα")}));
        list.HeaderClick(0);   // the name starts ascending: its first click sorts descending
        QCOMPARE(names(list).first(), QStringLiteral("Βήτα"));
        // Sorted by the text shown, " 01-01-99" would come after " 01-01-05" and the 1999 client
        // would not be first.
        list.HeaderClick(1);   // dates by the whole date: 1999 comes before 2005
        QCOMPARE(names(list), (QStringList{QStringLiteral("Αλφάδι"), QStringLiteral("Άλφα"), QStringLiteral("Βήτα")}));
        QCOMPARE(list.model()->text(0, 1), QStringLiteral(" 01-01-99"));
        QSignalSpy changed(&list, &ClientList::Changed);
        // Case is ignored but the accent counts: Αλφάδι stands first in the date order, yet the
        // row found is the second, Άλφα. Rows are numbered from 1 in ItemID and Selected.
        list.Find(QStringLiteral("άλ"), {});
        QCOMPARE(list.SelectedID(), list.ItemID(2));
        QCOMPARE(changed.count(), 1);
        // A search without a match leaves the selection where it was and emits nothing.
        list.Find(QStringLiteral("Ωμέγα"), {});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list.SelectedID(), list.ItemID(2));
        // Both 222 and 223 begin with 22. Άλφα is taken because it comes first in the date order
        // now in force; under the descending names it would have been Βήτα.
        list.Find({}, QStringLiteral("22"));
        QCOMPARE(list.SelectedName(), QStringLiteral("Άλφα"));
        QVERIFY(list.Selected(2));
        QVERIFY(!list.Selected(1));
    }

    void namesWithQuotesMatchOnlyThemselves()
    {
        client(QStringLiteral("Ο'Νιλ \"*\""));
        client(QStringLiteral("Ο'Νιλ Άλλος"));
        QTreeView view;
        ClientList list;
        list.Initialize(&view);
        list.Load(0);
        // The quotes and the star are compared as plain characters and only the case may differ,
        // so the other client whose name starts with Ο'Νιλ is not taken.
        list.Find(QStringLiteral("Ο'ΝΙΛ \"*"), {});
        QCOMPARE(list.SelectedName(), QStringLiteral("Ο'Νιλ \"*\""));
    }

    void deleteAsksAndTheHubRemovesTheRow()
    {
        const qint32 id = client(QStringLiteral("Σβήσιμος"), QStringLiteral("Ανδρέας"));
        QTreeView view;
        ClientList list;
        list.Initialize(&view);
        list.Load(0);
        list.Find(QStringLiteral("Σ"), {});
        ScriptedMessages msgs;
        // Answering No ends the deletion after the question, and the row is still listed.
        msgs.expect(MsgResult::No);
        list.Delete();
        QCOMPARE(msgs.lastText(),
                 QStringLiteral("Πρόκειται να διαγράψετε τον πελάτη \"Σβήσιμος Ανδρέας\".\n"
                                "Μαζί με τον πελάτη θα διαγράψετε και όλα τα ακίνητα ή ζητήσεις στα οποία έχει "
                                "οριστεί ως ιδιοκτήτης ή ενδιαφερόμενος πελάτης αντίστοιχα.\nΘέλετε να συνεχίσετε;"));
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Question);
        QCOMPARE(list.ListCount(), 1);
        // Gives the client an estate, so that the deletion has to go through the hook set next.
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_ownerid) VALUES (?)"), {id});
        // A text returned by the hook is a refusal. It is appended to the failure message, and the
        // client stays.
        PartyHooks::Get().deleteEstate = [](qint32) { return QStringLiteral("Δημοσιευμένο."); };
        msgs.expect(MsgResult::Yes);
        // After the Yes to the question comes the failure message, which this Ok closes.
        msgs.expect(MsgResult::Ok);
        list.Delete();
        QCOMPARE(msgs.lastText(), QStringLiteral("Η διαγραφή του πελάτη δεν ήταν δυνατή. Κάποια από τα ακίνητα ή "
                                                 "ζητήσεις δεν διαγράφτηκαν.\n\nΔημοσιευμένο."));
        QCOMPARE(list.ListCount(), 1);
        // Now the hook deletes the estate and returns an empty string, which counts as success.
        // The client can then go, and one Yes is all the answers needed.
        PartyHooks::Get().deleteEstate = [](qint32 estId) {
            dbMain->Execute(QStringLiteral("DELETE FROM estates WHERE est_id=?"), {estId});
            return QString();
        };
        msgs.expect(MsgResult::Yes);
        list.Delete();
        // The list was not loaded again, so the row went through the notice that the deletion
        // raised.
        QCOMPARE(list.ListCount(), 0);
        QVERIFY(!msgs.unexpected());
    }

    void aViewDestroyedBeforeItsListIsLetGo()
    {
        // Hosts may delete the view first; the view sends events while it is being torn down.
        Coworker a;
        a.LName = QStringLiteral("Συνεργάτης");
        a.Save();
        // Created on the heap so that it can be destroyed before the list. In the other tests the
        // view is declared ahead of the list and therefore outlives it.
        auto* view = new QTreeView;
        CoworkerList list;
        list.Initialize(view);
        list.Load(0);
        view->show();
        view->setFocus();
        // The view has to be really on screen before it is deleted, or its teardown would not send
        // the events this test is about.
        QVERIFY(QTest::qWaitForWindowExposed(view));
        delete view;
        // The list must have dropped its pointer by now. The Load that follows then works on the
        // rows alone, with no view attached.
        QVERIFY(!list.view());
        list.Load(0);
        QCOMPARE(list.ListCount(), 1);
    }

    void coworkerListFindAndDelete()
    {
        Coworker a;
        a.LName = QStringLiteral("Συνεργάτης");
        a.FName = QStringLiteral("Πρώτος");
        a.Save();
        Coworker b;
        b.LName = QStringLiteral("Δικηγόρος");
        b.Save();
        for (int i = 0; i < 3; ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_coworkerid) VALUES (?)"), {a.ID});
        // Δικηγόρος is linked as notary and Συνεργάτης through est_coworkerid, so the two
        // deletions below meet different kinds of link.
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_notary) VALUES (?)"), {b.ID});
        QTreeView view;
        CoworkerList list;
        list.Initialize(&view);
        list.Load(0);
        QCOMPARE(names(list), (QStringList{QStringLiteral("Δικηγόρος"), QStringLiteral("Συνεργάτης Πρώτος")}));
        QSignalSpy changed(&list, &CoworkerList::Changed);
        // A search of nothing but blanks is ignored and emits no signal.
        list.Find(QStringLiteral("   "));
        QCOMPARE(changed.count(), 0);
        // The blanks around the search text are dropped and case is ignored, so "συν" finds
        // Συνεργάτης.
        list.Find(QStringLiteral("  συν "));
        QCOMPARE(list.ItemID(), a.ID);
        QCOMPARE(CoworkerList::CountEstates(a.ID), 3);
        ScriptedMessages msgs;
        // The question names the three estates that CountEstates found. Answering No leaves the
        // coworker and the links as they are.
        msgs.expect(MsgResult::No);
        list.Delete();
        QCOMPARE(msgs.lastText(), QStringLiteral("Ο συνεργάτης \"Συνεργάτης Πρώτος\" που θέλετε να διαγράψετε έχει "
                                                 "συσχετιστεί με 3 ακίνητα.\nΑν συνεχίσετε, το όνομα του συνεργάτη θα "
                                                 "διαγραφεί από αυτά τα ακίνητα.\nΘέλετε να συνεχίσετε;"));
        list.Find(QStringLiteral("δικ"));
        msgs.expect(MsgResult::Yes);
        // Discards the signals from the searches, so the two counted below come from the deletion.
        changed.clear();
        list.Delete();
        // He is notary on an estate, yet this question mentions none: it is the plain wording. The
        // link is still cleared by the deletion, as the last check shows.
        QCOMPARE(msgs.lastText(), QStringLiteral("Πρόκρειται να διαγράψετε τον συνεργάτη \"Δικηγόρος\".\nΘέλετε να συνεχίσετε;"));
        QCOMPARE(names(list), QStringList{QStringLiteral("Συνεργάτης Πρώτος")});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates WHERE est_notary<>0")).toInt(), 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included at its end for the program to link.
QTEST_MAIN(tst_PartyLists)
#include "tst_partylists.moc"
