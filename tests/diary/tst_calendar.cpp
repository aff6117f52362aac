/*
 * Follows name days from the stem matching in NameDayMatch, through the month list and its editor,
 * to the window that names the clients and coworkers who celebrate. Name days and coworkers are
 * stored in dbUser and clients in dbMain, so one search draws on both databases. Each test starts
 * with an empty calendar table, a stopped clock and user 1 allowed to see other users' clients.
 * Editors block their caller, so a DialogDriver step is queued before the command that opens one,
 * just as answers to messages are.
 */
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "diary/CalendarDialog.h"
#include "diary/CalendarEditor.h"
#include "diary/CalendarNamesWindow.h"
#include "diary/NameDays.h"
#include "parties/Client.h"
#include "parties/ClientEditor.h"
#include "parties/Coworker.h"
#include "parties/CoworkerEditor.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/ProgramLocale.h"
#include "support/DialogDriver.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "mainwindow/MainWindow.h"
#include "widgets/NumericBox.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tests store Γεώργιος under this day and month, so a request for "today" finds him.
const QDate kToday(2024, 4, 23);

// The name is a QVariant so that a test can store a NULL name and check that it is passed over.
void addNameDay(int day, int month, const QVariant& name)
{
    dbUser->Execute(u"INSERT INTO calendar (cal_day, cal_month, cal_name, cal_type) VALUES (?, ?, ?, 1)"_s, {day, month, name});
}

int nameDayCount(const QString& name)
{
    return dbUser->Scalar(u"SELECT count(*) FROM calendar WHERE cal_name = ?"_s, {name}).toInt();
}

// The mobile is always "69", so the phone column reads "2101, 69" with a phone and just "69"
// without one. The owner goes into user_id, which decides whether the current user may see the
// client.
void addClient(int id, const QVariant& first, const QString& last, const QVariant& owner = 1, const QString& phone = {})
{
    dbMain->Execute(u"INSERT INTO clients (cl_id, cl_uid, user_id, cl_firstname, cl_lastname, cl_phone1, cl_mobile) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                    {id, NewUID(), owner, first, last, phone, u"69"_s});
}

void addCoworker(int id, const QVariant& first, const QString& last)
{
    dbUser->Execute(u"INSERT INTO coworkers (co_id, co_uid, co_fname, co_lname, co_phone1) VALUES (?, ?, ?, ?, ?)"_s,
                    {id, NewUID(), first, last, u"210"_s});
}

// The editor, answered by the test: day, month position, name, and the button to press.
void answerEditor(DialogDriver& driver, const QString& day, int month, const QString& name, const char* button,
                  QStringList* seen = nullptr)
{
    // Captures by value because the step runs only after this function has returned. The list
    // behind seen must therefore outlive the dialog.
    driver.then<CalendarEditor>([=](CalendarEditor* editor) {
        // Read before the boxes are overwritten, so seen holds what the editor offered on opening.
        if (seen)
            *seen = {editor->windowTitle(), editor->findChild<NumericBox*>(u"nmDay"_s)->text(),
                     editor->findChild<QComboBox*>(u"cmbMonth"_s)->currentText(),
                     editor->findChild<QLineEdit*>(u"txtName"_s)->text()};
        editor->findChild<NumericBox*>(u"nmDay"_s)->setText(day);
        // The month is a position in the box, counted from 0: 4 is May and 11 is December.
        editor->findChild<QComboBox*>(u"cmbMonth"_s)->setCurrentIndex(month);
        editor->findChild<QLineEdit*>(u"txtName"_s)->setText(name);
        editor->findChild<QPushButton*>(QLatin1String(button))->click();
    });
}

} // namespace

class tst_Calendar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<ScriptedMessages> messages;
    User savedUser;

    QTreeWidget* monthList() { return CalendarDialog::Instance()->findChild<QTreeWidget*>(u"List"_s); }
    QStringList monthRows()
    {
        QStringList rows;
        for (int i = 0; i < monthList()->topLevelItemCount(); ++i)
            rows << monthList()->topLevelItem(i)->text(0);
        return rows;
    }
    // Goes through Instance(), so the calendar has to be open already; the same holds for the list
    // helpers around it.
    QAction* calendarAction(const char* name) { return CalendarDialog::Instance()->findChild<QAction*>(QLatin1String(name)); }
    QTreeWidget* namesList() { return CalendarNamesWindow::Instance()->list(); }
    QStringList namesRows()
    {
        QStringList rows;
        for (int i = 0; i < namesList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = namesList()->topLevelItem(i);
            rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
        }
        return rows;
    }

private slots:
    // The names sort as the program sorts them, by its Greek locale, whatever the session says.
    void initTestCase() { UseProgramLocale(); }
    void init()
    {
        folder = std::make_unique<TestFolder>();
        messages = std::make_unique<ScriptedMessages>();
        SetClock([] { return QDateTime(kToday, QTime(10, 0)); });
        // Clears the name days the new folder may come with, so tests can count rows from zero.
        dbUser->Execute(u"DELETE FROM calendar"_s);
        // CurrentUser is global, so it is saved here and put back in cleanup before the next test
        // changes it.
        savedUser = CurrentUser;
        CurrentUser.ID = 1;
        CurrentUser.VIEW_CLIENTS = true;
    }

    void cleanup()
    {
        // Both windows live beyond a test, so they are deleted here while messages and databases
        // still exist. Deleting a null instance does nothing.
        for (QWidget* w : {static_cast<QWidget*>(CalendarDialog::Instance()), static_cast<QWidget*>(CalendarNamesWindow::Instance())})
            delete w;
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u" | "_s)));
        messages.reset();
        folder.reset();
        CurrentUser = savedUser;
        SetClock({});
    }

    void namesMatchByTheirStem_data()
    {
        // In these rows a name of five letters or more loses its last three, and one of four stays
        // whole: ΓΕΩΡΓΙΟΣ gives ΓΕΩΡΓ, ΕΛΕΝΗ gives ΕΛ. A first name celebrates when its capitals
        // without accents begin with that stem.
        QTest::addColumn<QString>("nameDay");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<bool>("celebrates");
        QTest::newRow("Γεώργιος") << u"Γεώργιος"_s << u"ΓΕΩΡΓ"_s << u"Γεώργιος"_s << true;
        QTest::newRow("small letters") << u"Γεώργιος"_s << u"ΓΕΩΡΓ"_s << u"γεώργιος"_s << true;
        QTest::newRow("the female form") << u"Γεώργιος"_s << u"ΓΕΩΡΓ"_s << u"Γεωργία"_s << true;
        QTest::newRow("a popular form does not") << u"Γεώργιος"_s << u"ΓΕΩΡΓ"_s << u"ΓΙΩΡΓΟΣ"_s << false;
        QTest::newRow("five letters keep two") << u"Ελένη"_s << u"ΕΛ"_s << u"Ελπίδα"_s << true;
        QTest::newRow("and match widely") << u"Ελένη"_s << u"ΕΛ"_s << u"Ελευθέριος"_s << true;
        QTest::newRow("four letters stay whole") << u"Άννα"_s << u"ΑΝΝΑ"_s << u"Άννα-Μαρία"_s << true;
        // ΑΝΝΟΥΛΑ parts from ΑΝΝΑ at the fourth letter, so a whole four-letter stem keeps it out.
        QTest::newRow("and must begin the name") << u"Άννα"_s << u"ΑΝΝΑ"_s << u"Αννούλα"_s << false;
        QTest::newRow("diaeresis inside") << u"Ευστάθιος"_s << u"ΕΥΣΤΑΘ"_s << u"ΕΫΣΤΑΘΙΟΣ"_s << true;
        QTest::newRow("final sigma") << u"Σάββας"_s << u"ΣΑΒ"_s << u"σάββας"_s << true;
        QTest::newRow("decomposed accents") << u"Ειρήνη"_s << u"ΕΙΡ"_s << u"Ειρη\u0301νη"_s << true;
        QTest::newRow("an empty first name") << u"Άννα"_s << u"ΑΝΝΑ"_s << QString() << false;
        // Any name begins with an empty text, so a name day that trims down to nothing must be
        // kept from matching everybody.
        QTest::newRow("a name day of blanks matches nobody") << u"  "_s << u"  "_s << u"Γιάννης"_s << false;
    }
    void namesMatchByTheirStem()
    {
        QFETCH(QString, nameDay);
        QFETCH(QString, stem);
        QFETCH(QString, firstName);
        QFETCH(bool, celebrates);
        QCOMPARE(NameDayMatch::NameDayStem(nameDay), stem);
        // The first stem in the list fits none of the names, so a match has to answer 2, the
        // position counted from 1, and not merely something other than zero.
        QCOMPARE(NameDayMatch::IsCelebrating(firstName, {u"ΧΧΧΧ"_s, NameDayMatch::NameDayStem(nameDay.trimmed())}) == 2,
                 celebrates);
    }

    void normalisingKeepsEveryLetter()
    {
        // ΐ has no one-letter capital: it stays, and the name keeps its length.
        QCOMPARE(NameDayMatch::NormaliseName(u"Διονύσιος ΐ"_s), u"ΔΙΟΝΥΣΙΟΣ ΐ"_s);
        // Nine letters in and nine out: accent and diaeresis go, so ί and ϊ both become Ι.
        QCOMPARE(NameDayMatch::NormaliseName(u"άέήίϊόύϋώ"_s), u"ΑΕΗΙΙΟΥΥΩ"_s);
    }

    void anEmptyMonthHasNothingToEdit()
    {
        CalendarDialog::ShowCalendar();
        QCOMPARE(CalendarDialog::Instance()->SelectedDate(), kToday);
        QCOMPARE(CalendarDialog::Instance()->findChild<QGroupBox*>(u"frNames"_s)->title(), u"Εορτές για τον μήνα Απρίλιο"_s);
        QCOMPARE(monthList()->topLevelItemCount(), 0);
        // Edit and delete need a chosen row, while add and find work from the date alone.
        QVERIFY(!calendarAction("edit")->isEnabled() && !calendarAction("del")->isEnabled());
        QVERIFY(!calendarAction("mnEdit")->isEnabled());
        QVERIFY(calendarAction("add")->isEnabled() && calendarAction("find")->isEnabled());
    }

    void theMonthListsItsNameDaysWithTheChosenDayInRed()
    {
        addNameDay(5, 5, u"Ειρήνη"_s);
        addNameDay(21, 5, u"Κωνσταντίνος"_s);
        // Lies on the chosen day but has no name, so it must not appear among the rows.
        addNameDay(21, 5, QVariant());
        addNameDay(3, 6, u"Άλλος μήνας"_s);
        CalendarDialog::ShowCalendar();
        // The calendar opened on April; choosing a day in May has to bring in that month's list.
        CalendarDialog::Instance()->SetSelectedDate(QDate(2024, 5, 21));
        QCOMPARE(monthRows(), (QStringList{u"05 - Ειρήνη"_s, u"21 - Κωνσταντίνος"_s}));
        QCOMPARE(monthList()->topLevelItem(1)->foreground(0).color(), QColor(255, 0, 0));
        QVERIFY(monthList()->topLevelItem(1)->font(0).bold());
        QCOMPARE(monthList()->topLevelItem(0)->foreground(0).color(), QColor(0, 0, 255));
        QVERIFY(calendarAction("edit")->isEnabled());
        // Another day of the same month moves the red from one row to the other and leaves the
        // rest blue.
        CalendarDialog::Instance()->SetSelectedDate(QDate(2024, 5, 5));
        QCOMPARE(monthList()->topLevelItem(0)->foreground(0).color(), QColor(255, 0, 0));
        QCOMPARE(monthList()->topLevelItem(1)->foreground(0).color(), QColor(0, 0, 255));
    }

    void aNameDayAddedTwiceStandsTwiceAndGoesWithOneDelete()
    {
        CalendarDialog::ShowCalendar();
        CalendarDialog::Instance()->SetSelectedDate(QDate(2024, 5, 21));
        DialogDriver driver;
        QStringList seen;
        // The blanks around the name are cut off on saving, as the row "21 - Ελένη" below shows.
        answerEditor(driver, u"21"_s, 4, u"  Ελένη "_s, "cmdOK", &seen);
        messages->expect(MsgResult::Ok);
        calendarAction("add")->trigger();
        // The editor opens on the day and month chosen in the calendar, with the name still empty.
        QCOMPARE(seen, (QStringList{u"Προσθήκη εορτής"_s, u"21"_s, u"Μάιος"_s, QString()}));
        QCOMPARE(messages->lastText(), u"Η εορτή αποθηκεύτηκε."_s);
        QCOMPARE(monthRows(), QStringList{u"21 - Ελένη"_s});
        QCOMPARE(monthList()->topLevelItem(0)->foreground(0).color(), QColor(255, 0, 0));

        // The same day and name once more: the editor accepts it, and the list shows both rows.
        answerEditor(driver, u"21"_s, 4, u"Ελένη"_s, "cmdOK");
        messages->expect(MsgResult::Ok);
        calendarAction("mnAdd")->trigger();
        QCOMPARE(monthRows(), (QStringList{u"21 - Ελένη"_s, u"21 - Ελένη"_s}));

        messages->expect(MsgResult::Yes);
        messages->expect(MsgResult::Ok);
        calendarAction("del")->trigger();
        // Two messages came from the delete, so the question is the last but one and the report
        // the last.
        QCOMPARE(messages->texts().at(messages->count() - 2), u"Πρόκειται να διαγράψετε την εορτή \"Ελένη\".\nΘέλετε να συνεχίσετε;"_s);
        QCOMPARE(messages->lastText(), u"Η εορτή διαγράφτηκε."_s);
        QCOMPARE(monthList()->topLevelItemCount(), 0);
        // A single delete command removed both equal rows.
        QCOMPARE(nameDayCount(u"Ελένη"_s), 0);
    }

    void aCorrectionRewritesOnlyAChangedEntry()
    {
        addNameDay(6, 12, u"Νικόλαος"_s);
        CalendarDialog::ShowCalendar();
        CalendarDialog::Instance()->SetSelectedDate(QDate(2024, 12, 6));
        DialogDriver driver;
        QStringList seen;
        answerEditor(driver, u"6"_s, 11, u"Νικόλαος"_s, "cmdOK", &seen);
        // Counts statements from here on, so that an unneeded write would show even if it left the
        // row looking the same.
        const qint64 before = dbUser->StatementCount();
        calendarAction("edit")->trigger();
        QCOMPARE(seen.at(0), u"Διόρθωση εορτής"_s);
        QCOMPARE(messages->count(), 0);
        // Only the month list was read again.
        QCOMPARE(dbUser->StatementCount() - before, 1);

        // A change of case alone counts as a correction and is written.
        answerEditor(driver, u"6"_s, 11, u"ΝΙΚΌΛΑΟΣ"_s, "cmdOK");
        messages->expect(MsgResult::Ok);
        calendarAction("edit")->trigger();
        QCOMPARE(monthRows(), QStringList{u"06 - ΝΙΚΌΛΑΟΣ"_s});
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM calendar"_s).toInt(), 1);

        // A name with a quote in it is a name like any other.
        answerEditor(driver, u"31"_s, 1, u"Ο \"Άγιος\""_s, "cmdOK");
        messages->expect(MsgResult::Ok);
        calendarAction("edit")->trigger();
        QCOMPARE(dbUser->Scalar(u"SELECT cal_day || '/' || cal_month || ' ' || cal_name FROM calendar"_s).toString(),
                 u"31/2 Ο \"Άγιος\""_s);
    }

    void theEditorRefusesADayOrANameItCannotKeep_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        const QString dayWarning = u"Πρέπει να ορίσετε μια ημέρα για την εορτή από 1 εως 31."_s;
        QTest::newRow("empty day") << QString() << u"Ελένη"_s << dayWarning;
        QTest::newRow("day 0") << u"0"_s << u"Ελένη"_s << dayWarning;
        QTest::newRow("day 32") << u"32"_s << u"Ελένη"_s << dayWarning;
        QTest::newRow("blank name") << u"5"_s << u"   "_s << u"Πρέπει να πληκτρολογήσετε ένα όνομα για την εορτή."_s;
    }
    void theEditorRefusesADayOrANameItCannotKeep()
    {
        QFETCH(QString, day);
        QFETCH(QString, name);
        QFETCH(QString, warning);
        DialogDriver driver;
        bool stayed = false;
        driver.then<CalendarEditor>([&](CalendarEditor* editor) {
            editor->findChild<NumericBox*>(u"nmDay"_s)->setText(day);
            editor->findChild<QLineEdit*>(u"txtName"_s)->setText(name);
            editor->findChild<QPushButton*>(u"cmdOK"_s)->click();
            // Noted right after OK: the editor must still be open once it has given its warning.
            // The cancel that follows is what lets Edit return.
            stayed = editor->isVisible();
            editor->findChild<QPushButton*>(u"cmdCancel"_s)->click();
        });
        messages->expect(MsgResult::Ok);
        // Blocks until the editor closes, and the queued step runs inside this call. False tells
        // the caller that nothing was saved.
        QVERIFY(!CalendarEditor::Edit(1, 1, QString()));
        QVERIFY(stayed);
        QCOMPARE(messages->lastText(), warning);
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM calendar"_s).toInt(), 0);
    }

    void celebrationsListClientsAndPartnerAgents()
    {
        addNameDay(23, 4, u"Γεώργιος"_s);
        addNameDay(23, 4, QVariant());
        addClient(7, u"Γεωργία"_s, u"Αλφα"_s, 1, u"2101"_s);
        // ΓΙΩΡΓΟΣ does not begin with the stem ΓΕΩΡΓ, so this client stays out of the list.
        addClient(8, u"ΓΙΩΡΓΟΣ"_s, u"Βήτα"_s);
        addClient(9, QVariant(), u"Χωρίς όνομα"_s);
        // Belongs to user 2 and is listed only while VIEW_CLIENTS is true.
        addClient(10, u"γεώργιος"_s, u"Ξένος"_s, 2);
        // Has the same number as client 7 on purpose, so a row cannot be told apart by its id
        // alone.
        addCoworker(7, u"Γεώργιος"_s, u"Συνεργάτης"_s);

        // Day 0 and month 0 stand for today, as the 23 April in the title confirms.
        CalendarNamesWindow::GetCelebrations(0, 0);
        auto* window = CalendarNamesWindow::Instance();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), u"Εορταζόμενοι πελάτες - συνεργάτες (23 Απριλίου)"_s);
        QCOMPARE(namesRows(), (QStringList{u"Γεωργία|Αλφα|2101, 69"_s, u"γεώργιος|Ξένος|69"_s, u"Γεώργιος|Συνεργάτης|210"_s}));
        QCOMPARE(window->findChild<QLabel*>(u"sBar"_s)->text(), u"Βρέθηκαν 3 ονόματα πελατών - συνεργατών"_s);

        // Another user's client is left out for a user who may not see it; a new request starts afresh.
        CurrentUser.VIEW_CLIENTS = false;
        addNameDay(1, 5, u"Γεώργιος"_s);
        CalendarNamesWindow::GetCelebrations(1, 5);
        // The second request uses the open window again and replaces its title and rows.
        QCOMPARE(CalendarNamesWindow::Instance(), window);
        QCOMPARE(window->windowTitle(), u"Εορταζόμενοι πελάτες - συνεργάτες (1 Μαϊου)"_s);
        QCOMPARE(namesRows(), (QStringList{u"Γεωργία|Αλφα|2101, 69"_s, u"Γεώργιος|Συνεργάτης|210"_s}));

        // Double-clicking a row opens the editor of its kind.
        QList<int> opened;
        // The steps are queued in the order in which the rows are opened, first the client and
        // then the coworker.
        DialogDriver driver;
        driver.then<ClientEditor>([&](ClientEditor* d) {
            opened << d->record()->ID;
            d->reject();
        });
        driver.then<CoworkerEditor>([&](CoworkerEditor* d) {
            // Negated so that client 7 and coworker 7 can be told apart in the result.
            opened << -d->record()->ID;
            d->reject();
        });
        for (int row : {0, 1}) {
            QTreeWidgetItem* item = namesList()->topLevelItem(row);
            namesList()->setCurrentItem(item);
            // Sends the signal itself in place of a real double click, which would need the row's
            // position on screen.
            emit namesList()->itemDoubleClicked(item, 0);
        }
        // Nothing pending means that both editors did open.
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(opened, (QList<int>{7, -7}));
    }

    void aDateWithoutNameDaysGivesOnlyAMessage()
    {
        addNameDay(23, 4, u"Γεώργιος"_s);
        CalendarNamesWindow::GetCelebrations(0, 0);
        QPointer<CalendarNamesWindow> window = CalendarNamesWindow::Instance();
        QVERIFY(window);
        // 2 January has no name day here, so the user gets one message and no list.
        messages->expect(MsgResult::Ok);
        CalendarNamesWindow::GetCelebrations(2, 1);
        QCOMPARE(messages->lastText(), u"Δεν υπάρχουν εορτές για την επιλεγμένη ημερομηνία."_s);
        // The window left from the earlier request goes too, perhaps only after the event loop has
        // run, so the check waits for it.
        QTRY_VERIFY(!window);
    }

    void headerClicksSortUpThenDown()
    {
        addNameDay(23, 4, u"Γεώργιος"_s);
        addClient(1, u"Γεώργιος"_s, u"Α"_s, 1, u"3"_s);
        addClient(2, u"Γεώργιος"_s, u"Β"_s, 1, u"1"_s);
        // The phones begin with 3, 1 and 2 for the surnames Α, Β and Γ, so an order by phone
        // cannot be mistaken for one by surname.
        addClient(3, u"Γεώργιος"_s, u"Γ"_s, 1, u"2"_s);
        CalendarNamesWindow::GetCelebrations(23, 4);
        QHeaderView* header = namesList()->header();
        const auto phones = [this] {
            QStringList out;
            for (int i = 0; i < namesList()->topLevelItemCount(); ++i)
                out << namesList()->topLevelItem(i)->text(2).left(1);
            return out;
        };
        // A first click sorts upwards and a second on the same column downwards. The icon marks
        // only the column sorted by.
        emit header->sectionClicked(2);
        QCOMPARE(phones(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QVERIFY(!namesList()->headerItem()->icon(2).isNull());
        QVERIFY(namesList()->headerItem()->icon(0).isNull());
        emit header->sectionClicked(2);
        QCOMPARE(phones(), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
        // A different column starts upwards again: surnames Α, Β, Γ bring the phones back to 3, 1,
        // 2.
        emit header->sectionClicked(1);
        QCOMPARE(phones(), (QStringList{u"3"_s, u"1"_s, u"2"_s}));
        QVERIFY(namesList()->headerItem()->icon(2).isNull());
    }

    void theMainWindowOpensTheCalendarAndTodaysCelebrations()
    {
        addNameDay(23, 4, u"Γεώργιος"_s);
        addClient(1, u"Γεώργιος"_s, u"Α"_s);
        MainWindow main;
        main.Load();
        QAction* calendar = main.item(u"mnHelpCalendar"_s);
        QVERIFY(calendar->isEnabled());
        calendar->trigger();
        QVERIFY(CalendarDialog::Instance() && CalendarDialog::Instance()->isVisible());

        // The status bar answers a click only while the option shows name days.
        settings().ViewCelebrations = 0;
        QTest::mouseClick(main.statusBar(), Qt::LeftButton);
        QVERIFY(!CalendarNamesWindow::Instance());
        settings().ViewCelebrations = 1;
        QTest::mouseClick(main.panel(1), Qt::LeftButton, {}, main.panel(1)->rect().center());
        QVERIFY(CalendarNamesWindow::Instance());
        // One row: the client added above is the only one celebrating today.
        QCOMPARE(namesList()->topLevelItemCount(), 1);
        // The settings are global and cleanup does not reset them, so the option is turned off
        // again here.
        settings().ViewCelebrations = 0;
    }

    void theFindCommandAsksForTheChosenDayEvenWithoutRows()
    {
        CalendarDialog::ShowCalendar();
        // January has no rows at all here, so the command can only go by the chosen date and not
        // by a list entry.
        CalendarDialog::Instance()->SetSelectedDate(QDate(2024, 1, 2));
        messages->expect(MsgResult::Ok);
        calendarAction("find")->trigger();
        QCOMPARE(messages->lastText(), u"Δεν υπάρχουν εορτές για την επιλεγμένη ημερομηνία."_s);
    }
};

// As the class stands in a .cpp file, the moc output included below is part of what this file
// needs to build.
QTEST_MAIN(tst_Calendar)
#include "tst_calendar.moc"
