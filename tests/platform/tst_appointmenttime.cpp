/*
 * Checks the text forms of appointment dates and times in both directions: DateText and TimeText
 * write ISO text with leading zeros, while ReadDate and ReadTime take a stored value apart. Each
 * stored value goes through both readers, so a row also states what the reader of the missing part
 * returns: a null QDate or QTime, not an error.
 */
#include "platform/basics/AppointmentTime.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_AppointmentTime : public QObject
{
    Q_OBJECT

private slots:
    void writesTheStoredForms()
    {
        QCOMPARE(AppointmentTime::DateText(QDate(2024, 3, 5)), u"2024-03-05"_s);
        QCOMPARE(AppointmentTime::TimeText(QTime(9, 5, 7)), u"09:05:07"_s);
        QCOMPARE(AppointmentTime::DateText(QDate()), QString());
    }

    void readsWhatEitherProgramStored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::newRow("date") << QVariant(u"2024-03-05"_s) << QDate(2024, 3, 5) << QTime();
        QTest::newRow("time") << QVariant(u"09:05:07"_s) << QDate() << QTime(9, 5, 7);
        QTest::newRow("time without seconds") << QVariant(u"23:59"_s) << QDate() << QTime(23, 59);
        // One value may hold both parts, and each reader takes its own.
        QTest::newRow("date and time") << QVariant(u"1899-12-30 14:30:00"_s) << QDate(1899, 12, 30) << QTime(14, 30);
        QTest::newRow("null") << QVariant() << QDate() << QTime();
        QTest::newRow("no date") << QVariant(u"5/3/24"_s) << QDate() << QTime();
        // Shaped like a time, but hour 25 is out of range, so the result is null and not wrapped
        // to 01:00.
        QTest::newRow("no time") << QVariant(u"25:00:00"_s) << QDate() << QTime();
    }
    void readsWhatEitherProgramStored()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QCOMPARE(AppointmentTime::ReadDate(stored), date);
        QCOMPARE(AppointmentTime::ReadTime(stored), time);
    }
};

QTEST_MAIN(tst_AppointmentTime)
#include "tst_appointmenttime.moc"
