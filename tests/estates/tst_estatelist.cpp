/*
 * Checks how EstateList fills, sorts, searches, prints and deletes its rows against a real
 * database that is set up anew around each case. A case usually stores clients and estates first,
 * then gives a list its view, an optional filter panel and an owner key, calls Load, and compares
 * the texts in the list's model. Estate::Save and Delete reach a loaded list by themselves, while
 * rows written by plain SQL stay unknown to it until a Load or a raised event. Message boxes are
 * answered from a script, so the answers have to be queued before the call that asks.
 */
#include "parties/PartyFixture.h"
#include "core/DbEvents.h"
#include "core/Icons.h"
#include "core/StartupHooks.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "estates/Estate.h"
#include "estates/EstateList.h"
#include "filter/FilterPanel.h"
#include "platform/engines/SqlFunctions.h"
#include "support/ScriptedMessages.h"
#include "widgets/Progress.h"
#include "widgets/ProgressDialog.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

// Qt Test calls init() before and cleanup() after each private slot, and once more for each data
// row, so no case may count on rows or keys left by another.
class tst_EstateList : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;
    // Declared after world, so that even without cleanup() it would be destroyed first.
    std::optional<ScriptedMessages> messages;
    // Key of the client that init() inserts; it is only good for the running case, because the
    // next one gets a new world.
    qint32 owner = 0;

    // Writes the row by SQL for user 1 and returns its key. LastInsertId has to be read before
    // another insert runs on the connection.
    static qint32 addClient(const QString& name)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname) VALUES (?, 1, ?)"),
                        {NewUID(), name});
        return qint32(dbMain->LastInsertId());
    }
    // Goes through Estate::Save, which fills in the ID returned here and also tells lists that are
    // already loaded. Use plain SQL where a list must not notice the change.
    static qint32 addEstate(const QString& code, qint32 ownerId, double price = 0, qint32 userId = 1)
    {
        Estate e;
        e.Code = code;
        e.OwnerID = ownerId;
        e.Price = price;
        e.UserID = userId;
        e.Save();
        return e.ID;
    }
    // Reads the shown texts from the top row down, so a comparison with this result checks the
    // order as well as the contents.
    static QStringList codes(const EstateList& list)
    {
        QStringList out;
        for (int r = 0; r < list.ListCount(); ++r)
            out << list.model()->text(r, list.ColumnOf(QStringLiteral("code")));
        return out;
    }

private slots:
    // The world has to exist first: both the photos path and addClient's dbMain depend on it.
    void init()
    {
        world.emplace();
        messages.emplace();
        settings().PhotosFolder = world->folder.file(QStringLiteral("PHOTOS/"));
        QDir().mkpath(settings().PhotosFolder);
        owner = addClient(QStringLiteral("Ιδιοκτήτης"));
        // Expected prices such as "1.200,00" are written with Greek separators, a dot for
        // thousands and a comma for decimals.
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    }
    // The default locale belongs to the whole process and would outlast the case, so it is put
    // back along with the fixture.
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        messages.reset();
        world.reset();
    }

    void userColumnOnlyForAnAdministrator()
    {
        // The flag is set before each list is constructed, and the two lists differ by it without
        // any Load.
        CurrentUser.IsAdmin = true;
        EstateList admin;
        QCOMPARE(admin.model()->columnCount(), 12);
        // Index 11 is the last of 12 columns, so leaving "user" out does not shift the others. For
        // a column that is absent ColumnOf gives -1, which callers must not use as an index.
        QCOMPARE(admin.ColumnOf(QStringLiteral("user")), 11);
        CurrentUser.IsAdmin = false;
        EstateList other;
        QCOMPARE(other.model()->columnCount(), 11);
        QCOMPARE(other.ColumnOf(QStringLiteral("user")), -1);
    }

    void listsWhatTheUserMaySee()
    {
        // This client differs from the usual owner only by the leading underscore in the name, and
        // that is enough to hide it.
        const qint32 hidden = addClient(QStringLiteral("_κρυφός"));
        addEstate(QStringLiteral("A1"), owner);
        addEstate(QStringLiteral("A2"), owner, 0, 2);   // another user's
        addEstate(QStringLiteral("A3"), hidden);
        addEstate(QStringLiteral("A4"), 999);           // an owner row that is gone
        addEstate(QStringLiteral("A5"), 0);             // saved without an owner
        QTreeView view;
        EstateList list;
        // With no filter panel, owner 0 is matched as it stands: of the five estates only A5,
        // stored with owner 0, is listed. The cases that pass a panel with the same 0 also get
        // estates that have an owner.
        list.Initialize(&view, nullptr, 0);
        list.Load(0);
        // Only a hidden client's estates are left out: one saved without an owner is nobody's.
        QCOMPARE(codes(list), QStringList{QStringLiteral("A5")});
        // A new OwnerID shows at the next Load. A2 has this owner too, but is stored for user 2
        // and stays out.
        list.OwnerID = owner;
        list.Load(0);
        QCOMPARE(codes(list), QStringList{QStringLiteral("A1")});

        // Naming the hidden client outright does not reveal its estate; A3 appears only when
        // ShowHidden is on and the list has been loaded again.
        list.OwnerID = hidden;
        list.Load(0);
        QVERIFY(codes(list).isEmpty());
        settings().ShowHidden = true;
        list.Load(0);
        QCOMPARE(codes(list), QStringList{QStringLiteral("A3")});
    }

    void filterDecidesAndAnEmptyFilteredListSaysSo()
    {
        Estate done;
        done.Code = QStringLiteral("F1");
        done.OwnerID = owner;
        done.IsDone = 1;
        done.Save();
        // Locals are destroyed in reverse order, so the list goes before the panel and the view
        // whose addresses it was given. Keep the list declared last.
        QTreeView view;
        FilterPanel panel;
        EstateList list;
        list.Initialize(&view, &panel, 0);
        QVERIFY(panel.fltView(1));
        // Load itself raises the message, since F1 is done and the view filter leaves nothing to
        // show.
        messages->expect(MsgResult::Ok);
        list.Load(0);
        QCOMPARE(list.ListCount(), 0);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral(
            "Δεν βρέθηκαν ακίνητα που να ικανοποιούν τις συνθήκες που ορίσατε στο φίλτρο εμφάνισης.")});
        // Saved with no Load after it: the row reaches the list through the change notice and has
        // to pass the same filter that kept F1 out.
        Estate open;
        open.Code = QStringLiteral("F2");
        open.OwnerID = owner;
        open.Save();
        QCOMPARE(codes(list), QStringList{QStringLiteral("F2")});
        // Saved without an owner, as the editor allows after asking: the list shows it at once.
        Estate nobodys;
        nobodys.Code = QStringLiteral("F3");
        nobodys.Save();
        QCOMPARE(codes(list), (QStringList{QStringLiteral("F2"), QStringLiteral("F3")}));
        // A full Load must agree with what the notices built up row by row. No answer is queued,
        // because a list with rows has nothing to report.
        list.Load(0);
        QCOMPARE(codes(list), (QStringList{QStringLiteral("F2"), QStringLiteral("F3")}));
        list.Terminate();
        panel.Terminate();
    }

    // Each row runs the case once more, with a locale that replaces the Greek one set by init().
    void storedDatesAreReadWhateverTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C.UTF-8") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    }
    void storedDatesAreReadWhateverTheLocale()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        // The date is put in by SQL after the save, so that the column holds exactly this text,
        // including forms that are no date. This happens before the list is loaded, so no notice
        // is needed.
        const auto dated = [this](const QString& code, const QString& indate) {
            const qint32 id = addEstate(code, owner);
            dbMain->Execute(QStringLiteral("UPDATE estates SET est_indate=? WHERE est_id=?"), {indate, id});
        };
        // MAY and MARCH are a swapped pair. Read day first, 03/05/2024 is 3 May and inside the
        // range, and 05/03/2024 is 5 March and outside. Read month first, as en_US would, the two
        // would change places and the comparison would fail.
        dated(QStringLiteral("MAY"), QStringLiteral("03/05/2024"));
        // The same day without leading zeros and with a two-digit year; it has to come out as the
        // same cell text as MAY.
        dated(QStringLiteral("OLD"), QStringLiteral("3/5/24"));
        dated(QStringLiteral("MARCH"), QStringLiteral("05/03/2024"));
        dated(QStringLiteral("WORDS"), QStringLiteral("πριν το 2000"));
        QTreeView view;
        FilterPanel panel;
        EstateList list;
        list.Initialize(&view, &panel, 0);
        panel.setFltDateFrom(QStringLiteral("01/05/2024"));
        panel.setFltDateTo(QStringLiteral("31/05/2024"));
        list.Load(0);
        // Keyed by code, so the comparison does not depend on the row order. The cell texts begin
        // with a space, also for the text that is no date.
        QMap<QString, QString> cells;
        for (int r = 0; r < list.ListCount(); ++r)
            cells[list.model()->text(r, list.ColumnOf(QStringLiteral("code")))] =
                list.model()->text(r, list.ColumnOf(QStringLiteral("indate")));
        // March is outside the range; a text that is no date is shown as it stands and never filtered out.
        QCOMPARE(cells, (QMap<QString, QString>{{QStringLiteral("MAY"), QStringLiteral(" 03-05-24")},
                                                {QStringLiteral("OLD"), QStringLiteral(" 03-05-24")},
                                                {QStringLiteral("WORDS"), QStringLiteral(" πριν το 2000")}}));
        list.Terminate();
        panel.Terminate();
    }

    void followsTheChangeHub()
    {
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        list.Load(0);
        // The list was loaded while empty; from here to the next Load, rows come and change only
        // through the notices of Save.
        Estate e;
        e.Code = QStringLiteral("B1");
        e.OwnerID = owner;
        e.Price = 1200;
        e.Save();
        QCOMPARE(codes(list), QStringList{QStringLiteral("B1")});
        QCOMPARE(list.model()->text(0, list.ColumnOf(QStringLiteral("price"))), QStringLiteral("1.200,00"));
        e.Price = 950;
        e.Save();
        QCOMPARE(list.model()->text(0, list.ColumnOf(QStringLiteral("price"))), QStringLiteral("950,00"));
        // Given to another owner, the one-row query finds nothing: the row stays until a full load.
        e.OwnerID = addClient(QStringLiteral("Άλλος"));
        e.Save();
        QCOMPARE(list.ListCount(), 1);
        list.Load(0);
        QCOMPARE(list.ListCount(), 0);
        // The full load has dropped the row, so this Save must add it again rather than update one
        // that is there.
        e.OwnerID = owner;
        e.Save();
        QCOMPARE(list.ListCount(), 1);
        // Delete answers with a text, which is empty when the estate was removed; the list drops
        // the row without a Load.
        QCOMPARE(e.Delete(0), QString());
        QCOMPARE(list.ListCount(), 0);
    }

    void rowsShowTheirStateAndPictureCount()
    {
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        // Filled in the order of the loop, so ids.at(n) is the estate whose IsDone is n.
        QList<qint32> ids;
        for (int done = 0; done <= 2; ++done) {
            Estate e;
            e.Code = QStringLiteral("D%1").arg(done);
            e.OwnerID = owner;
            e.IsDone = done;
            e.Save();
            ids << e.ID;
        }
        // All three pictures go to the estate with IsDone 1. They are inserted by SQL before the
        // Load, which counts them.
        for (int k = 0; k < 3; ++k)
            dbMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name) VALUES (?, ?, 'x.jpg')"),
                            {NewUID(), ids.at(1)});
        list.Load(0);
        const int images = list.ColumnOf(QStringLiteral("images"));
        for (int done = 0; done <= 2; ++done) {
            const int r = list.model()->rowOf(ids.at(done));
            const auto icon = list.model()->data(list.model()->index(r, 0), Qt::DecorationRole).value<QIcon>();
            // QIcon has no equality operator, so the cache keys are compared. This relies on
            // AppIcon handing out the same shared icon for the same name.
            QCOMPARE(icon.cacheKey(), AppIcon(QStringLiteral("isdone%1").arg(done)).cacheKey());
            // A count of zero is shown as an empty cell, not as "0".
            QCOMPARE(list.model()->text(r, images), done == 1 ? QStringLiteral("3") : QString());
        }
        // A picture added later reaches the row through the estate's own notice.
        dbMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name) VALUES (?, ?, 'x.jpg')"),
                        {NewUID(), ids.at(0)});
        // The insert alone leaves the cell blank; the event makes the list read this one row
        // again, and the count becomes 1.
        DBEvents.RaiseEstateEvent(ids.at(0), ChangeAction::Changed);
        QCOMPARE(list.model()->text(list.model()->rowOf(ids.at(0)), images), QStringLiteral("1"));
    }

    void currencySwitchComesBackToTheSameTexts()
    {
        addEstate(QStringLiteral("C1"), owner, 2);
        addEstate(QStringLiteral("C2"), owner, 6);
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        list.Load(0);
        const int price = list.ColumnOf(QStringLiteral("price"));
        list.SetShowEuro(false);
        QCOMPARE(list.model()->headerData(price, Qt::Horizontal).toString(), QStringLiteral("Τιμή (Δρχ)"));
        // At 340.75 drachmas to the euro, 2 euros make 681.5 and 6 euros make 2044.5. The shown
        // 682 and 2.044 are both the even neighbour, so a half is rounded to even here; rounding
        // halves up would give 2.045 in the second row.
        QCOMPARE(list.model()->text(0, price), QStringLiteral("682"));
        QCOMPARE(list.model()->text(1, price), QStringLiteral("2.044"));
        list.SetShowEuro(true);
        QCOMPARE(list.model()->headerData(price, Qt::Horizontal).toString(), QStringLiteral("Τιμή (€)"));
        QCOMPARE(list.model()->text(0, price), QStringLiteral("2,00"));
        QCOMPARE(list.model()->text(1, price), QStringLiteral("6,00"));
    }

    // Sorted by price, the drachma texts order the rows otherwise than the euro texts: every row is
    // rewritten all the same, the rows are put in order, and the selected row stays selected.
    void currencySwitchOnASortedListRewritesEveryRow()
    {
        const QList<double> prices{950, 1200, 11, 70000, 300, 5, 2, 99999};
        // Keeps each price by estate key, because the row numbers change with every sort.
        QHash<qint32, double> euro;
        for (int i = 0; i < prices.size(); ++i)
            euro.insert(addEstate(QStringLiteral("P%1").arg(i), owner, prices.at(i)), prices.at(i));
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        list.Load(0);
        const int price = list.ColumnOf(QStringLiteral("price"));
        list.HeaderClick(price);
        // Taken after the header click, so this is the estate in the fourth row of the sorted
        // list. It is remembered by key, as its row may move with the currency.
        const qint32 chosen = list.model()->idAt(3);
        view.selectionModel()->setCurrentIndex(list.model()->index(3, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Drachmas come first because the list opens in euros: starting with true would change
        // nothing in the first round.
        for (const bool showEuro : {false, true}) {
            list.SetShowEuro(showEuro);
            QStringList shown;
            for (int r = 0; r < list.ListCount(); ++r) {
                // The expected text is worked out from the stored price of the estate now in this
                // row, so a text left behind by a moved row is caught.
                QCOMPARE(list.model()->text(r, price), EstateList::PriceText(euro.value(list.model()->idAt(r)), showEuro));
                shown << list.model()->text(r, price);
            }
            // Compares the shown texts, not the amounts, since the column is sorted as text. Equal
            // neighbours pass.
            QVERIFY(std::is_sorted(shown.cbegin(), shown.cend(),
                                   [](const QString& a, const QString& b) { return GreekCompare(a, b) < 0; }));
            QCOMPARE(list.SelectedIds(), QList<qint32>{chosen});
            QCOMPARE(list.ItemID(), chosen);
        }
    }

    // The list opens in its query's order, the engine's GREEKCI with Null codes first, also where it
    // orders the rows itself: accents, case, a final sigma, Latin and Greek letters, digits and
    // signs, and codes that tie keep the order the engine gives them. A header click orders them by
    // that column from there, both ways, as GreekCompare does.
    void opensInTheOrderOfItsQuery()
    {
        // The 27 values contain repeats on purpose: two Nulls, two empty texts and "α1" twice, so
        // that ties occur.
        const QList<QVariant> codes{u"ά1"_s, u"α1"_s, u"Α1"_s, u"b"_s, u"B"_s, u"Β"_s, u"10"_s, u"9"_s, u"1-2"_s,
                                    u"1 2"_s, u"_x"_s, u"ΣΟΦΟΣ"_s, u"σοφός"_s, u"σοφος"_s, u"Z"_s, u"ω"_s, u""_s,
                                    QVariant(), QString(QChar(0x01)), u"a"_s, QVariant(), u""_s, u"A"_s, u"ΐ"_s, u"ϊ"_s,
                                    QString(QChar(0xA0)), u"α1"_s};
        // Each address is a code from another position: row 1 gets value 7, row 4 gets 28 % 27 =
        // value 1. As 7 and 27 share no factor, every value serves as an address exactly once. A
        // list whose length is a multiple of 7 would repeat a few and skip the rest.
        for (int i = 0; i < codes.size(); ++i)
            dbMain->Execute(u"INSERT INTO estates (est_uid, user_id, est_code, est_ownerid, est_address) "
                            "VALUES (?, 1, ?, 0, ?)"_s,
                            {NewUID(), codes.at(i), codes.at((i * 7) % codes.size())});
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, 0);
        list.Load(0);
        QVariantList params;
        QList<qint32> expected;
        // The list's own SQL is run once more, and the keys in its first column give the expected
        // order, ties included.
        for (auto rs = dbMain->OpenRecordset(list.GetListSQL(0, params), params); !rs->isEOF(); rs->MoveNext())
            expected << qint32(NullToZero(rs->Fields(0)));
        const auto shown = [&] {
            QList<qint32> ids;
            // ItemID(r) counts rows from 1, unlike the model's idAt, which counts from 0.
            for (int r = 1; r <= list.ListCount(); ++r)
                ids << list.ItemID(r);
            return ids;
        };
        QCOMPARE(shown(), expected);

        const int address = list.ColumnOf(u"address"_s);
        // Holds the texts as shown, so that Null and empty addresses are compared in the form the
        // sort sees.
        QHash<qint32, QString> addresses;
        for (int r = 0; r < list.ListCount(); ++r)
            addresses.insert(list.model()->idAt(r), list.model()->text(r, address));
        // The first click on the column sorts it upwards, the second on the same column downwards.
        for (const bool descending : {false, true}) {
            list.HeaderClick(address);
            QList<qint32> sorted = expected;
            // Rows that show one address follow their keys, either way.
            std::sort(sorted.begin(), sorted.end(), [&](qint32 a, qint32 b) {
                const int c = GreekCompare(addresses.value(a), addresses.value(b));
                // Only the address comparison is turned round. The key decides ties upwards in
                // both directions, so the descending order is not simply the ascending one
                // reversed.
                return c != 0 ? (descending ? c > 0 : c < 0) : a < b;
            });
            QCOMPARE(shown(), sorted);
        }
    }

    void findSelectsTheFirstRowContainingTheText()
    {
        addEstate(QStringLiteral("0120"), owner);
        addEstate(QStringLiteral("ab12"), owner);
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        list.Load(0);
        // The spaces around the text are dropped and case is ignored, so " AB " finds "ab12".
        list.Find(QStringLiteral(" AB "), QString());
        QCOMPARE(list.model()->text(list.model()->rowOf(list.ItemID()), 0), QStringLiteral("ab12"));
        // "12" stands inside both codes. The second row is selected at this point, yet the first
        // is found, so the search starts from the top and not from the selection.
        list.Find(QStringLiteral("12"), QString());
        QCOMPARE(list.model()->text(list.model()->rowOf(list.ItemID()), 0), QStringLiteral("0120"));
        QCOMPARE(list.ClientID(), owner);
        // An address is found in any case, also when it changed after the load.
        Estate e;
        QVERIFY(e.Load(list.ItemID()));
        // The capital Σ has to match the final ς of the search text, not only the plain lower-case
        // σ.
        e.Address = QStringLiteral("ΟΔΌΣ Ερμού 5");
        e.Save();
        list.Find(QString(), QStringLiteral("οδός ερμού"));
        QCOMPARE(list.model()->text(list.model()->rowOf(list.ItemID()), 0), QStringLiteral("0120"));
    }

    void deleteCollectsTheRefusals()
    {
        addEstate(QStringLiteral("D1"), owner);
        const qint32 published = addEstate(QStringLiteral("D2"), owner);
        addEstate(QStringLiteral("D3"), owner);
        // This row is what makes the estate refuse its deletion.
        dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_lastpost) VALUES (?, '2024-01-01')"),
                        {published});
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        list.Load(0);
        list.SelectAll();
        // Yes answers the question before the deletion, Ok closes the report after it. Both must
        // be waiting before Delete is called.
        messages->expect(MsgResult::Yes);
        messages->expect(MsgResult::Ok);
        list.Delete();
        // D2 stands between the other two, so D3's absence shows that a refusal does not stop the
        // rest of the selection.
        QCOMPARE(codes(list), QStringList{QStringLiteral("D2")});
        const QStringList texts = messages->texts();
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.at(0).startsWith(QStringLiteral("Πρόκειται να διαγράψετε 3 ακίνητα.\n")));
        QVERIFY(texts.at(1).startsWith(QStringLiteral("Κάποια από τα ακίνητα που επιλέξατε δεν διαγράφτηκαν.\nΤο ακίνητο με αρ. μητρώου \"D2\"")));
    }

    // An estate deleted since the list was read (at another station, or during the print's own
    // yields) is left out, not printed as an empty block.
    void aDeletedEstateIsLeftOutOfThePrint()
    {
        addEstate(QStringLiteral("Π1"), owner);
        const qint32 gone = addEstate(QStringLiteral("Π2"), owner);
        QString printed;
        // The hook receives the document's text. It refers to a local variable, so it must be
        // cleared again before the case ends.
        PreviewCapture::Get().document = [&printed](const QString& data, const QString&, int, bool) { printed = data; };
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        list.Load(0);
        QCOMPARE(list.ListCount(), 2);
        // Removed by SQL, without a notice: the list still holds two rows when the print begins.
        dbMain->Execute(QStringLiteral("DELETE FROM estates WHERE est_id=?"), {gone});
        list.PrintList(QStringLiteral("ΚΑΤΑΛΟΓΟΣ ΑΚΙΝΗΤΩΝ"), QString());
        PreviewCapture::Get().document = nullptr;
        // The label appears once for each printed estate, so a block left empty would raise the
        // count to 2.
        QCOMPARE(printed.count(QStringLiteral("Αρ. Μητρώου:")), 1);
        QVERIFY(printed.contains(QStringLiteral("Π1")));
    }

    // A damaged page ends the reading half-way: the progress window goes with it, the message names
    // the file, and the list shows no half-read rows (the rows shown before were let go for the reload).
    void aDamagedPageClosesTheProgressAndNamesTheFile()
    {
        for (int i = 0; i < 60; ++i)
            addEstate(QStringLiteral("Δ%1").arg(i), owner);
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        list.Load(0);
        QCOMPARE(list.ListCount(), 60);

        // With a server there is no local file whose pages could be overwritten.
        if (!world->folder.serverAddress().isEmpty())
            QSKIP("a damaged page is the files' own fault");
        // A page of the table's rows, not of the index that the row count reads.
        const qint64 page = dbMain->Scalar(QStringLiteral("SELECT max(pageno) FROM dbstat WHERE name='estates' AND pagetype='leaf'")).toLongLong();
        const qint64 pageSize = dbMain->Scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        // SQLite numbers pages from 1, and the first one carries the file header. Overwriting that
        // would spoil the opening of the file rather than the reading of rows.
        QVERIFY(page > 1);
        const QString path = dbMain->Path();
        // The file is closed before it is written to and opened again afterwards, so that the list
        // reads the damaged bytes from the disk and not a page the old connection still had in
        // memory.
        world->folder.closeDatabases();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Page n starts at (n - 1) * pageSize: with pages of 4096 bytes, page 5 begins at 16384.
        QVERIFY(file.seek((page - 1) * pageSize));
        // Exactly one page is replaced, so the file keeps its length and the other pages stay
        // readable. The byte 0x5a is not a valid b-tree page type, which SQLite reports as
        // corruption.
        file.write(QByteArray(int(pageSize), '\x5a'));
        file.close();
        world->folder.openDatabases();

        bool progressShown = false;
        // A timer of zero fires as soon as events are processed, which first happens inside Load.
        // That is the only moment to see the progress window, since it is gone when Load returns.
        QTimer::singleShot(0, this, [&progressShown] { progressShown = ProgressWindow() && ProgressWindow()->isVisible(); });
        // The list offers the restore as the start does, not an OK that leaves the user on the damaged file.
        int offered = 0;
        StartupHooks::Get().offerRestore = [&offered] { ++offered; };
        // Yes is the answer that leads to the hook above, which counts a single call.
        messages->expect(MsgResult::Yes);
        list.Load(0);
        StartupHooks::Get().offerRestore = nullptr;
        QVERIFY(progressShown);
        QVERIFY(!ProgressWindow());
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().startsWith(QStringLiteral("Η λίστα δεν διαβάστηκε από το αρχείο \"")
                                                 + QDir::toNativeSeparators(path) + QStringLiteral("\".\n")),
                 qPrintable(messages->lastText()));
        QVERIFY(messages->lastText().contains(QStringLiteral("κατεστραμμένο")));
        QVERIFY(messages->lastText().endsWith(QStringLiteral("Να ανοίξει τώρα η επαναφορά από αντίγραφο ασφαλείας;")));
        QCOMPARE(messages->shown().last().icon, MsgIcon::Critical);
        QCOMPARE(messages->shown().last().buttons, MsgButtons::YesNo);
        QCOMPARE(offered, 1);
        QCOMPARE(list.ListCount(), 0);
    }

    void onlyAnAdministratorGivesEstatesAway()
    {
        const qint32 id = addEstate(QStringLiteral("E1"), owner);
        QTreeView view;
        EstateList list;
        list.Initialize(&view, nullptr, owner);
        list.Load(0);
        list.SelectAll();
        // Saving the estate has left its own entries, which would spoil the exact comparisons
        // below.
        world->rec.clearLogs();
        // Without the administrator flag the call changes nothing, and no message is queued
        // because none is expected.
        list.SwitchUser(2);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT user_id FROM estates WHERE est_id=?"), {id}).toInt(), 1);
        // The flag is looked up at the time of the call: the same list, built before it was set,
        // may now hand the estate over.
        CurrentUser.IsAdmin = true;
        list.SwitchUser(2);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT user_id FROM estates WHERE est_id=?"), {id}).toInt(), 2);
        // A single entry in the journal and a single notice also show that the refused attempt
        // left no trace in either.
        QCOMPARE(world->rec.journal(), QList<Entry>{Entry(2, id, 2)});
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(2, id, 2)});
        // The user without the right to see other users' estates keeps the row until the next full load.
        QCOMPARE(list.ListCount(), 1);
        // The administrator flag is still on, yet the row goes: the flag alone does not bring
        // another user's estates into the list.
        list.Load(0);
        QCOMPARE(list.ListCount(), 0);
    }
};

// The views need a QApplication, which this macro creates when the widgets module is in use. The
// moc output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(tst_EstateList)
#include "tst_estatelist.moc"
