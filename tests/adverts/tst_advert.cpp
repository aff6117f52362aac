/*
 * Checks how an Advert loads, saves and edits its texts for estates and for requests. Before each
 * test, init puts up a new PartyWorld and gives it owner rows, and cleanup drops it, so no test
 * sees another's rows. The tests compare an object's fields with the stored columns, with the
 * journal and notices kept by world->rec, and with the signals raised.
 */
#include "adverts/Advert.h"
#include "core/DbEvents.h"
#include "core/SystemHelpers.h"
#include "parties/PartyFixture.h"

#include <QSignalSpy>
#include <QTest>

class tst_Advert : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

    // Table and column names can't be bound as SQL parameters, so they are put into the text and
    // the id alone is bound. estColumn(7, "adv_title") runs SELECT adv_title FROM est_advertise
    // WHERE est_id=? with 7.
    static QVariant column(const QString& table, const QString& idColumn, qint32 id, const QString& name)
    {
        return dbMain->Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(name, table, idColumn), {id});
    }
    static QVariant estColumn(qint32 id, const QString& name)
    {
        return column(QStringLiteral("est_advertise"), QStringLiteral("est_id"), id, name);
    }

    // The journal names an advertisement by its owner's uid.
    static void owners(qint32 id)
    {
        // An estate and a request share each id, so a test can use either kind of advert under the
        // same number.
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid) VALUES (?, ?)"), {id, NewUID()});
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id, req_uid) VALUES (?, ?)"), {id, NewUID()});
    }

private slots:
    void init()
    {
        world.emplace();
        // The ids used in the tests below lie between 2 and 11; a test that needs a higher one has
        // to raise this limit.
        for (qint32 id = 1; id <= 11; ++id)
            owners(id);
    }
    void cleanup() { world.reset(); }

    // Setting ClassType alone doesn't make the advert dirty. Save(5) must then run no statement at
    // all, raise no signal, and not even take over the id it was given.
    void unchangedSaveWritesNothing()
    {
        Advert a;
        a.ClassType = Advert::EstateAdvert;
        QSignalSpy changed(&a, &Advert::Changed);
        const qint64 before = dbMain->StatementCount();
        a.Save(5);
        QCOMPARE(dbMain->StatementCount(), before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(a.ID, 0);
        QVERIFY(world->rec.journal().isEmpty());
    }

    // An advert loaded with id 0 has no owner yet; Save(7) gives it one. The new row starts as
    // PostState::Add, stored as 1, with no post day.
    void firstSaveInsertsForAdding()
    {
        Advert a;
        a.Load(0, Advert::EstateAdvert);
        a.SetText(QStringLiteral("GR"), QStringLiteral("Διαμέρισμα"));
        a.Template = QStringLiteral("  <ΠΟΛΗ>\n\n");
        QSignalSpy dbEvent(&DBEvents, &DbEvents::EstateChanged);
        QSignalSpy changed(&a, &Advert::Changed);
        a.Save(7);
        QCOMPARE(a.ID, 7);
        QCOMPARE(a.PostAction, PostState::Add);
        // Trimming reaches the object as well as the row, so the two agree after the save.
        QCOMPARE(a.Template, QStringLiteral("<ΠΟΛΗ>"));
        QCOMPARE(estColumn(7, QStringLiteral("adv_postaction")).toInt(), 1);
        QVERIFY(estColumn(7, QStringLiteral("adv_lastpost")).isNull());
        // A title that was never set is stored as NULL, not as an empty string.
        QVERIFY(estColumn(7, QStringLiteral("adv_title")).isNull());
        QCOMPARE(estColumn(7, QStringLiteral("adv_template")).toString(), QStringLiteral("<ΠΟΛΗ>"));
        QCOMPARE(estColumn(7, QStringLiteral("adv_text")).toString(), QStringLiteral("<GR>Διαμέρισμα</GR>"));
        QVERIFY(estColumn(7, QStringLiteral("last_update")).toLongLong() > 0);
        // The middle number is the owner's id. The last is 1 here, for a new row, and 2 in
        // publishedChangeIsToBeUpdated, where the row was there before.
        QCOMPARE(world->rec.journal(), QList<Entry>{Entry(16, 7, 1)});
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(16, 7, 1)});
        QCOMPARE(dbEvent.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!a.IsDirty());
    }

    // Received days are read day first: 3/5/24 is the 3rd of May 2024, stored as 2024-05-03 and
    // loaded again as 03/05/2024. An empty or unreadable day is stored as NULL and loads as empty
    // text, without failing the save.
    void receivedSaveKeepsPostStateAndDay_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("four digits") << "03/05/2024" << QVariant("2024-05-03") << "03/05/2024";
        QTest::newRow("two digits") << "3/5/24" << QVariant("2024-05-03") << "03/05/2024";
        QTest::newRow("empty") << "" << QVariant() << "";
        QTest::newRow("unreadable") << "ποτέ" << QVariant() << "";
    }
    void receivedSaveKeepsPostStateAndDay()
    {
        QFETCH(QString, received);
        QFETCH(QVariant, stored);
        QFETCH(QString, loaded);
        Advert a;
        a.ClassType = Advert::RequestAdvert;
        // With SyncMode on, the first save keeps the Published state it was given, where
        // firstSaveInsertsForAdding ends in Add.
        a.SyncMode = true;
        a.AdvText = QStringLiteral("<GR>x</GR>");
        a.PostAction = PostState::Published;
        a.LastPost = received;
        a.Save(3);
        QCOMPARE(a.PostAction, PostState::Published);
        const QVariant day = column(QStringLiteral("req_advertise"), QStringLiteral("req_id"), 3, QStringLiteral("adv_lastpost"));
        // NULL is compared on its own because a null QVariant turns into empty text, which would
        // look the same as a stored empty string.
        QCOMPARE(day.isNull(), stored.isNull());
        if (!stored.isNull())
            QCOMPARE(day.toString(), stored.toString());
        // A second object has to get its values from the row, so this checks what was stored and
        // not what the first object still holds.
        Advert back;
        back.Load(3, Advert::RequestAdvert);
        QCOMPARE(back.LastPost, loaded);
        QCOMPARE(back.PostAction, PostState::Published);
        QCOMPARE(world->rec.journal(), QList<Entry>{Entry(14, 3, 1)});
    }

    void publishedChangeIsToBeUpdated()
    {
        // The row is written by SQL, so the advert under test meets it only through Load. It
        // starts with state 4 and a post day; the title change must move the state to 2,
        // PostState::Update, and leave the day alone.
        dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_title, adv_text, adv_postaction, adv_lastpost) "
                                       "VALUES (9, '<GR>Τ</GR>', '<GR>x</GR>', 4, '2024-01-31')"));
        Advert a;
        a.Load(9, Advert::EstateAdvert);
        QCOMPARE(a.LastPost, QStringLiteral("31/01/2024"));
        QCOMPARE(a.Title(QStringLiteral("GR")), QStringLiteral("Τ"));
        a.SetTitle(QStringLiteral("GR"), QStringLiteral("Νέος"));
        // A loaded advert keeps its own id when saved with 0: the notice below names 9.
        a.Save(0);
        QCOMPARE(a.PostAction, PostState::Update);
        QCOMPARE(estColumn(9, QStringLiteral("adv_postaction")).toInt(), 2);
        QCOMPARE(estColumn(9, QStringLiteral("adv_lastpost")).toString(), QStringLiteral("2024-01-31"));
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(16, 9, 2)});
        // Nothing changed since the last save, so this one must add no second notice and leave the
        // state at 2.
        a.Save(0);
        QCOMPARE(estColumn(9, QStringLiteral("adv_postaction")).toInt(), 2);
        QCOMPARE(world->rec.notices().size(), 1);
    }

    // Title and text joined together read the same before and after the move, so a check for
    // changes has to compare the two fields separately.
    void textMovedIntoTheTitleIsAChange()
    {
        Advert a;
        a.ClassType = Advert::EstateAdvert;
        a.AdvText = QStringLiteral("<GR>x</GR>");
        a.Save(2);
        a.AdvTitle = a.AdvText;
        a.AdvText.clear();
        QVERIFY(a.IsDirty());
        a.Save(2);
        QCOMPARE(estColumn(2, QStringLiteral("adv_title")).toString(), QStringLiteral("<GR>x</GR>"));
        QVERIFY(estColumn(2, QStringLiteral("adv_text")).isNull());
    }

    // The blanks around the template show that it is left alone: an estate's save would have
    // trimmed them, as in firstSaveInsertsForAdding. Loading a request also leaves the object's
    // Template as it was.
    void requestNeverTouchesTitleOrTemplate()
    {
        Advert a;
        a.ClassType = Advert::RequestAdvert;
        a.AdvTitle = QStringLiteral("<GR>τίτλος</GR>");
        a.Template = QStringLiteral(" <ΤΙΜΗ> ");
        a.AdvText = QStringLiteral("<GR>κείμενο</GR>");
        a.Save(4);
        QCOMPARE(a.Template, QStringLiteral(" <ΤΙΜΗ> "));
        QCOMPARE(column(QStringLiteral("req_advertise"), QStringLiteral("req_id"), 4, QStringLiteral("adv_text")).toString(),
                 QStringLiteral("<GR>κείμενο</GR>"));
        Advert back;
        back.Template = QStringLiteral("kept");
        back.Load(4, Advert::RequestAdvert);
        QCOMPARE(back.AdvTitle, QString());
        QCOMPARE(back.Template, QStringLiteral("kept"));
    }

    // Text that equals the stored part once trimmed changes nothing and raises no signal. A real
    // change takes the language's part out and adds the new one at the end, so UK comes first
    // after GR is set. Blank text removes the part, tags included.
    void textSetterRules()
    {
        Advert a;
        a.AdvText = QStringLiteral("<GR>ένα</GR><UK>one</UK>");
        QSignalSpy changed(&a, &Advert::Changed);
        a.SetText(QStringLiteral("GR"), QStringLiteral("  \nένα \n"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(a.AdvText, QStringLiteral("<GR>ένα</GR><UK>one</UK>"));
        a.SetText(QStringLiteral("GR"), QStringLiteral("δύο"));
        QCOMPARE(a.AdvText, QStringLiteral("<UK>one</UK><GR>δύο</GR>"));
        QCOMPARE(changed.count(), 1);
        a.SetText(QStringLiteral("UK"), QStringLiteral(" "));
        QCOMPARE(a.AdvText, QStringLiteral("<GR>δύο</GR>"));
        QCOMPARE(a.Text(QStringLiteral("UK")), QString());
        QCOMPARE(changed.count(), 2);
    }

    void newOwnerTakesTheDefaultTemplate()
    {
        // The default is the second row, so taking simply the first template would fail the test.
        dbUser->Execute(QStringLiteral("INSERT INTO templates (tmpl_title, tmpl_text, tmpl_default) VALUES ('Α', 'a', 0), "
                                       "('Βασικό', '<ΠΟΛΗ> <ΤΙΜΗ>', 1)"));
        Advert fresh;
        fresh.Load(0, Advert::EstateAdvert);
        QCOMPARE(fresh.tplName, QStringLiteral("Βασικό"));
        QCOMPARE(fresh.Template, QStringLiteral("<ΠΟΛΗ> <ΤΙΜΗ>"));
        QVERIFY(fresh.tplDefault);
        QVERIFY(!fresh.IsDirty());

        // Id 11 has an owner but no advert row. Load then clears the state and day but takes no
        // default template and leaves Template as it was.
        Advert stored;
        stored.Template = QStringLiteral("kept");
        stored.Load(11, Advert::EstateAdvert);
        QCOMPARE(stored.tplName, QString());
        QCOMPARE(stored.Template, QStringLiteral("kept"));
        QCOMPARE(stored.PostAction, PostState::None);
        QCOMPARE(stored.LastPost, QString());
    }

    void ownersRollbackTakesTheSaveBack()
    {
        Advert a;
        a.ClassType = Advert::EstateAdvert;
        a.AdvText = QStringLiteral("<GR>x</GR>");
        QSignalSpy changed(&a, &Advert::Changed);
        {
            // The owner's transaction ends at the closing brace without a commit and so is rolled
            // back. Inside it the object already shows Add; afterwards its id and state must be
            // back at their old values and it must be dirty again, so that a later save writes it.
            Transaction owner(*dbMain);
            a.Save(6);
            QCOMPARE(a.PostAction, PostState::Add);
        }
        // Changed must not fire for a save that was taken back, or listeners would show a row that
        // doesn't exist.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(a.ID, 0);
        QCOMPARE(a.PostAction, PostState::None);
        QVERIFY(a.IsDirty());
        QVERIFY(!dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM est_advertise")).toInt());
    }
};

// A class with Q_OBJECT declared in a .cpp needs its .moc included after it, or its meta-object
// isn't built.
QTEST_MAIN(tst_Advert)
#include "tst_advert.moc"
