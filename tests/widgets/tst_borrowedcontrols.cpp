/*
 * These tests pin down how BorrowedControlList lends out controls: Add stores each control's own
 * visible and enabled state under a key and shows it, and Clear or the list's destructor puts that
 * state back. In between, keyed calls change or read the controls of one key, and SetEnabled
 * switches them all. The list holds plain pointers to actions, widgets or other objects with such
 * properties, and the tests keep the ownership.
 */
#include "widgets/BorrowedControlList.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {
// A control reached only through its properties, whose Enabled can fail.
class FakeControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible MEMBER visible)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
public:
    bool visible = false;
    bool enabled = false;
    bool failEnabled = false;
    bool isEnabled() const { return enabled; }
    void setEnabled(bool value)
    {
        // The exception leaves through the property write, before the value is stored, so enabled
        // shows whether the write got through.
        if (failEnabled)
            throw std::runtime_error("control refused");
        enabled = value;
    }
};

// The caller owns the action and passes only the raw pointer to the list, so an action must
// outlive the list unless its destruction is the point of the test.
std::unique_ptr<QAction> action(bool visible, bool enabled)
{
    auto a = std::make_unique<QAction>();
    a->setVisible(visible);
    a->setEnabled(enabled);
    return a;
}
}

class tst_BorrowedControlList : public QObject
{
    Q_OBJECT

private slots:
    void addShowsAndClearRestores()
    {
        auto hidden = action(false, false);
        auto shown = action(true, true);
        BorrowedControlList list;
        list.Add(QStringLiteral("edit"), {hidden.get(), shown.get()});
        QVERIFY(hidden->isVisible());
        // Borrowing shows the control but does not enable it; that takes a separate call.
        QVERIFY(!hidden->isEnabled());
        // Count goes by controls, not by keys: one Add with two actions gives 2.
        QCOMPARE(list.Count(), 2);

        list.setEnabled(QStringLiteral("edit"), true);
        // Changed behind the list's back, yet Clear still shows it again, because it restores the
        // state stored by Add instead of undoing the list's own changes.
        shown->setVisible(false);
        list.Clear();
        QCOMPARE(list.Count(), 0);
        QVERIFY(!hidden->isVisible());
        QVERIFY(!hidden->isEnabled());
        QVERIFY(shown->isVisible());
        QVERIFY(shown->isEnabled());
    }

    // A menu item the main window keeps hidden but enabled comes enabled each time a window borrows
    // it, and one kept hidden and disabled comes disabled: a hidden item reads as disabled either way.
    void aHiddenItemKeepsItsOwnStateOverEveryBorrowing_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }
    void aHiddenItemKeepsItsOwnStateOverEveryBorrowing()
    {
        QFETCH(bool, enabled);
        auto item = action(false, enabled);
        // Each pass destroys its list and so hides the item again before the next pass borrows it.
        // Reading isEnabled() on the hidden item would give false, and an enabled item would then
        // come back disabled.
        for (int borrowing = 1; borrowing <= 3; ++borrowing) {
            BorrowedControlList list;
            list.Add(QStringLiteral("export"), {item.get()});
            QVERIFY(item->isVisible());
            QCOMPARE(item->isEnabled(), enabled);
        }
        QVERIFY(!item->isVisible());
        // Showing the item by hand reveals the enabled flag it kept while hidden.
        item->setVisible(true);
        QCOMPARE(item->isEnabled(), enabled);
    }

    void releasingTheListRestores()
    {
        auto menu = action(false, false);
        {
            BorrowedControlList list;
            list.Add(QStringLiteral("sync"), {menu.get()});
            // SetEnabled with a capital takes no key and switches the whole list; setEnabled takes
            // a key. The two differ only in that letter.
            list.SetEnabled(true);
        }
        QVERIFY(!menu->isVisible());
        QVERIFY(!menu->isEnabled());
    }

    void keyedSettersReachEveryItemGettersTheLast()
    {
        auto a = action(false, false), b = action(false, false), c = action(false, false), other = action(false, true);
        BorrowedControlList list;
        list.Add(QStringLiteral("history"), {a.get(), b.get()});
        list.Add(QStringLiteral("print"), {other.get()});
        // A second Add under a used key extends the group, so the setter below reaches a, b and c.
        list.Add(QStringLiteral("history"), {c.get()});
        list.setEnabled(QStringLiteral("history"), true);
        QVERIFY(a->isEnabled() && b->isEnabled() && c->isEnabled());
        // The getter answers for the control added last: with only c off it reads false, and with
        // only a off it reads true.
        c->setEnabled(false);
        QVERIFY(!list.Enabled(QStringLiteral("history")));
        a->setEnabled(false);
        c->setEnabled(true);
        QVERIFY(list.Enabled(QStringLiteral("history")));

        list.setVisible(QStringLiteral("history"), false);
        QVERIFY(!a->isVisible() && !b->isVisible() && !c->isVisible());
        QVERIFY(other->isVisible());
        QVERIFY(!list.Visible(QStringLiteral("history")));
    }

    void unknownKeyChangesNothingAndReadsFalse()
    {
        auto a = action(true, true);
        BorrowedControlList list;
        list.Add(QStringLiteral("edit"), {a.get()});
        // Keys are case-sensitive, so "Edit" does not reach the action stored under "edit".
        list.setEnabled(QStringLiteral("Edit"), false);
        list.setVisible(QStringLiteral("nothing"), false);
        QVERIFY(a->isEnabled() && a->isVisible());
        QVERIFY(!list.Enabled(QStringLiteral("Edit")));
        QVERIFY(!list.Visible(QStringLiteral("nothing")));
    }

    void setEnabledSwitchesEveryControlAndSkipsFailures()
    {
        auto separator = action(false, true);
        separator->setSeparator(true);
        FakeControl failing;
        failing.enabled = true;
        failing.failEnabled = true;
        QPushButton button;
        BorrowedControlList list;
        list.Add(QStringLiteral("sep"), {separator.get()});
        // The refusing control sits between two others, so the button switches off only if the
        // loop carries on past the exception.
        list.Add(QStringLiteral("odd"), {&failing});
        list.Add(QStringLiteral("edit"), {&button});
        QVERIFY(failing.visible);
        list.SetEnabled(false);
        QVERIFY(!separator->isEnabled());
        QVERIFY(failing.enabled);
        QVERIFY(!button.isEnabled());
        // The list was declared last and is destroyed first; lifting the refusal lets it restore
        // this control without another exception.
        failing.failEnabled = false;
    }

    void widgetStateIsItsOwn()
    {
        // A button in a window that is not on the screen is still "visible" in its own right.
        QWidget window;
        auto* button = new QPushButton(&window);
        button->hide();
        // The disabled, unshown parent makes the button's effective isEnabled() and isVisible()
        // false, yet the list must report the button's own flags, both true after Add.
        window.setEnabled(false);
        BorrowedControlList list;
        list.Add(QStringLiteral("edit"), {button});
        QVERIFY(list.Visible(QStringLiteral("edit")));
        QVERIFY(list.Enabled(QStringLiteral("edit")));
        list.Clear();
        QVERIFY(button->isHidden());
    }

    void controlDestroyedWhileBorrowed()
    {
        auto gone = action(false, false);
        auto kept = action(false, true);
        BorrowedControlList list;
        list.Add(QStringLiteral("edit"), {gone.get(), kept.get()});
        // The action dies while the list still holds it, so the list has to notice this; reading
        // the key and Clear must then pass over it and still serve kept.
        gone.reset();
        QVERIFY(list.Visible(QStringLiteral("edit")));
        list.Clear();
        QVERIFY(!kept->isVisible());
    }
};

QTEST_MAIN(tst_BorrowedControlList)
#include "tst_borrowedcontrols.moc"
