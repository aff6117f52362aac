/*
 * Qt Test cases for EstatePicker::SelectEstate, which turns a final client or a code into the id
 * of one estate. A single match is returned directly, no match gives a message and 0, and several
 * matches open a dialog. SelectEstate does not return until that dialog closes, so a test queues
 * its reaction in a DialogDriver before the call. Estates are inserted straight into the table,
 * and init and cleanup renew the world and the message script around each test.
 */
#include "parties/PartyFixture.h"
#include "core/SystemHelpers.h"
#include "estates/EstatePicker.h"
#include "support/DialogDriver.h"
#include "support/ScriptedMessages.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

class tst_EstatePicker : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;
    std::optional<ScriptedMessages> messages;

    static qint32 addEstate(const QString& code, qint32 finalClient = 0, qint32 userId = 1)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, user_id, est_code, est_clientid) VALUES (?, ?, ?, ?)"),
                        {NewUID(), userId, code, finalClient});
        return qint32(dbMain->LastInsertId());
    }
    // Sorted here, so the comparisons do not depend on the order of the rows in the dialog.
    static QStringList listed(EstatePicker* d)
    {
        auto* list = d->findChild<QTreeWidget*>(QStringLiteral("List"));
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        out.sort();
        return out;
    }

private slots:
    void init()
    {
        world.emplace();
        messages.emplace();
    }
    void cleanup()
    {
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u'\n')));
        messages.reset();
        world.reset();
    }

    void oneCandidateIsTakenWithoutAsking()
    {
        const qint32 id = addEstate(QStringLiteral("0042"), 7, 2);   // another user's estate may be picked too
        // A second estate with another client and code, so that each call below has to filter to
        // find just one.
        addEstate(QStringLiteral("0043"), 8);
        QCOMPARE(EstatePicker::SelectEstate(7, QString()), id);
        QCOMPARE(EstatePicker::SelectEstate(0, QStringLiteral("0042")), id);
        QVERIFY(messages->texts().isEmpty());
    }

    void noCandidateIsReported_data()
    {
        QTest::addColumn<qint32>("client");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // A client of 0 or an empty code leaves that criterion out, so each row tests one
        // criterion alone.
        QTest::newRow("client") << 5 << QString()
                                << QStringLiteral("Δεν βρέθηκαν ακίνητα που αντιστοιχούν στον τελικό πελάτη.\n"
                                                  "Ίσως τα ακίνητα στα οποία ο πελάτης έχει οριστεί ως τελικός να έχουν διαγραφεί.");
        QTest::newRow("code") << 0 << QStringLiteral("99")
                              << QStringLiteral("Δεν βρέθηκαν ακίνητα με τον αριθμό μητρώου που δώσατε.");
    }
    void noCandidateIsReported()
    {
        QFETCH(qint32, client);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // Neither row matches this estate: its client is 0, not 5, and its code does not start
        // with 99. The table is thus not empty when nothing is found.
        addEstate(QStringLiteral("0012"));
        messages->expect(MsgResult::Ok);
        QCOMPARE(EstatePicker::SelectEstate(client, code), 0);
        QCOMPARE(messages->texts(), QStringList{message});
    }

    void aCodeIsAPrefixTakenLiterally()
    {
        // For "12" the matches are 12, 120 and 1234; 0012 and ab12 contain it, but not at the
        // start. The code with x1 would match the second search if the asterisk worked as a
        // wildcard.
        for (const char* c : {"12", "120", "1234", "0012", "ab12", "Αβ\"*1", "Αβ\"x1", "ΑΒ\"*2"})
            addEstate(QString::fromUtf8(c));
        QStringList shown;
        DialogDriver driver;
        driver.then<EstatePicker>([&](EstatePicker* d) {
            shown = listed(d);
            d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        });
        QCOMPARE(EstatePicker::SelectEstate(0, QStringLiteral("12")), 0);
        QCOMPARE(shown, (QStringList{QStringLiteral("12"), QStringLiteral("120"), QStringLiteral("1234")}));
        // Quotes and wildcard characters are part of the code; the case of Greek letters is not.
        driver.then<EstatePicker>([&](EstatePicker* d) {
            shown = listed(d);
            d->reject();
        });
        QCOMPARE(EstatePicker::SelectEstate(0, QStringLiteral("αβ\"*")), 0);
        QCOMPARE(shown, (QStringList{QStringLiteral("ΑΒ\"*2"), QStringLiteral("Αβ\"*1")}));
    }

    void severalCandidates_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("first");
        QTest::newRow("Enter takes the preselected first row") << int(Qt::Key_Return) << true;
        QTest::newRow("Esc gives up") << int(Qt::Key_Escape) << false;
    }
    void severalCandidates()
    {
        QFETCH(int, key);
        QFETCH(bool, first);
        addEstate(QStringLiteral("A1"), 3);
        addEstate(QStringLiteral("A2"), 3);
        qint32 firstId = 0;
        DialogDriver driver;
        driver.then<EstatePicker>([&](EstatePicker* d) {
            auto* list = d->findChild<QTreeWidget*>(QStringLiteral("List"));
            QCOMPARE(list->columnCount(), 4);
            // The id is taken from the row itself, so the test does not fix whether A1 or A2 comes
            // first.
            firstId = list->topLevelItem(0)->data(0, Qt::UserRole).toInt();
            QCOMPARE(list->currentItem(), list->topLevelItem(0));
            QTest::keyClick(list, Qt::Key(key));
        });
        const qint32 got = EstatePicker::SelectEstate(3, QString());
        QCOMPARE(got, first ? firstId : 0);
        // Shows that the callback ran. Without this check the Esc case would pass even if no
        // dialog had opened, as it compares 0 with 0.
        QVERIFY(firstId > 0);
    }

    // Two estates of one code: the one preselected is the first by key on either engine, and
    // stays so after the other was edited (which moves its row on the server's pages).
    void twoEstatesOfOneCodeComeInTheOrderOfTheirKeys()
    {
        const qint32 older = addEstate(QStringLiteral("0100"));
        const qint32 newer = addEstate(QStringLiteral("0100"));
        addEstate(QStringLiteral("0101"));
        // The first pass leaves both rows as inserted; the second edits the older one beforehand.
        // Both must preselect the older estate.
        for (const char* edited : {"", "older"}) {
            if (*edited)
                dbMain->Execute(QStringLiteral("UPDATE estates SET est_address='Οδός' WHERE est_id=?"), {older});
            QList<qint32> shown;
            DialogDriver driver;
            driver.then<EstatePicker>([&](EstatePicker* d) {
                auto* list = d->findChild<QTreeWidget*>(QStringLiteral("List"));
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    shown << list->topLevelItem(i)->data(0, Qt::UserRole).toInt();
                QCOMPARE(list->currentItem(), list->topLevelItem(0));
                QTest::keyClick(list, Qt::Key_Return);
            });
            QCOMPARE(EstatePicker::SelectEstate(0, QStringLiteral("0100")), older);
            // The callback has filled shown by the time SelectEstate returns. Only the first two
            // rows are compared, and in list order, so unlike in listed nothing is sorted.
            QCOMPARE(shown.mid(0, 2), (QList<qint32>{older, newer}));
        }
    }
};

QTEST_MAIN(tst_EstatePicker)
#include "tst_estatepicker.moc"
