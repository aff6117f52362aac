// The program's locale and the one stored date form, whatever locale the session runs under.
#include "platform/basics/Dates.h"
#include "platform/desktop/ProgramLocale.h"
#include "platform/desktop/QtGreekTexts.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

// The default QLocale is state the slots share: storedFormIgnoresTheLocale changes it on purpose,
// while the tests of the running program and of the calendar count on it being Greek.
class tst_Dates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UseProgramLocale(); }
    // Qt Test runs this after each data row too, and after a failed one. A row that leaves C or
    // en_US as the default would otherwise reach the tests after it.
    void cleanup() { UseProgramLocale(); }

    void programLocaleIsGreekWhateverTheSession_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("program");
        QTest::newRow("C.UTF-8") << u"C"_s << u"el_GR"_s;
        QTest::newRow("en_US") << u"en_US"_s << u"el_GR"_s;
        QTest::newRow("de_DE") << u"de_DE"_s << u"el_GR"_s;
        QTest::newRow("el_GR") << u"el_GR"_s << u"el_GR"_s;
        // A Greek session keeps its own territory; the sessions of other languages above get
        // el_GR.
        QTest::newRow("el_CY") << u"el_CY"_s << u"el_CY"_s;
    }

    void programLocaleIsGreekWhateverTheSession()
    {
        QFETCH(QString, session);
        QFETCH(QString, program);
        // The session is handed in as an argument, so no row has to touch the environment or the
        // default locale.
        QCOMPARE(ProgramLocale(QLocale(session)).name(), program);
    }

    void theRunningProgramSpeaksGreek()
    {
        // Whatever LANG/LC_ALL this test runs under: day and month names, AM/PM and the decimal comma.
        const QLocale locale;
        QCOMPARE(locale.language(), QLocale::Greek);
        // 13 December 2026 is a Sunday. Beside a day number the month stands in the genitive,
        // Δεκεμβρίου; the calendar below shows the nominative, Δεκέμβριος.
        QCOMPARE(locale.toString(QDate(2026, 12, 13), u"dddd d MMMM yyyy"_s), u"Κυριακή 13 Δεκεμβρίου 2026"_s);
        QCOMPARE(locale.toString(1234.5, 'f', 2), u"1.234,50"_s);
        // A lower-case ap asks for the text in lower case. The expected value is built from
        // pmText(), so its exact spelling may differ between Qt's locale tables; the next check
        // pins only the first letter.
        QCOMPARE(locale.toString(QTime(15, 0), u"h:mm ap"_s), u"3:00 "_s + locale.pmText().toLower());
        QVERIFY(locale.pmText().startsWith(u"μ"_s, Qt::CaseInsensitive));
    }

    void aCalendarShowsGreekNames()
    {
        QCalendarWidget calendar;
        calendar.setSelectedDate(QDate(2026, 12, 13));
        // This is the object name Qt itself gives the button. findChild returns null when no child
        // bears it, hence the check before the pointer is used.
        auto* month = calendar.findChild<QToolButton*>(u"qt_calendar_monthbutton"_s);
        QVERIFY(month);
        QCOMPARE(month->text(), u"Δεκέμβριος"_s);
        // Qt numbers the days from 1 for Monday to 7 for Sunday.
        QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), u"Δευ"_s);
    }

    void storedFormIgnoresTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("el_GR") << QLocale(QLocale::Greek, QLocale::Greece);
    }

    void storedFormIgnoresTheLocale()
    {
        QFETCH(QLocale, locale);
        // The functions called below take no locale argument, so the default is where a dependence
        // on one would come in.
        QLocale::setDefault(locale);
        QCOMPARE(StoredDateText(QDate(2024, 5, 3)), u"03/05/2024"_s);
        QCOMPARE(StoredDateText(QDate()), QString());
        // Read back day first, never as the session's month-first form.
        QCOMPARE(ParseUserDate(u"05/03/2024"_s), QDate(2024, 3, 5));
        // Text that reads as a date comes back in the stored form; the next line shows other text
        // coming back unchanged.
        QCOMPARE(StoredDateOrText(u"3.5.24"_s), u"03/05/2024"_s);
        QCOMPARE(StoredDateOrText(u"με το συμβόλαιο"_s), u"με το συμβόλαιο"_s);
    }

    void readsTheFormsOlderFilesAndPartnersHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("stored") << u"03/05/2024"_s << QDate(2024, 5, 3);
        QTest::newRow("d/M/yy 20xx") << u"3/5/24"_s << QDate(2024, 5, 3);
        QTest::newRow("d/M/yy 19xx") << u"31/12/99"_s << QDate(1999, 12, 31);
        // The century turns between 29 and 30: 1/1/29 is in 2029 and 1/1/30 in 1930.
        QTest::newRow("d/M/yy 29 is 2029") << u"1/1/29"_s << QDate(2029, 1, 1);
        QTest::newRow("d/M/yy 30 is 1930") << u"1/1/30"_s << QDate(1930, 1, 1);
        QTest::newRow("dashes") << u"13-12-26"_s << QDate(2026, 12, 13);
        QTest::newRow("ISO") << u"2026-12-13"_s << QDate(2026, 12, 13);
        QTest::newRow("ISO with time") << u" 2026-12-13 "_s << QDate(2026, 12, 13);
        // Month names are left to ParseMonthNameDate, which reads this same text below.
        QTest::newRow("month name") << u"13 Dec 2026"_s << QDate();
        // A day the month lacks gives an invalid date and does not roll over into March.
        QTest::newRow("no day") << u"31/02/2024"_s << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }

    void readsTheFormsOlderFilesAndPartnersHold()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(ParseUserDate(text), date);
    }

    void aCellShowsATextThatIsNoDateAsItStands()
    {
        QCOMPARE(DateCellText(u"3/5/24"_s, u"dd-MM-yy"_s), u"03-05-24"_s);
        QCOMPARE(DateCellText(u"13 Dec 2026"_s, u"dd-MM-yy"_s), u"13 Dec 2026"_s);
    }

    void monthNameDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("C short form") << u"13 Dec 2026"_s << QDate(2026, 12, 13);
        QTest::newRow("full month") << u"13 December 2026"_s << QDate(2026, 12, 13);
        QTest::newRow("C long form") << u"Sunday, 13 December 2026"_s << QDate(2026, 12, 13);
        QTest::newRow("Greek short") << u"13 Δεκ 2026"_s << QDate(2026, 12, 13);
        QTest::newRow("Greek genitive") << u"5 Μαΐου 2025"_s << QDate(2025, 5, 5);
        QTest::newRow("unknown month") << u"13 Foo 2026"_s << QDate();
        QTest::newRow("no such day") << u"31 Feb 2026"_s << QDate();
        // The numeric form is refused here and read by ParseUserDate, the reverse of "13 Dec
        // 2026".
        QTest::newRow("numeric") << u"13/12/2026"_s << QDate();
    }

    void monthNameDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(ParseMonthNameDate(text), date);
    }

    // The hand-made reader and writer give what Qt's own give, texts and days alike.
    void dayMonthYearAndIsoAsQtReadsAndWritesThem_data()
    {
        QTest::addColumn<QString>("text");
        // The rows carry no expected value, since Qt supplies it. They probe the edges: 29
        // February in and out of a leap year, zeros, too many digits, blanks, an empty part, a
        // sign, and digits of another script, which need fromUtf8.
        for (const char* text : {"04/03/2025", "4/3/2025", "31/12/1999", "29/02/2024", "29/02/2025", "31/04/2025",
                                 "0/1/2025", "1/13/2025", "1/1/0099", "1/1/0000", "001/1/2025", "1/1/25", "1/1/20255",
                                 "1-1-2025", " 1/1/2025", "1/1/2025 ", "1//2025", "", "١/١/٢٠٢٥", "+1/1/2025"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }

    void dayMonthYearAndIsoAsQtReadsAndWritesThem()
    {
        QFETCH(QString, text);
        // Where Qt refuses the text, both dates must be invalid and the second check compares two
        // empty texts.
        const QDate qt = QDate::fromString(text, u"d/M/yyyy"_s);
        QCOMPARE(DateFromDayMonthYear(text), qt);
        QCOMPARE(IsoDateText(DateFromDayMonthYear(text)), qt.toString(Qt::ISODate));
    }

    void isoTextOfDatesAtTheEdges()
    {
        // ISO text has room for four year digits, so Qt gives an empty string for the years -5 and
        // 10000, as for the invalid date.
        for (const QDate date : {QDate(1, 1, 1), QDate(-5, 3, 1), QDate(9999, 12, 31), QDate(10000, 1, 1), QDate(2025, 1, 9), QDate()}) {
            QCOMPARE(IsoDateText(date), date.toString(Qt::ISODate));
            // QCOMPARE takes a null and an empty QString as equal, so nullness is compared apart.
            QCOMPARE(IsoDateText(date).isNull(), date.toString(Qt::ISODate).isNull());
        }
    }

    void qtDialogsSpeakGreek()
    {
        QFileDialog dialog;
        // A native dialog would hold no Qt child widgets for findChild to reach.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), u"Άκυρο"_s);
        // The ampersand marks the shortcut letter and is part of what text() returns.
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), u"Ά&νοιγμα"_s);
        QCOMPARE(dialog.findChild<QLabel*>(u"lookInLabel"_s)->text(), u"Αναζήτηση σε:"_s);
        QCOMPARE(dialog.findChild<QLabel*>(u"fileNameLabel"_s)->text(), u"Όνομα &αρχείου:"_s);

        QMessageBox box(QMessageBox::Question, u"Orvalis"_s, u"Θέλετε να συνεχίσετε;"_s,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), u"&Ναι"_s);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), u"Άκυρο"_s);
        // The program's own texts are never looked up.
        QCOMPARE(QtGreekText("EstateEditor", "Cancel"), QString());
    }
};

// The widgets need a QApplication, which this macro makes before the tests run.
QTEST_MAIN(tst_Dates)
#include "tst_dates.moc"
