/*
 * Checks a table of property requests against a database: which rows and columns it shows, how
 * cells read, and how it sorts, searches, filters, deletes and prints. Each test saves requests,
 * binds a RequestList to a tree view with Initialize, fills it with Load and compares the model's
 * texts with the expected ones. Many tests then save or delete a request without loading again, to
 * show that the list follows the change by itself. Message boxes are answered from a script, so a
 * test queues its answers before the call that asks. The database world, the script and one client
 * are made anew for each test.
 */
#include "RequestFixture.h"
#include "adverts/Advert.h"
#include "core/DbEvents.h"
#include "core/Settings.h"
#include "filter/FilterPanel.h"
#include "requests/RequestList.h"
#include "support/ScriptedMessages.h"
#include "types/TypeCatalogue.h"

#include <QTest>
#include <QTreeView>

class tst_RequestList : public QObject
{
    Q_OBJECT

    std::optional<RequestWorld> world;
    // Held as optionals so that init() can build and cleanup() can destroy them around each test,
    // while the test object itself lives for the whole run.
    std::optional<ScriptedMessages> messages;
    // Id of the client added by init(). In calls to Initialize a positive id gives that client's
    // list, and 0 stands for every client.
    qint32 client = 0;

    // Reads one column from top to bottom in the order shown. The column is looked up by key
    // because its position shifts when the client or user column is left out.
    static QStringList column(const RequestList& list, const QString& key)
    {
        QStringList out;
        for (int r = 0; r < list.ListCount(); ++r)
            out << list.model()->text(r, list.ColumnOf(key));
        return out;
    }
    static QStringList codes(const RequestList& list) { return column(list, QStringLiteral("code")); }
    // Logs in a user whose view rights are that text ("010": other users' requests).
    static void loginWithViewRights(const QString& rights)
    {
        // Clears the default mark from the existing users first, so that user 9 is the only
        // default one when LoginDefault runs.
        dbMain->Execute(QStringLiteral("UPDATE users SET user_default=0"));
        dbMain->Execute(QStringLiteral("INSERT INTO users (user_id, user_name, user_viewobjects, user_default) "
                                       "VALUES (9, 'Δοκιμή', ?, 1)"),
                        {rights});
        QVERIFY(CurrentUser.LoginDefault());
    }

private slots:
    void init()
    {
        // The world comes first, since the client row needs its database.
        world.emplace();
        messages.emplace();
        client = RequestWorld::addClient(QStringLiteral("Πελάτης"));
    }
    void cleanup()
    {
        // Taken down in the reverse order of init().
        messages.reset();
        world.reset();
    }

    // Qt Test calls this before init(), when the client of the test does not exist yet. So
    // clientCard is only a flag, and columns() swaps it for the real id.
    void columns_data()
    {
        QTest::addColumn<qint32>("clientCard");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QStringList>("keys");
        const QStringList all{QStringLiteral("code"), QStringLiteral("indate"), QStringLiteral("client"),
                              QStringLiteral("type"), QStringLiteral("scope"), QStringLiteral("sm"),
                              QStringLiteral("price"), QStringLiteral("location"), QStringLiteral("user")};
        QStringList withoutClient = all, withoutUser = all;
        withoutClient.removeAll(QStringLiteral("client"));
        withoutUser.removeAll(QStringLiteral("user"));
        // The rows differ from the full set by one column each: a list of one client drops the
        // client, and a user without the middle right drops the user.
        QTest::newRow("every client, may see requests") << 0 << QStringLiteral("010") << all;
        QTest::newRow("client card") << 1 << QStringLiteral("010") << withoutClient;
        QTest::newRow("without the right") << 0 << QStringLiteral("100") << withoutUser;
    }
    void columns()
    {
        QFETCH(qint32, clientCard);
        QFETCH(QString, rights);
        QFETCH(QStringList, keys);
        // The login comes before Initialize, so the rights are in force when the list is set up.
        loginWithViewRights(rights);
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, clientCard > 0 ? client : 0);
        QStringList shown;
        // The header holds the key of a column under Qt::UserRole and its visible title under the
        // display role, so both are checked apart.
        for (int c = 0; c < list.model()->columnCount(); ++c)
            shown << list.model()->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
        QCOMPARE(shown, keys);
        QCOMPARE(view.model(), list.model());
        QCOMPARE(list.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Αρ. Μητρώου"));
    }

    // Every user's requests, except those of hidden clients and those without a client.
    void listsEveryUsersRequestsButHiddenClients()
    {
        // Only the name, with its leading underscore, sets this client apart from the one made in
        // init().
        const qint32 hidden = RequestWorld::addClient(QStringLiteral("_κρυφός"));
        RequestWorld::addRequest(QStringLiteral("R1"), client);
        Request other;
        other.Code = QStringLiteral("R2");
        other.ClientID = client;
        // Saved by hand rather than through addRequest, to put the request under a chosen user.
        other.UserID = 2;
        QVERIFY(other.Save());
        RequestWorld::addRequest(QStringLiteral("R3"), hidden);
        RequestWorld::addRequest(QStringLiteral("R4"), 0);
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, 0);
        QVariantList params;
        QVERIFY(list.GetListSQL(0, params).contains(QStringLiteral("ORDER BY requests.req_indate")));
        list.Load(0);
        // Without a filter panel, a list of every client lists the rows whose client is 0.
        QCOMPARE(codes(list), QStringList{});

        FilterPanel panel;
        // The same list is set up again, now with a panel. With it, client 0 means every client
        // instead of rows whose client is 0.
        list.Initialize(&view, &panel, 0);
        list.Load(0);
        QStringList shown = codes(list);
        // This test is about which rows appear, not their order, so the codes are sorted before
        // comparing.
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));
        settings().ShowHidden = true;
        // Changing the setting alone is not enough for the list: the event makes it fill again,
        // with no Load here. Both the hidden client's R3 and the clientless R4 come in.
        DBEvents.RaiseVisEvent();
        shown = codes(list);
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3"),
                                     QStringLiteral("R4")}));
        // The list is ended before the panel it was given. As locals they would go the other way
        // round, since panel is declared later and so is destroyed first.
        list.Terminate();
        panel.Terminate();

        RequestList card;
        // A list bound to one client shows that client's requests only, here R3 and neither R1, R2
        // nor R4. ShowHidden is still on at this point.
        card.Initialize(&view, nullptr, hidden);
        card.Load(0);
        QCOMPARE(codes(card), QStringList{QStringLiteral("R3")});
    }

    void cellTexts()
    {
        Request r;
        r.Code = QStringLiteral("C1");
        r.ClientID = client;
        r.ScopeID = 2;
        r.SMFrom = 50;
        r.SMTo = 100;
        r.Price = 1200;
        r.InDate = QStringLiteral("05/03/2024");
        // One type and two places are set and the rest left alone. The expected cells hold just
        // the names, the two places joined by a bullet, with no trace of what is unset.
        r.SetTypeID(2, 7);
        r.SetLocID(0, 40);
        r.SetLocID(1, 13);
        QVERIFY(r.Save());
        // The sparse counterpart of C1: no type, scope or place gives empty cells, and no lower
        // area leaves only the upper bound in the text. Being done does not keep it out, as this
        // list has no filter panel.
        Request done;
        done.Code = QStringLiteral("C2");
        done.ClientID = client;
        done.IsDone = 1;
        done.SMTo = 100;
        done.Price = 6;
        QVERIFY(done.Save());
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, client);
        list.Load(0);
        QCOMPARE(codes(list), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
        // The stored day/month/year becomes a two-digit year with dashes, and the leading space
        // belongs to the cell text.
        QCOMPARE(column(list, QStringLiteral("indate")).first(), QStringLiteral(" 05-03-24"));
        QCOMPARE(column(list, QStringLiteral("type")), (QStringList{QStringLiteral("Γραφείο"), QString()}));
        QCOMPARE(column(list, QStringLiteral("scope")), (QStringList{QStringLiteral("Ενοικίαση"), QString()}));
        QCOMPARE(column(list, QStringLiteral("sm")),
                 (QStringList{QStringLiteral("από 50 έως 100"), QStringLiteral("έως 100")}));
        QCOMPARE(column(list, QStringLiteral("location")), (QStringList{QStringLiteral("Κολωνάκι • Πειραιάς"), QString()}));
        QCOMPARE(column(list, QStringLiteral("price")), (QStringList{QStringLiteral("1.200,00"), QStringLiteral("6,00")}));
        // Switching the currency changes both the column title and the texts at once, without a
        // Load, and switching back restores them.
        list.SetShowEuro(false);
        const int price = list.ColumnOf(QStringLiteral("price"));
        QCOMPARE(list.model()->headerData(price, Qt::Horizontal).toString(), QStringLiteral("Τιμή (Δρχ)"));
        // The expected figures follow from 340.75 drachmas to the euro: 1200 gives 408,900, and 6
        // gives 2,044.5, shown as 2.044, so the half is not rounded up. Drachmas carry no
        // decimals, and the dot groups thousands.
        QCOMPARE(column(list, QStringLiteral("price")), (QStringList{QStringLiteral("408.900"), QStringLiteral("2.044")}));
        list.SetShowEuro(true);
        QCOMPARE(list.model()->headerData(price, Qt::Horizontal).toString(), QStringLiteral("Τιμή (€)"));
        QCOMPARE(column(list, QStringLiteral("price")), (QStringList{QStringLiteral("1.200,00"), QStringLiteral("6,00")}));
        QCOMPARE(list.model()->data(list.model()->index(0, price), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));

        // A renamed place or type shows at once in the rows that hold it.
        auto office = TypeList().List(QStringLiteral("ID7"));
        // Id 7 is the type given to C1 above. UpdateType passes the new name on, and the cell
        // changes although the request itself was not saved again.
        office->setTypeName(QStringLiteral("GR"), QStringLiteral("Γραφεία"));
        TypeList().UpdateType(office);
        QCOMPARE(column(list, QStringLiteral("type")).first(), QStringLiteral("Γραφεία"));
    }

    // A row in req_advertise is what marks a request as published. It is inserted before Load
    // because it goes straight into the table.
    void publishedRowsAreBlue()
    {
        const qint32 id = RequestWorld::addRequest(QStringLiteral("P1"), client);
        dbMain->Execute(QStringLiteral("INSERT INTO req_advertise (req_id, adv_lastpost) VALUES (?, '01/01/2024')"), {id});
        RequestWorld::addRequest(QStringLiteral("P2"), client);
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, client);
        list.Load(0);
        // Asks for the text colour of one cell. When the model gives none, the conversion yields
        // an invalid QColor, which is what the unpublished row must return.
        const auto colour = [&](int row) {
            return list.model()->data(list.model()->index(row, 3), Qt::ForegroundRole).value<QColor>();
        };
        QCOMPARE(colour(0), QColor(0, 0, 255));
        QVERIFY(!colour(1).isValid());
    }

    void sortsTheEntryDateByDate()
    {
        // Chosen so that text order and date order differ: as text they would run S2, S0, S1, by
        // date they run S1, S0, S2.
        const QStringList dates{QStringLiteral("05/01/2024"), QStringLiteral("20/12/1999"), QStringLiteral("01/03/2024")};
        for (int i = 0; i < dates.size(); ++i) {
            Request r;
            r.Code = QStringLiteral("S%1").arg(i);
            r.ClientID = client;
            r.InDate = dates.at(i);
            QVERIFY(r.Save());
        }
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, client);
        list.Load(0);
        // The list opens by date, not by the day of the month its stored text begins with, and no
        // header is marked before a click.
        QCOMPARE(codes(list), (QStringList{QStringLiteral("S1"), QStringLiteral("S0"), QStringLiteral("S2")}));
        const int indate = list.ColumnOf(QStringLiteral("indate"));
        for (int c = 0; c < list.model()->columnCount(); ++c)
            QVERIFY(list.model()->headerData(c, Qt::Horizontal, Qt::DecorationRole).isNull());
        // A request saved meanwhile takes its place by its date.
        Request late;
        late.Code = QStringLiteral("S3");
        late.ClientID = client;
        // 2 January 2024 falls between S1 of 1999 and S0 of 5 January, so S3 must land second.
        // Saving it is enough; the list is not loaded again.
        late.InDate = QStringLiteral("02/01/2024");
        QVERIFY(late.Save());
        QCOMPARE(codes(list), (QStringList{QStringLiteral("S1"), QStringLiteral("S3"), QStringLiteral("S0"), QStringLiteral("S2")}));
        // The first click sorts ascending, which matches the opening order, and the second turns
        // it round. The top cell reads 20-12-99, so the sort does not go by the cell text either.
        list.HeaderClick(indate);
        QCOMPARE(codes(list), (QStringList{QStringLiteral("S1"), QStringLiteral("S3"), QStringLiteral("S0"), QStringLiteral("S2")}));
        QCOMPARE(column(list, QStringLiteral("indate")).first(), QStringLiteral(" 20-12-99"));
        list.HeaderClick(indate);
        QCOMPARE(codes(list), (QStringList{QStringLiteral("S2"), QStringLiteral("S0"), QStringLiteral("S3"), QStringLiteral("S1")}));
    }

    // Requests of one day come in the order of their keys on either engine, before and after an edit
    // (which moves the edited row on the server's pages), whether loaded anew or refreshed by a row.
    void requestsOfOneDayFollowTheirKeys()
    {
        // Enough of them that the server sorts them as it sorts many, not one by one.
        QList<qint32> ids;
        for (int i = 0; i < 40; ++i) {
            Request r;
            r.Code = QStringLiteral("D%1").arg(i);
            r.ClientID = client;
            // The third request is a month older than the other 39, so it must come first, with
            // the rest after it in the order they were saved.
            r.InDate = i == 2 ? QStringLiteral("01/02/2024") : QStringLiteral("05/03/2024");
            QVERIFY(r.Save());
            ids << r.ID;
        }
        QList<qint32> sameDay = ids;
        sameDay.removeAt(2);
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, client);
        list.Load(0);
        // ItemID with an argument counts rows from 1, unlike the model, whose rows start at 0.
        const auto shown = [&] {
            QList<qint32> out;
            for (int r = 1; r <= list.ListCount(); ++r)
                out << list.ItemID(r);
            return out;
        };
        const QList<qint32> expected = QList<qint32>{ids.at(2)} + sameDay;
        QCOMPARE(shown(), expected);
        // The edits jump about in the list, so the order cannot come from the order of editing.
        // Each one is checked twice: after the refresh that the save sets off, and after a full
        // Load.
        for (const int at : {0, 17, 3, 30}) {
            Request r;
            QVERIFY(r.Load(sameDay.at(at)));
            r.Code = r.Code + QStringLiteral("x");
            QVERIFY(r.Save());
            QCOMPARE(shown(), expected);
            list.Load(0);
            QCOMPARE(shown(), expected);
        }
        // Sorted by the code, a tie of codes follows the keys too.
        for (const qint32 id : sameDay)
            dbMain->Execute(QStringLiteral("UPDATE requests SET req_code='Ίδιο' WHERE req_id=?"), {id});
        // The codes were written straight to the table, past Request::Save, so the list must be
        // loaded again to see them.
        list.Load(0);
        list.HeaderClick(list.ColumnOf(QStringLiteral("code")));
        QList<qint32> ties = shown();
        // D2 kept its own code. Where it falls beside the Greek one is not what is tested, so it
        // is taken out before comparing.
        ties.removeAll(ids.at(2));
        QCOMPARE(ties, sameDay);
    }

    // An edit saved from the list keeps its row where it is in the entry-date order and selected; in a
    // list sorted by code the row moves to its new place, still selected.
    void anEditedRowKeepsItsSelection()
    {
        QList<qint32> ids;
        for (int i = 0; i < 3; ++i) {
            Request r;
            r.Code = QStringLiteral("A%1").arg(i);
            r.ClientID = client;
            r.InDate = QStringLiteral("0%1/01/2024").arg(i + 1);
            QVERIFY(r.Save());
            ids << r.ID;
        }
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, client);
        list.Load(0);
        // Selects the row through the view as a user would, then changes the request through a
        // separate object. The list must still report the same single id afterwards, wherever the
        // row has gone.
        const auto edit = [&](qint32 id, const QString& code) {
            view.selectionModel()->setCurrentIndex(list.model()->index(list.model()->rowOf(id), 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            Request r;
            QVERIFY(r.Load(id));
            r.Code = code;
            QVERIFY(r.Save());
            QCOMPARE(list.SelectedIds(), QList<qint32>{id});
            QCOMPARE(list.ItemID(), id);
        };
        // The list is still in date order here, so a code that would sort last leaves the row
        // first.
        edit(ids.at(0), QStringLiteral("Z0"));
        QCOMPARE(codes(list), (QStringList{QStringLiteral("Z0"), QStringLiteral("A1"), QStringLiteral("A2")}));
        list.HeaderClick(list.ColumnOf(QStringLiteral("code")));
        QCOMPARE(codes(list), (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("Z0")}));
        // Sorted by code now: A2 renamed to 0A climbs from the middle to the top, and then A1
        // renamed to ZZ drops from the middle to the end.
        edit(ids.at(2), QStringLiteral("0A"));
        QCOMPARE(codes(list), (QStringList{QStringLiteral("0A"), QStringLiteral("A1"), QStringLiteral("Z0")}));
        edit(ids.at(1), QStringLiteral("ZZ"));
        QCOMPARE(codes(list), (QStringList{QStringLiteral("0A"), QStringLiteral("Z0"), QStringLiteral("ZZ")}));
    }

    void findSelectsTheFirstRowContainingTheCode()
    {
        RequestWorld::addRequest(QStringLiteral("0123"), client);
        RequestWorld::addRequest(QStringLiteral("ab12"), client);
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, client);
        list.Load(0);
        // With nothing selected, both the current request and its client read as 0.
        QCOMPARE(list.ItemID(), 0);
        QCOMPARE(list.ClientID(), 0);
        // Spaces around the text and its case are ignored, so this matches ab12.
        list.Find(QStringLiteral(" AB "));
        QCOMPARE(list.model()->text(list.model()->rowOf(list.ItemID()), 0), QStringLiteral("ab12"));
        // Both codes contain 12. The upper row wins although ab12 is the selected one, so the
        // search starts from the top and replaces the selection.
        list.Find(QStringLiteral("12"));
        QCOMPARE(list.model()->text(list.model()->rowOf(list.ItemID()), 0), QStringLiteral("0123"));
        QCOMPARE(list.SelectedIds().size(), 1);
        QCOMPARE(list.ClientID(), client);
        // A search without a match leaves the selection as it was.
        list.Find(QStringLiteral("zz"));
        QCOMPARE(list.model()->text(list.model()->rowOf(list.ItemID()), 0), QStringLiteral("0123"));
    }

    void filterDecidesAndAnEmptyFilteredListSaysSo()
    {
        Request done;
        done.Code = QStringLiteral("F1");
        done.ClientID = client;
        done.IsDone = 1;
        QVERIFY(done.Save());
        QTreeView view;
        FilterPanel panel;
        RequestList list;
        list.Initialize(&view, &panel, 0);
        QCOMPARE(panel.FilterType(), 11);
        // This view is on from the start and lets pending requests through, so the completed F1 is
        // left out and the list comes up empty.
        QVERIFY(panel.fltView(1));
        // Load reports an empty filtered list in a message box, so its answer has to be waiting
        // beforehand.
        messages->expect(MsgResult::Ok);
        list.Load(0);
        QCOMPARE(list.ListCount(), 0);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral(
            "Δεν βρέθηκαν ζητήσεις που να ικανοποιούν τις συνθήκες που ορίσατε στο φίλτρο εμφάνισης.")});

        // Kept current by the change hub: a pending request comes in, one completed goes.
        Request open;
        open.Code = QStringLiteral("F2");
        open.ClientID = client;
        QVERIFY(open.Save());
        QCOMPARE(codes(list), QStringList{QStringLiteral("F2")});
        // Completing F2 empties the list again, as does the deletion below, but neither brings a
        // message: only the two Load calls that find nothing do, as the count at the end confirms.
        open.IsDone = 1;
        QVERIFY(open.Save());
        QCOMPARE(list.ListCount(), 0);
        open.IsDone = 0;
        QVERIFY(open.Save());
        QCOMPARE(open.Delete(0), QString());
        QCOMPARE(list.ListCount(), 0);

        // The area box holds one area that the request's range must hold, the price a ceiling it must reach.
        Request ranged;
        ranged.Code = QStringLiteral("F3");
        ranged.ClientID = client;
        ranged.SMFrom = 50;
        ranged.SMTo = 100;
        ranged.Price = 1000;
        QVERIFY(ranged.Save());
        // 80 lies within 50 to 100 and the price of 1000 reaches 900, so F3 passes. With 120
        // below, the area is beyond the upper bound of 100 and the request drops out.
        panel.setFltSMFrom(80);
        panel.setFltPriceFrom(900);
        list.Load(0);
        QCOMPARE(codes(list), QStringList{QStringLiteral("F3")});
        panel.setFltSMFrom(120);
        messages->expect(MsgResult::Ok);
        list.Load(0);
        QCOMPARE(list.ListCount(), 0);
        list.Terminate();
        panel.Terminate();

        // A list without a filter panel says nothing.
        RequestList card;
        // An id under which this test saved no request, so the list is empty. The count stays at
        // the two messages from the filtered list.
        card.Initialize(&view, nullptr, client + 1);
        card.Load(0);
        QCOMPARE(messages->texts().size(), 2);
    }

    // Deleting several requests asks once, goes on past a refused one and reports the refusals
    // together at the end. D2 is refused because it has a row in req_advertise.
    void deleteCollectsTheRefusals()
    {
        RequestWorld::addRequest(QStringLiteral("D1"), client);
        const qint32 published = RequestWorld::addRequest(QStringLiteral("D2"), client);
        RequestWorld::addRequest(QStringLiteral("D3"), client);
        dbMain->Execute(QStringLiteral("INSERT INTO req_advertise (req_id, adv_lastpost) VALUES (?, '01/01/2024')"),
                        {published});
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, client);
        list.Load(0);
        view.selectAll();
        // The answers are used in the order queued: Yes to the question, then Ok to the report of
        // refusals.
        messages->expect(MsgResult::Yes);
        messages->expect(MsgResult::Ok);
        list.Delete();
        QCOMPARE(codes(list), QStringList{QStringLiteral("D2")});
        const QStringList texts = messages->texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.at(0), QStringLiteral("Πρόκειται να διαγράψετε 3 ζητήσεις.\n"
                                             "Η διαγραφή μίας ζήτησης συνεπάγεται και την διαγραφή όλων τον \n"
                                             "πληροφοριών που σχετίζονται με τη ζήτηση.\n"
                                             "Θέλετε να συνεχίσετε;"));
        // Only the beginning is compared: the general sentence and the code of the refused
        // request.
        QVERIFY(texts.at(1).startsWith(QStringLiteral("Κάποιες από τις ζητήσεις που επιλέξατε δεν διαγράφτηκαν.\n"
                                                      "Η ζήτηση με αρ. μητρώου \"D2\"")));

        // One request: its code in the question; No deletes nothing.
        list.Find(QStringLiteral("D2"));
        messages->expect(MsgResult::No);
        list.Delete();
        QVERIFY(messages->texts().last().startsWith(
            QStringLiteral("Πρόκειται να διαγράψετε τη ζήτηση με αρ. μητρώου \"D2\".\n")));
        QCOMPARE(list.ListCount(), 1);
    }

    void printsTheListedRequests()
    {
        RequestWorld::addRequest(QStringLiteral("Π1"), client);
        RequestWorld::addRequest(QStringLiteral("Π2"), client);
        QString printed, title;
        // Takes the place of the print preview and keeps the document and title it is handed, so
        // nothing opens on screen.
        PreviewCapture::Get().document = [&](const QString& data, const QString& t, int cellFont, bool modal) {
            printed = data;
            title = t;
            QCOMPARE(cellFont, 8);
            QVERIFY(!modal);
        };
        QTreeView view;
        RequestList list;
        list.Initialize(&view, nullptr, client);
        list.Load(0);
        // Two clicks on the code column leave it descending, which differs from the order of
        // saving and shows that printing follows the list's current order.
        list.HeaderClick(0);
        list.HeaderClick(0);
        list.PrintList(QStringLiteral("ΚΑΤΑΛΟΓΟΣ ΖΗΤΗΣΕΩΝ"), QStringLiteral("<p>head</p>"));
        QCOMPARE(title, QStringLiteral("ΚΑΤΑΛΟΓΟΣ ΖΗΤΗΣΕΩΝ"));
        // The caller's heading goes in unchanged, directly before the table.
        QVERIFY(printed.startsWith(
            QStringLiteral("<p>head</p><table width='100%'  border='0' cellspacing='0' cellpadding='5'><tr>")));
        QVERIFY(printed.endsWith(QStringLiteral("</table>")));
        // In the list's order, descending here.
        QVERIFY(printed.indexOf(QStringLiteral("Π2")) < printed.indexOf(QStringLiteral("Π1")));
    }
};

// Supplies main() with the application object that the tree views need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_RequestList)
#include "tst_requestlist.moc"
