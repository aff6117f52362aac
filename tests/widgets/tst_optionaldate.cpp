/*
 * The tests cover OptionalDateEdit, a date editor whose check box decides whether there is a date
 * at all, and the functions that format and read dates as text. Emptiness is expressed as a null
 * QDate throughout: in date(), in the signal and in the parser's result. A fixed clock and the
 * Greek locale are set once for all tests, since today's date and the day-first form depend on
 * them.
 */
#include "platform/desktop/AppServices.h"
#include "platform/basics/Dates.h"
#include "widgets/OptionalDateEdit.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

class tst_OptionalDate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        SetClock([] { return QDateTime(QDate(2026, 12, 12), QTime(10, 0)); });
    }
    void cleanupTestCase() { SetClock({}); }

    void startsEmptyAndTakesTodayWhenTakenUp()
    {
        OptionalDateEdit edit;
        QVERIFY(edit.isEmpty());
        QVERIFY(edit.date().isNull());
        QVERIFY(!edit.dateEdit()->isEnabled());
        // Even while empty and disabled, the calendar already stands on today, the date that
        // ticking the box takes up.
        QCOMPARE(edit.dateEdit()->calendarWidget()->selectedDate(), QDate(2026, 12, 12));
        QSignalSpy changed(&edit, &OptionalDateEdit::dateChanged);
        edit.checkBox()->click();
        QCOMPARE(edit.date(), QDate(2026, 12, 12));
        QCOMPARE(changed.count(), 1);
        edit.dateEdit()->setDate(QDate(2026, 1, 5));
        QCOMPARE(changed.last().at(0).toDate(), QDate(2026, 1, 5));
        // Unticking empties the value and announces it with a null date, so listeners need no
        // second signal for it.
        edit.checkBox()->click();
        QVERIFY(edit.date().isNull());
        QVERIFY(changed.last().at(0).toDate().isNull());
    }

    void setDateEmptiesOnNullAndSignalsOnlyChanges()
    {
        OptionalDateEdit edit;
        QSignalSpy changed(&edit, &OptionalDateEdit::dateChanged);
        edit.setDate(QDate(2024, 5, 3));
        QCOMPARE(edit.date(), QDate(2024, 5, 3));
        // Setting the same date again is silent: the two signals counted below are the first date
        // and the change to null.
        edit.setDate(QDate(2024, 5, 3));
        edit.setDate(QDate());
        QVERIFY(edit.isEmpty());
        QCOMPARE(changed.count(), 2);
    }

    void shortFormHasFourDigitYears()
    {
        QVERIFY(ShortDateFormat().contains(QLatin1String("yyyy")));
        // Day and month have no leading zeros, and a null date gives an empty string.
        QCOMPARE(FormatShortDate(QDate(2024, 5, 3)), QStringLiteral("3/5/2024"));
        QCOMPARE(FormatShortDate(QDate()), QString());
    }

    void readsTheAcceptedForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("short form") << "3/5/2024" << QDate(2024, 5, 3);
        QTest::newRow("two-digit year, this century") << "3/5/24" << QDate(2024, 5, 3);
        // Two-digit years split between 29 and 30: 29 is read as 2029, 30 as 1930.
        QTest::newRow("two-digit year 29") << "31-12-29" << QDate(2029, 12, 31);
        QTest::newRow("two-digit year 30") << "1.1.30" << QDate(1930, 1, 1);
        QTest::newRow("iso") << "2024-05-03" << QDate(2024, 5, 3);
        QTest::newRow("blank") << "  " << QDate();
        // A day that does not exist gives a null date and does not roll over into March.
        QTest::newRow("no date") << "31/2/2024" << QDate();
        QTest::newRow("text") << "αύριο" << QDate();
    }
    void readsTheAcceptedForms()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(ParseUserDate(text), date);
    }
};

QTEST_MAIN(tst_OptionalDate)
#include "tst_optionaldate.moc"
