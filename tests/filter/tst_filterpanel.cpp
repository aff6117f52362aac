/*
 * Drives a real FilterPanel inside a small host window with simulated mouse and keyboard input. A
 * click or key changes the tree or a box, the panel's state takes the change, and the host reloads
 * its list when the panel emits ApplyFilter. Most checks read the result from the tree model or
 * through the panel's getters, so they cover the path from widget to state. Each test first calls
 * show(), since the accessors reach everything through the host it creates. The host has to be
 * destroyed before the fixture that fills the catalogues.
 */
#include "FilterFixture.h"
#include "core/ElementStrings.h"
#include "filter/FilterPanel.h"
#include "filter/FilterTreeView.h"
#include "platform/basics/Dates.h"
#include "support/DialogDriver.h"
#include "types/FilterFieldsDialog.h"
#include "widgets/NumericBox.h"
#include "widgets/OptionalDateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A list window as the estate list will be: the panel at its left edge, the rows that pass beside it.
class Host : public QWidget
{
public:
    // The panel only announces what the user wants: on ApplyFilter the host refills its rows, and
    // on SwitchFilter it shows or hides the panel according to IsVisible(). The panel and the list
    // are children of the host and are deleted with it.
    explicit Host(qint32 filterType)
    {
        auto* layout = new QHBoxLayout(this);
        panel = new FilterPanel(this);
        rows = new QListWidget(this);
        layout->addWidget(panel);
        layout->addWidget(rows, 1);
        panel->Initialize(filterType);
        QObject::connect(panel, &FilterPanel::ApplyFilter, this, [this] { load(); });
        QObject::connect(panel, &FilterPanel::SwitchFilter, this, [this] { panel->setVisible(panel->IsVisible()); });
        resize(700, 640);
    }
    void load()
    {
        rows->clear();
        // Ticks take part in matching only once they are counted, so this comes before the first
        // row is tested. Without it the rows would be judged by the counters of the previous load.
        panel->CountSelected();
        for (const EstateMatchRow& row : estates)
            if (panel->MatchEstate(row))
                rows->addItem(QString::number(row.est_id));
    }

    FilterPanel* panel;
    QListWidget* rows;
    QList<EstateMatchRow> estates;
};

} // namespace

// The panel on screen: ticking with mouse and keyboard, the boxes, Clear, the criteria window,
// following the catalogues, and a host window driving a list through it.
class tst_FilterPanel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FilterFixture> f;
    // Declared after the fixture and reset before it, so the panel is gone when the catalogues it
    // listens to are cleared.
    std::unique_ptr<Host> host;

    FilterPanel* panel() { return host->panel; }
    // Widgets are looked up by object name, so renaming one in the panel makes the lookup return
    // null here.
    FilterTreeView* tree() { return panel()->findChild<FilterTreeView*>(u"Tree"_qs); }
    FilterTreeModel* model() { return panel()->State().Tree(); }
    NumericBox* box(const QString& name) { return panel()->findChild<NumericBox*>(name); }
    OptionalDateEdit* picker(const QString& name) { return panel()->findChild<OptionalDateEdit*>(name); }
    bool ticked(const QString& key) { return model()->Node(key)->checked(); }
    QString text(const QString& key) { return model()->Node(key)->text; }

    void show(qint32 filterType)
    {
        host = std::make_unique<Host>(filterType);
        host->show();
        // Clicks are aimed at positions taken from the tree's layout, so the window has to be on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    // Opens every ancestor and scrolls the node into view. A node in a closed branch or outside
    // the viewport has no place that a click could hit.
    QModelIndex at(const QString& key)
    {
        const QModelIndex index = model()->IndexOf(key);
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            tree()->expand(p);
        tree()->scrollTo(index);
        return index;
    }
    QPoint tickPoint(const QString& key) { return tree()->TickRect(at(key)).center(); }
    QPoint textPoint(const QString& key)
    {
        // Takes a point 12 pixels to the right of the tick zone, at the same height, which lands
        // on the caption.
        const QRect tick = tree()->TickRect(at(key));
        return QPoint(tick.right() + 12, tick.center().y());
    }
    void click(const QPoint& p, Qt::MouseButton button = Qt::LeftButton)
    {
        // An item view receives its mouse events on the viewport, and the tick rectangles are used
        // in the same coordinates.
        QTest::mouseClick(tree()->viewport(), button, {}, p);
    }
    // Right press on a type node, then answers the criteria window with fn.
    void editCriteria(const QString& key, std::function<void(FilterFieldsDialog*)> fn)
    {
        // The answer is queued before the press, because a modal window may keep control until it
        // is closed.
        DialogDriver driver;
        driver.then<FilterFieldsDialog>(fn);
        click(textPoint(key), Qt::RightButton);
        QTRY_COMPARE(driver.pending(), 0);
        // Waits until the window has really closed, so that the next step does not click into a
        // panel that is still blocked.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

private slots:
    void init() { f = std::make_unique<FilterFixture>(); }
    void cleanup()
    {
        host.reset();
        f.reset();
    }

    void ticksWithMouseAndKeyboard()
    {
        show(FilterState::EstateFilter);
        click(tickPoint(u"V1"_qs));
        QVERIFY(ticked(u"V1"_qs));
        click(tickPoint(u"V1"_qs));
        QVERIFY(!ticked(u"V1"_qs));
        // On the text a press only selects.
        click(textPoint(u"V2"_qs));
        QVERIFY(!ticked(u"V2"_qs));
        QCOMPARE(tree()->currentIndex(), model()->IndexOf(u"V2"_qs));
        // Deeper nodes have their zone further right; a category and its type tick apart.
        click(tickPoint(u"TID3"_qs));
        // Ticking type 3 leaves its category 1 unticked, and below, place 40 leaves place 12
        // unticked. A parent's tick is never derived from its children.
        QVERIFY(ticked(u"TID3"_qs) && !ticked(u"TID1"_qs));
        click(tickPoint(u"LID40"_qs));
        QVERIFY(ticked(u"LID40"_qs) && !ticked(u"LID12"_qs));
        // Groups never tick.
        click(tickPoint(u"T"_qs));
        QVERIFY(!ticked(u"T"_qs));
        // Space and a double click toggle the selected node.
        tree()->setFocus();
        tree()->setCurrentIndex(at(u"V4"_qs));
        QTest::keyClick(tree(), Qt::Key_Space);
        QVERIFY(ticked(u"V4"_qs));
        QTest::keyClick(tree(), Qt::Key_Space);
        QVERIFY(!ticked(u"V4"_qs));
        // The double click lands on the caption, so it is the double click itself that toggles and
        // not the tick zone. Partner C1 is ticked without its parent view V5.
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, textPoint(u"C1"_qs));
        QVERIFY(ticked(u"C1"_qs) && !ticked(u"V5"_qs));
        tree()->setCurrentIndex(at(u"S"_qs));
        QTest::keyClick(tree(), Qt::Key_Space);
        QVERIFY(!ticked(u"S"_qs));
        // A right press outside the type group only selects.
        click(textPoint(u"SID1"_qs), Qt::RightButton);
        // Gives a criteria window that was opened through the event queue the chance to appear
        // before its absence is checked.
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(tree()->currentIndex(), model()->IndexOf(u"SID1"_qs));
        // Nothing counts until the list counts.
        QCOMPARE(panel()->SelectedTypes(), qint16(0));
        QVERIFY(!panel()->FilterActive());
        panel()->CountSelected();
        // TID3 is the only node of the type group still ticked from the steps above.
        QCOMPARE(panel()->SelectedTypes(), qint16(1));
        QVERIFY(panel()->FilterActive());
    }

    void requestPanel()
    {
        show(FilterState::RequestFilter);
        QCOMPARE(panel()->FilterType(), 11);
        // For requests the upper area box is closed to the user and takes the colour of a button,
        // yet the setter below still stores a value in it.
        QVERIFY(!box(u"nmSMTo"_qs)->isEnabled());
        QCOMPARE(box(u"nmSMTo"_qs)->BackColor(), panel()->palette().color(QPalette::Button));
        panel()->setFltSMTo(80);   // the finder still writes it
        QCOMPARE(panel()->fltSMTo(), 80.0f);
        QCOMPARE(text(u"V"_qs), u"Ζητήσεις"_qs);
        // Requests have no view V5, and so no partner agents below it.
        QVERIFY(!model()->Node(u"V5"_qs));
    }

    void boxes()
    {
        show(FilterState::EstateFilter);
        NumericBox* euro = box(u"nmPrice(0)"_qs);
        NumericBox* drachma = box(u"nmPrice(1)"_qs);
        // The box is emptied first, so that the typed digit is the whole content and not added to
        // what is there.
        euro->clear();
        QTest::keyClicks(euro, u"6"_qs);
        // At 340.75 drachmas to the euro, 6 euro make 2044.5, and the half goes to the even
        // neighbour 2044.
        QCOMPARE(drachma->text(), u"2044"_qs);
        QCOMPARE(panel()->fltPrice(), 6.0);
        drachma->clear();
        QTest::keyClicks(drachma, u"10000"_qs);
        // The conversion works in both directions: 10000 / 340.75 is 29.347, shown as 29,35 with a
        // decimal comma.
        QCOMPARE(euro->text(), u"29,35"_qs);
        QCOMPARE(panel()->fltPrice(), 29.35);
        // A preset writes the euro box only.
        panel()->setFltPrice(100);
        // The drachma box still shows the typed 10000 although the price is now 100, since only
        // typing converts. The filter's price follows the euro box.
        QCOMPARE(drachma->text(), u"10000"_qs);
        QCOMPARE(panel()->fltPrice(), 100.0);

        QTest::keyClicks(box(u"nmSMFrom"_qs), u"55,5"_qs);
        QCOMPARE(panel()->fltSMFrom(), 55.5f);
        panel()->setFltDateFrom(u"3/5/2024"_qs);
        // The text is read day first, so 3/5/2024 is 3 May, and the getter gives it back padded
        // with zeros.
        QCOMPARE(picker(u"dtDateFrom"_qs)->date(), QDate(2024, 5, 3));
        QCOMPARE(panel()->fltDateFrom(), QStringLiteral("03/05/2024"));
        QCOMPARE(panel()->State().DateFrom, QDate(2024, 5, 3));
        panel()->setFltDateFrom(QString());
        QVERIFY(picker(u"dtDateFrom"_qs)->isEmpty());
        QCOMPARE(panel()->fltDateFrom(), QString());
        picker(u"dtDateTo"_qs)->checkBox()->click();   // the user takes up the date: today
        // The expected text is a fixed day, so the program's today has to be 5 March 2024 while
        // this test runs.
        QCOMPARE(panel()->fltDateTo(), QStringLiteral("05/03/2024"));
        QVERIFY(panel()->FilterActive());
    }

    void clearResetsTheFilter()
    {
        show(FilterState::EstateFilter);
        // Both signals are watched through the whole test, to show at the end that neither the
        // presets nor Clear emit them.
        QSignalSpy apply(panel(), &FilterPanel::ApplyFilter), change(panel(), &FilterPanel::SwitchFilter);
        for (const QString& key : {u"V1"_qs, u"V5"_qs, u"C2"_qs, u"SID1"_qs, u"TID1"_qs, u"LID40"_qs})
            model()->SetChecked(key, true);
        panel()->State().SetFieldFilter(FilterFixture::holder(2, {{300, FieldLong, 3}}));
        // The caption is written by hand because the criteria were set directly in the state,
        // without the window that would add the summary to the node.
        model()->SetText(u"TID2"_qs, u"Διαμέρισμα (F300:3)"_qs);
        panel()->State().SetFieldFilter(FilterFixture::holder(9, {{301, FieldLong, 4}}));
        TypeList().RemoveType(9);   // its node goes, its criteria stay until Clear
        panel()->setFltSMFrom(50);
        panel()->setFltSMTo(90);
        panel()->setFltPrice(1000);
        panel()->setFltPriceFrom(800);
        panel()->setFltDateFrom(u"1/1/2024"_qs);
        panel()->setFltDateTo(u"1/2/2024"_qs);
        panel()->CountSelected();

        panel()->findChild<QPushButton*>(u"cmdClear"_qs)->click();
        for (const FilterNode* node : model()->Nodes())
            QVERIFY2(!node->checked(), qPrintable(node->key));
        QCOMPARE(text(u"TID2"_qs), u"Διαμέρισμα"_qs);
        QVERIFY(panel()->State().FieldFilters().isEmpty());
        QCOMPARE(box(u"nmSMFrom"_qs)->text(), QString());
        QCOMPARE(box(u"nmSMTo"_qs)->text(), QString());
        QCOMPARE(box(u"nmPrice(0)"_qs)->text(), QString());
        // The two price boxes end differently: the euro box is empty, while the drachma box shows
        // 0.
        QCOMPARE(box(u"nmPrice(1)"_qs)->text(), u"0"_qs);
        QVERIFY(picker(u"dtDateFrom"_qs)->isEmpty() && picker(u"dtDateTo"_qs)->isEmpty());
        QCOMPARE(panel()->fltPriceFrom(), 0.0);
        // The 2 is V1 and V5 from the count above. Clear unticks the nodes but leaves the counters
        // alone, so the filter still reports itself active.
        QCOMPARE(panel()->SelectedViews(), qint16(2));   // until the next count
        QVERIFY(panel()->FilterActive());
        panel()->CountSelected();
        QVERIFY(!panel()->FilterActive());
        // Clearing does not reload the list; a host sees the emptied filter only at its next load.
        QCOMPARE(apply.count() + change.count(), 0);
    }

    void criteriaWindow()
    {
        show(FilterState::EstateFilter);
        const TypeItemPtr flat = TypeList().List(u"ID2"_qs);
        // The fields are added to the type before the window opens, and the key of each is the
        // object name of its input there.
        const TypeFieldPtr pool = f->addField(flat, u"Πισίνα"_qs, FieldYesNo);
        const TypeFieldPtr rooms = f->addField(flat, u"Δωμάτια"_qs, FieldLong);
        auto fill = [pool, rooms](FilterFieldsDialog* d) {
            // The window opens 50 pixels to the right of the mouse pointer.
            QCOMPARE(d->pos(), QCursor::pos() + QPoint(50, 0));
            // The entry at index 1 stands for yes and comes out as Ναι in the node's caption.
            d->findChild<QComboBox*>(pool->Key())->setCurrentIndex(1);
            d->findChild<QLineEdit*>(rooms->Key())->setText(u"5"_qs);
            d->findChild<QPushButton*>(u"cmdOK"_qs)->click();
        };
        editCriteria(u"TID2"_qs, fill);
        QCOMPARE(text(u"TID2"_qs), u"Διαμέρισμα (Πισίνα:Ναι, Δωμάτια:5)"_qs);
        // Accepting the window ticks the type as well, though the test never ticked it.
        QVERIFY(ticked(u"TID2"_qs) && panel()->State().HasFieldFilter(2));
        // Wider than the panel, the whole text shows as the node's tip, never read as markup.
        const auto tip = [this] { return model()->data(model()->IndexOf(u"TID2"_qs), Qt::ToolTipRole).toString(); };
        QCOMPARE(tip(), u"<qt>Διαμέρισμα (Πισίνα:Ναι, Δωμάτια:5)</qt>"_qs);
        // Keeps the real caption while markup is tried in its place, so that the later steps start
        // from the true summary.
        const QString summary = text(u"TID2"_qs);
        model()->SetText(u"TID2"_qs, u"<b>Α&Β</b>"_qs);
        QCOMPARE(tip(), u"<qt>&lt;b&gt;Α&amp;Β&lt;/b&gt;</qt>"_qs);
        model()->SetText(u"TID2"_qs, summary);

        // The close box keeps the criteria; the node is named and ticked again.
        model()->SetChecked(u"TID2"_qs, false);
        model()->SetText(u"TID2"_qs, u"Διαμέρισμα"_qs);
        editCriteria(u"TID2"_qs, [](FilterFieldsDialog* d) { d->reject(); });
        QCOMPARE(text(u"TID2"_qs), u"Διαμέρισμα (Πισίνα:Ναι, Δωμάτια:5)"_qs);
        QVERIFY(ticked(u"TID2"_qs));

        // A change of the type in the catalogue drops the summary, not the criteria.
        flat->NameTags = MakeXMLElement(u"GR"_qs, u"Διαμέρισμα νέο"_qs);
        TypeList().UpdateType(flat);
        QCOMPARE(text(u"TID2"_qs), u"Διαμέρισμα νέο"_qs);
        QVERIFY(panel()->State().HasFieldFilter(2));

        // "Καθαρισμός" forgets them and leaves the tick.
        editCriteria(u"TID2"_qs, [](FilterFieldsDialog* d) {
            // The window opens with the yes that was kept through the close box and the renaming
            // of the type.
            QCOMPARE(d->findChild<QComboBox*>()->currentIndex(), 1);
            // This button, named cmdCancel, is the one that drops the criteria; dismissing the
            // window with reject() kept them.
            d->findChild<QPushButton*>(u"cmdCancel"_qs)->click();
        });
        QCOMPARE(text(u"TID2"_qs), u"Διαμέρισμα νέο"_qs);
        QVERIFY(ticked(u"TID2"_qs) && !panel()->State().HasFieldFilter(2));

        // The group's root offers no field and keeps its caption.
        editCriteria(u"T"_qs, [](FilterFieldsDialog* d) {
            // The group node stands for no single type, so there is neither a text box nor a list
            // to fill in, and OK stores nothing.
            QVERIFY(!d->findChild<QLineEdit*>() && !d->findChild<QComboBox*>());
            d->findChild<QPushButton*>(u"cmdOK"_qs)->click();
        });
        QCOMPARE(text(u"T"_qs), u"Είδος"_qs);
        QVERIFY(panel()->State().FieldFilters().isEmpty());
    }

    void followsTheCatalogues()
    {
        show(FilterState::EstateFilter);
        // Ticked before the disposition is renamed, to show that the node is changed in place and
        // not replaced by a fresh, unticked one.
        model()->SetChecked(u"SID2"_qs, true);
        const ScopeItemPtr rent = ScopeList().List(u"ID2"_qs);
        rent->SetScopeName(u"Μίσθωση"_qs);
        ScopeList().Update(rent);
        QCOMPARE(text(u"SID2"_qs), u"Μίσθωση"_qs);
        QVERIFY(ticked(u"SID2"_qs));

        model()->SetChecked(u"LID40"_qs, true);
        // Place 40 lies under 12 and goes with it, while 13, its neighbour under 5, stays.
        LocList().Remove(12);
        QVERIFY(!model()->Node(u"LID12"_qs) && !model()->Node(u"LID40"_qs));
        QVERIFY(model()->Node(u"LID13"_qs));

        auto place = LocItemPtr::create();
        place->SetLocName(u"Καστέλλα"_qs);
        place->LocType = 3;
        place->parentID = 13;
        LocList().Update(place);
        // The test sets no ID of its own, so the key can be built only after Update() has given
        // the place one.
        const FilterNode* added = model()->Node(u"LID"_qs + QString::number(place->ID));
        QVERIFY(added);
        QCOMPARE(added->parent->key, u"LID13"_qs);
        QVERIFY(!added->checked() && !tree()->isExpanded(model()->IndexOf(added->key)));

        // A type moved to another category keeps its place in the tree.
        const TypeItemPtr shop = TypeList().List(u"ID6"_qs);
        shop->parentID = 1;
        TypeList().UpdateType(shop);
        QCOMPARE(model()->Node(u"TID6"_qs)->parent->key, u"TID5"_qs);

        // Partner agents are not followed.
        FilterFixture::addCoworker(4, u"Νέος"_qs, u"Νίκος"_qs);
        QVERIFY(!model()->Node(u"C4"_qs));

        // A panel that is gone hears nothing more.
        host.reset();
        rent->SetScopeName(u"Ενοικίαση"_qs);
        // With the host destroyed, this change must not reach any slot of the deleted panel or its
        // tree.
        ScopeList().Update(rent);
    }

    void drivesItsList()
    {
        show(FilterState::EstateFilter);
        // The odd rows are open and the even ones done; rows 1 and 2 have type 2, rows 3 and 4
        // type 6. View V1 therefore leaves 1 and 3, and category 5, which admits type 6, then
        // leaves only 3.
        for (int id = 1; id <= 4; ++id) {
            EstateMatchRow row;
            row.est_id = id;
            row.est_isdone = id % 2 == 0 ? 1 : 0;
            row.est_type = id <= 2 ? 2 : 6;
            row.est_location = 40;
            host->estates << row;
        }
        panel()->setFltView(1, true);
        host->load();
        QCOMPARE(host->rows->count(), 2);

        // The user ticks a type from the keyboard and applies with the mouse.
        tree()->setFocus();
        tree()->setCurrentIndex(at(u"TID5"_qs));
        QTest::keyClick(tree(), Qt::Key_Space);
        // No direct call to load() here: the button makes the panel emit ApplyFilter, and the
        // host's connection refills the list.
        QTest::mouseClick(panel()->findChild<QPushButton*>(u"cmdOK"_qs), Qt::LeftButton);
        QCOMPARE(host->rows->count(), 1);
        QCOMPARE(host->rows->item(0)->text(), u"3"_qs);

        // The button goes through SwitchFilter, so the panel disappears only because the host acts
        // on the signal.
        QTest::mouseClick(panel()->findChild<QPushButton*>(u"cmdHide"_qs), Qt::LeftButton);
        QVERIFY(!panel()->isVisible() && !panel()->IsVisible());
        panel()->setIsVisible(true);
        QVERIFY(panel()->isVisible());
    }
};

QTEST_MAIN(tst_FilterPanel)
#include "tst_filterpanel.moc"
