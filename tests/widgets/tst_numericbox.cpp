/*
 * The tests type, paste and assign values to a NumericBox and check both its text and its
 * Number(). Keystrokes and pastes are filtered as they arrive, whereas formatting such as grouping
 * and two decimals is applied when the focus leaves, so many tests use Host to move the focus
 * between two controls. Separators follow the default QLocale, which is process-wide: a test sets
 * it before it builds the box, and cleanup() resets it.
 */
#include "widgets/NumericBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {
QLocale localeNamed(const QString& name)
{
    return QLocale(name);
}

// A window with the box and a second control, so the focus can really leave the box.
struct Host
{
    // The window owns box and other as child widgets, so the two raw pointers are valid as long as
    // the Host is.
    QWidget window;
    NumericBox* box;
    QLineEdit* other;

    // The tests pass field types as plain numbers: 0 takes whole numbers, 1 takes decimals as
    // typed, and 2 is currency, shown with two decimals.
    Host(int fieldType, bool thousandSep = false)
    {
        auto* layout = new QVBoxLayout(&window);
        box = new NumericBox(&window);
        box->setFieldType(fieldType);
        box->setThousandSep(thousandSep);
        other = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(other);
    }
    // A widget gets the keyboard focus only in an active window. The result must be checked, since
    // keys sent without focus would test nothing useful.
    bool showAndFocus()
    {
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        box->setFocus();
        return box->hasFocus();
    }
    // Moving the focus to the other control is what triggers the box's formatting.
    void leave() { other->setFocus(); }
    void enter() { box->setFocus(); }
};
}

class tst_NumericBox : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and data row, so a Greek default cannot leak into a test that sets no
    // locale.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void typing_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // Either separator key types the decimal symbol of the locale, so a numeric keypad's full
        // stop works in Greek too.
        QTest::newRow("el full stop types comma") << "el_GR" << 1 << "1.5" << "1,5";
        QTest::newRow("el comma") << "el_GR" << 1 << "1,5" << "1,5";
        // The first separator becomes the comma and later ones are dropped while their digits
        // stay: 1.5,3.2 gives 1,532.
        QTest::newRow("el second separator") << "el_GR" << 1 << "1.5,3.2" << "1,532";
        QTest::newRow("el whole number") << "el_GR" << 0 << "1.5,3" << "153";
        // A separator is refused while the box is empty, so only the 5 arrives.
        QTest::newRow("el empty box") << "el_GR" << 1 << ".5" << "5";
        QTest::newRow("el empty currency") << "el_GR" << 2 << ",5" << "5";
        QTest::newRow("en comma types full stop") << "en_US" << 1 << "1,5" << "1.5";
        QTest::newRow("en second separator") << "en_US" << 2 << "1.5.2,7" << "1.527";
        QTest::newRow("en whole number") << "en_US" << 0 << "1,5.3" << "153";
        QTest::newRow("no minus, letters or blanks") << "el_GR" << 1 << "-1a 2e" << "12";
        // The \b is sent as Backspace: 12 becomes 1, then 3 makes 13.
        QTest::newRow("backspace") << "el_GR" << 1 << "12\b3" << "13";
    }
    void typing()
    {
        QFETCH(QString, locale);
        QFETCH(int, fieldType);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        // Set before the Host exists, so the box finds this row's separators whether it reads the
        // locale when built or at each key.
        QLocale::setDefault(localeNamed(locale));
        Host host(fieldType);
        QVERIFY(host.showAndFocus());
        QTest::keyClicks(host.box, keys);
        QCOMPARE(host.box->text(), shown);
    }

    void editingKeysWork()
    {
        QLocale::setDefault(localeNamed(QStringLiteral("el_GR")));
        Host host(1);
        QVERIFY(host.showAndFocus());
        host.box->setText(QStringLiteral("12,5"));
        // The steps build on each other: the selection feeds the copy, the cut empties the box,
        // and the paste brings the text back from the clipboard.
        QTest::keyClick(host.box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(host.box->selectedText(), QStringLiteral("12,5"));
        QTest::keyClick(host.box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12,5"));
        QTest::keyClick(host.box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(host.box->text(), QString());
        QTest::keyClick(host.box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(host.box->text(), QStringLiteral("12,5"));
        // Other control keys still type nothing; keys that type nothing still move the cursor.
        QTest::keyClick(host.box, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(host.box->text(), QStringLiteral("12,5"));
        // Home and Delete carry no printable character, so the key filter must let them through:
        // the leading 1 goes and 2,5 stays.
        QTest::keyClick(host.box, Qt::Key_Home);
        QTest::keyClick(host.box, Qt::Key_Delete);
        QCOMPARE(host.box->text(), QStringLiteral("2,5"));
    }

    void typingReplacesAZero_data()
    {
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("number");
        QTest::newRow("area by click") << 1 << true << "85" << "85" << 85.0;
        QTest::newRow("area by tab") << 1 << false << "85" << "85" << 85.0;
        QTest::newRow("whole by click") << 0 << true << "7" << "7" << 7.0;
        // A zero price reads 0,00, so digits merely inserted at the cursor would mix with it; here
        // they replace it and become 320.000,00 on leaving.
        QTest::newRow("price by click") << 2 << true << "320000" << "320.000,00" << 320000.0;
        QTest::newRow("price by tab") << 2 << false << "320000" << "320.000,00" << 320000.0;
    }
    void typingReplacesAZero()
    {
        QFETCH(int, fieldType);
        QFETCH(bool, byMouse);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(double, number);
        QLocale::setDefault(localeNamed(QStringLiteral("el_GR")));
        Host host(fieldType, true);
        host.box->setNumber(0);
        host.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        // Focus starts on the other control, so that the click or the Tab brings a real focus
        // change to the box.
        host.other->setFocus();
        if (byMouse)
            QTest::mouseClick(host.box, Qt::LeftButton, {}, QPoint(host.box->width() - 4, host.box->height() / 2));
        else
            QTest::keyClick(host.other, Qt::Key_Tab);
        QVERIFY(host.box->hasFocus());
        QTest::keyClicks(host.box, keys);
        // Formatting happens on leaving, so the text is compared only afterwards; 320000 gets its
        // grouping and decimals here.
        host.leave();
        QCOMPARE(host.box->text(), shown);
        QCOMPARE(host.box->Number().toDouble(), number);
    }

    void pasteKeepsOnlyTheNumber_data()
    {
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::newRow("Greek price with euro") << 2 << "" << "320.000,50 €" << "320000,50";
        // With both separators present the later one is the decimal symbol, even against the
        // locale: 1,234.56 becomes 1234,56 in Greek.
        QTest::newRow("English price") << 2 << "" << "€ 1,234.56" << "1234,56";
        // A lone separator is judged by the digits after it: three, as in 320.000, read as
        // grouping, while the single digit in 1.5 reads as a decimal.
        QTest::newRow("grouped thousands") << 1 << "" << "320.000" << "320000";
        QTest::newRow("decimal point") << 1 << "" << "1.5" << "1,5";
        QTest::newRow("area with unit") << 1 << "" << "85 τ.μ." << "85";
        // A fraction of zeros can be dropped without changing the value, but 85,5 cannot go into a
        // whole number box, so that paste is refused entirely and 7 stays.
        QTest::newRow("whole with zero cents") << 0 << "" << "85,00" << "85";
        QTest::newRow("whole refuses a fraction") << 0 << "7" << "85,5" << "7";
        QTest::newRow("no number") << 1 << "12" << "τιμή" << "12";
        // The result would hold two decimal symbols, so nothing is pasted, not even the digits.
        QTest::newRow("second decimal symbol") << 1 << "12,5" << "3,4" << "12,5";
        QTest::newRow("appends digits") << 1 << "12" << "34" << "1234";
    }
    void pasteKeepsOnlyTheNumber()
    {
        QFETCH(int, fieldType);
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QLocale::setDefault(localeNamed(QStringLiteral("el_GR")));
        Host host(fieldType);
        QVERIFY(host.showAndFocus());
        host.box->setText(before);
        // Puts the cursor at the end with nothing selected, so the paste adds to the text; a
        // selection would be replaced instead.
        host.box->end(false);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(host.box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(host.box->text(), after);
    }

    void theContextMenuPastesThroughTheSameRule()
    {
        QLocale::setDefault(localeNamed(QStringLiteral("el_GR")));
        Host host(NumericBox::Currency);
        QVERIFY(host.showAndFocus());
        QGuiApplication::clipboard()->setText(QStringLiteral("320.000,50 €"));
        // The menu keeps sendEvent from returning until it is closed, so the code that operates it
        // must be scheduled beforehand.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The Paste entry is recognised by the shortcut at the end of its text, which does not
            // depend on the language of the label.
            for (QAction* action : menu->actions())
                if (action->text().endsWith(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)))
                    action->trigger();
            // Triggering an action from code does not close the menu; without this call the test
            // would hang in sendEvent.
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), host.box->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(host.box, &event);
        QCOMPARE(host.box->text(), QStringLiteral("320000,50"));
    }

    void currencyFormatOnFocus_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("thousandSep");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("number");
        QTest::newRow("el grouped") << "el_GR" << true << "1234,5" << "1.234,50" << 1234.5;
        QTest::newRow("el plain") << "el_GR" << false << "1234.5" << "1234,50" << 1234.5;
        QTest::newRow("en grouped") << "en_US" << true << "1234.5" << "1,234.50" << 1234.5;
        // The typed comma becomes a full stop and leaving rounds to cents. The value is read from
        // the text, so the extra digits are gone from Number() too.
        QTest::newRow("en plain") << "en_US" << false << "1234,56789" << "1234.57" << 1234.57;
        QTest::newRow("el millions") << "el_GR" << true << "1234567" << "1.234.567,00" << 1234567.0;
    }
    void currencyFormatOnFocus()
    {
        QFETCH(QString, locale);
        QFETCH(bool, thousandSep);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(double, number);
        QLocale::setDefault(localeNamed(locale));
        Host host(NumericBox::Currency, thousandSep);
        QVERIFY(host.showAndFocus());
        QTest::keyClicks(host.box, keys);
        host.leave();
        QCOMPARE(host.box->text(), shown);
        // Coming back must not strip or reapply the formatting, and Number() must still read
        // through the grouping.
        host.enter();
        QCOMPARE(host.box->text(), shown);
        QCOMPARE(host.box->Number().toDouble(), number);
    }

    void leadingDecimalGetsZero()
    {
        QLocale::setDefault(localeNamed(QStringLiteral("el_GR")));
        Host host(1);
        QVERIFY(host.showAndFocus());
        QTest::keyClicks(host.box, QStringLiteral("1,5"));
        // A leading separator cannot be typed, so the test makes one by deleting the 1 from 1,5;
        // leaving the box then puts a zero in front.
        QTest::keyClick(host.box, Qt::Key_Home);
        QTest::keyClick(host.box, Qt::Key_Delete);
        QCOMPARE(host.box->text(), QStringLiteral(",5"));
        host.leave();
        QCOMPARE(host.box->text(), QStringLiteral("0,5"));
    }

    void numberLet_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<bool>("nullOnZero");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        // Halves round to the even neighbour: 2.5 shows 2 and 3.5 shows 4.
        QTest::newRow("half down to even") << "el_GR" << 0 << false << QVariant(2.5) << "2";
        QTest::newRow("half up to even") << "el_GR" << 0 << false << QVariant(3.5) << "4";
        QTest::newRow("whole no grouping") << "el_GR" << 0 << false << QVariant(12345) << "12345";
        QTest::newRow("zero currency el") << "el_GR" << 2 << false << QVariant(0) << "0,00";
        QTest::newRow("zero currency en") << "en_US" << 2 << false << QVariant(0) << "0.00";
        // With nullOnZero a zero is shown as an empty box; without it even a null value shows as
        // 0, as in the next row.
        QTest::newRow("zero null on zero") << "el_GR" << 2 << true << QVariant(0) << "";
        QTest::newRow("null") << "el_GR" << 1 << false << QVariant() << "0";
        // A plain decimal keeps the digits it has, with neither grouping nor a fixed number of
        // places.
        QTest::newRow("decimal as carried el") << "el_GR" << 1 << false << QVariant(1234.125) << "1234,125";
        QTest::newRow("decimal as carried en") << "en_US" << 1 << false << QVariant(0.1) << "0.1";
    }
    void numberLet()
    {
        QFETCH(QString, locale);
        QFETCH(int, fieldType);
        QFETCH(bool, nullOnZero);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QLocale::setDefault(localeNamed(locale));
        NumericBox box;
        box.setFieldType(fieldType);
        box.setNullOnZero(nullOnZero);
        int changes = 0;
        connect(&box, &NumericBox::Change, &box, [&] { ++changes; });
        box.setText(QStringLiteral("9"));
        box.setNumber(value);
        QCOMPARE(box.text(), shown);
        // One change for the 9 and one for setNumber. No row expects 9, so the text really changes
        // each time, and clearing it first would count as a third change.
        QCOMPARE(changes, 2);
    }

    void numberGet_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<bool>("nullOnZero");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("number");
        QTest::newRow("empty") << "el_GR" << 1 << false << "" << QVariant(0);
        QTest::newRow("empty null on zero") << "el_GR" << 1 << true << "" << QVariant();
        // Text that is not wholly a number counts as 0; the leading 12 is not salvaged.
        QTest::newRow("not a number") << "el_GR" << 1 << false << "12x" << QVariant(0);
        QTest::newRow("whole rounds to even") << "el_GR" << 0 << false << "2,5" << QVariant(2);
        // The value does not fit a 32-bit integer, and the result is 0 instead of a wrapped or
        // clipped number.
        QTest::newRow("whole too large") << "el_GR" << 0 << false << "99999999999" << QVariant(0);
        QTest::newRow("grouped el") << "el_GR" << 1 << false << "1.234,5" << QVariant(1234.5);
        QTest::newRow("grouped en") << "en_US" << 1 << false << "1,234.5" << QVariant(1234.5);
        // Reading currency keeps four decimals, 1,23456 giving 1.2346, although leaving the box
        // formats it to two.
        QTest::newRow("currency four places") << "el_GR" << 2 << false << "1,23456" << QVariant(1.2346);
        // A field type outside the known ones yields null, whatever the text.
        QTest::newRow("other type") << "el_GR" << 7 << false << "5" << QVariant();
    }
    void numberGet()
    {
        QFETCH(QString, locale);
        QFETCH(int, fieldType);
        QFETCH(bool, nullOnZero);
        QFETCH(QString, text);
        QFETCH(QVariant, number);
        QLocale::setDefault(localeNamed(locale));
        NumericBox box;
        box.setFieldType(fieldType);
        box.setNullOnZero(nullOnZero);
        // setText does not pass through the key filter, which is how text such as 12x gets into
        // the box.
        box.setText(text);
        const QVariant got = box.Number();
        // Nullness is compared first because a null QVariant converts to 0.0 and would pass for a
        // real zero.
        QCOMPARE(got.isNull(), number.isNull());
        if (!number.isNull())
            QCOMPARE(got.toDouble(), number.toDouble());
    }

    void eventsArriveInOrder()
    {
        QLocale::setDefault(localeNamed(QStringLiteral("el_GR")));
        Host host(1);
        QVERIFY(host.showAndFocus());
        QStringList events;
        int seenAscii = -1;
        // Connected after the box has its focus, so the list holds only what the keys below cause.
        connect(host.box, &NumericBox::KeyDown, host.box, [&](int&, int&) { events << QStringLiteral("KeyDown"); });
        connect(host.box, &NumericBox::KeyPress, host.box, [&](int& ascii) {
            events << QStringLiteral("KeyPress");
            seenAscii = ascii;
        });
        connect(host.box, &NumericBox::Change, host.box, [&] { events << QStringLiteral("Change"); });
        connect(host.box, &NumericBox::KeyUp, host.box, [&](int&, int&) { events << QStringLiteral("KeyUp"); });

        QTest::keyClick(host.box, '1');
        QCOMPARE(events, QStringList({"KeyDown", "KeyPress", "Change", "KeyUp"}));
        events.clear();
        QTest::keyClick(host.box, 'x');
        // A refused character still raises the key signals, but no Change.
        QCOMPARE(events, QStringList({"KeyDown", "KeyPress", "KeyUp"}));
        // The box filters before it emits KeyPress, so listeners see 0 for a refused key and the
        // locale's comma for a typed full stop.
        QCOMPARE(seenAscii, 0);
        QTest::keyClick(host.box, '.');
        QCOMPARE(seenAscii, int(u','));
        QCOMPARE(host.box->text(), QStringLiteral("1,"));
    }

    void hostMayChangeTheKey()
    {
        QLocale::setDefault(localeNamed(QStringLiteral("en_US")));
        Host host(0);
        QVERIFY(host.showAndFocus());
        // The character is passed by reference and used after the signal: 0 swallows the key and
        // another code replaces it, so 173 arrives as 2, nothing, 3.
        connect(host.box, &NumericBox::KeyPress, host.box, [](int& ascii) {
            if (ascii == '7')
                ascii = 0;
            else if (ascii == '1')
                ascii = '2';
        });
        QTest::keyClicks(host.box, QStringLiteral("173"));
        QCOMPARE(host.box->text(), QStringLiteral("23"));
    }

    void enterAndEscapeReachTheDialog()
    {
        Host host(0);
        QVERIFY(host.showAndFocus());
        // Built by hand because the test needs the accepted flag afterwards. Return must stay
        // unaccepted so that a dialog can act on it, while a refused letter is accepted and goes
        // no further.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(host.box, &enter);
        QVERIFY(!enter.isAccepted());
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(host.box, &letter);
        QVERIFY(letter.isAccepted());
    }
};

QTEST_MAIN(tst_NumericBox)
#include "tst_numericbox.moc"
