#include "FilterFixture.h"
#include "filter/FilterPanel.h"
#include "filter/FilterTreeView.h"
#include "support/ModelWatch.h"

#include <QTest>

// The filter's check tree reaches its view as the item-model signals promise, from its building
// through ticks, catalogue changes and a rebuild: Qt's model tester and a copy kept through the
// signals alone watch each step.
class tst_FilterTreeModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<FilterFixture> f;
    std::unique_ptr<FilterPanel> panel;
    std::unique_ptr<ModelWatch> watch;

    FilterTreeModel* model() { return panel->State().Tree(); }
    FilterTreeView* view() { return panel->findChild<FilterTreeView*>(u"Tree"_qs); }
    bool ticked(const QString& key) { return model()->Node(key)->checked(); }

private slots:
    void init()
    {
        f = std::make_unique<FilterFixture>();
        panel = std::make_unique<FilterPanel>();
        watch = std::make_unique<ModelWatch>(
            model(), QList<int>{Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, FilterTreeModel::KeyRole});
    }
    void cleanup()
    {
        watch.reset();
        panel.reset();
        f.reset();
    }

    void buildsAndRebuilds()
    {
        panel->Initialize(FilterState::EstateFilter);
        QCOMPARE(watch->mismatch(), QString());
        QCOMPARE(model()->rowCount(), 4);
        QCOMPARE(model()->rowCount(model()->IndexOf(u"V5"_qs)), 3);
        QCOMPARE(model()->IndexOf(u"LID40"_qs).parent(), model()->IndexOf(u"LID12"_qs));
        // The nodes made open are open in the view from the start, the deeper places are not.
        QVERIFY(view()->isExpanded(model()->IndexOf(u"L"_qs)));
        QVERIFY(view()->isExpanded(model()->IndexOf(u"LID1"_qs)));
        QVERIFY(!view()->isExpanded(model()->IndexOf(u"LID5"_qs)));

        // A list that closes lets its tree go; the next one builds it for requests.
        panel->Terminate();
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(watch->mismatch(), QString());
        panel->Initialize(FilterState::RequestFilter);
        QVERIFY(!model()->Node(u"V5"_qs) && model()->Node(u"V4"_qs));
        QCOMPARE(watch->mismatch(), QString());
    }

    void ticksAndClear()
    {
        panel->Initialize(FilterState::EstateFilter);
        model()->ToggleNode(model()->IndexOf(u"V1"_qs));
        panel->State().setFltLocation(40, true);
        panel->State().setFltCoworker(2, true);
        // A group has no tick.
        model()->ToggleNode(model()->IndexOf(u"T"_qs));
        QVERIFY(ticked(u"V1"_qs) && ticked(u"LID40"_qs) && ticked(u"C2"_qs) && !ticked(u"T"_qs));
        QCOMPARE(watch->mismatch(), QString());

        // A type's criteria show in its node's text, and Clear gives the plain name back.
        const QString name = model()->Node(u"TID3"_qs)->text;
        panel->State().SetFieldFilter(FilterFixture::holder(3, {{300, FieldLong, 3}}));
        model()->SetText(u"TID3"_qs, FilterState::FieldFilterText(name, panel->State().FieldFilter(3)));
        QCOMPARE(watch->mismatch(), QString());
        panel->Clear();
        QVERIFY(!ticked(u"V1"_qs) && !ticked(u"LID40"_qs) && !ticked(u"C2"_qs));
        QCOMPARE(model()->Node(u"TID3"_qs)->text, name);
        QCOMPARE(watch->mismatch(), QString());
    }

    void followsTheCatalogues()
    {
        panel->Initialize(FilterState::EstateFilter);
        const ScopeItemPtr rent = ScopeList().List(u"ID2"_qs);
        rent->SetScopeName(u"Μίσθωση"_qs);
        ScopeList().Update(rent);
        QCOMPARE(model()->Node(u"SID2"_qs)->text, u"Μίσθωση"_qs);
        QCOMPARE(watch->mismatch(), QString());

        // A place goes with the places under it.
        LocList().Remove(12);
        QVERIFY(!model()->Node(u"LID12"_qs) && !model()->Node(u"LID40"_qs));
        QCOMPARE(watch->mismatch(), QString());

        auto place = LocItemPtr::create();
        place->SetLocName(u"Καστέλλα"_qs);
        place->LocType = 3;
        place->parentID = 13;
        LocList().Update(place);
        const QModelIndex added = model()->IndexOf(u"LID"_qs + QString::number(place->ID));
        QCOMPARE(added.parent(), model()->IndexOf(u"LID13"_qs));
        QCOMPARE(watch->mismatch(), QString());
    }
};

QTEST_MAIN(tst_FilterTreeModel)
#include "tst_filtertreemodel.moc"
