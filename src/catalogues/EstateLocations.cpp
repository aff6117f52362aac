/*
 * Shows one location as four fixed rows, filled by walking the parent links from the chosen id
 * upwards. The id in m_current is the only lasting state; the row texts are derived from it on
 * every setLocationID. The button, a double click and the Space key all lead to Pick, which passes
 * the picker's answer back through setLocationID, so the host learns of it from Change.
 */
#include "catalogues/EstateLocations.h"
#include "platform/desktop/ReadableColours.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/LocationPicker.h"
#include "core/TextHelpers.h"
#include "platform/desktop/AppServices.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Indexed by LocType 0 to 3, in the same order as the rows; used for the tooltips.
const QString Prefixes[] = {QStringLiteral("Χώρα: "), QStringLiteral("Δήμος: "), QStringLiteral("Πόλη: "),
                            QStringLiteral("Περιοχή: ")};
}

EstateLocations::EstateLocations(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EstateLocations"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setHeaderHidden(true);
    List->setRootIsDecorated(false);
    List->setColumnCount(1);
    const QString texts[] = {QStringLiteral("Χώρα"), QStringLiteral("Δήμος"), QStringLiteral("Πόλη"), QStringLiteral("Περιοχή")};
    for (int level = 0; level < 4; ++level) {
        // The four rows are made once and then addressed by index, so row n must stay the row of
        // LocType n. These captions show until the first setLocationID clears them.
        auto* row = new QTreeWidgetItem(List, QStringList{texts[level]});
        row->setData(0, Qt::UserRole, QStringLiteral("T") + QString::number(level));
    }
    cmdSelect = new QToolButton(this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdSelect->setText(QStringLiteral("..."));
    cmdSelect->setToolTip(QStringLiteral("Επιλογή τοποθεσίας"));
    cmdSelect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(List, 1);
    layout->addWidget(cmdSelect);
    setMaximumHeight(twips(1035));
    setEnabled(true);
    connect(cmdSelect, &QToolButton::clicked, this, &EstateLocations::Pick);
    connect(List, &QTreeWidget::itemDoubleClicked, this, &EstateLocations::Pick);
    List->installEventFilter(this);
}

void EstateLocations::setLocationID(qint32 id)
{
    // Kept even when the catalogue has no such location: LocationID still returns the id while the
    // rows stay blank.
    m_current = QString::number(id);
    // Cleared first, so a level absent from the new chain does not keep the old name.
    for (int level = 0; level < 4; ++level) {
        List->topLevelItem(level)->setText(0, QString());
        List->topLevelItem(level)->setToolTip(0, QString());
    }
    // A chain that leads back into itself is walked once.
    QSet<qint32> seen;
    // For id 12 of type 3 whose parent 5 is of type 2 with parent 0, rows 3 and 2 are filled, the
    // walk stops at 0, and rows 0 and 1 stay blank.
    while (id > 0 && !seen.contains(id)) {
        seen.insert(id);
        const LocItemPtr loc = LocList().List(QStringLiteral("ID") + QString::number(id));
        if (!loc)
            break;
        // A deeper type has no row, but its parents are still followed.
        if (loc->LocType <= 3) {
            const QString name = loc->LocName(QStringLiteral("GR"));
            List->topLevelItem(loc->LocType)->setText(0, name);
            List->topLevelItem(loc->LocType)->setToolTip(0, PlainTip(Prefixes[loc->LocType] + name));
        }
        id = loc->parentID;
    }
    // Selects the deepest level that has a name, row 3 in the example above.
    for (int level = 3; level >= 0; --level) {
        QTreeWidgetItem* row = List->topLevelItem(level);
        if (!row->text(0).isEmpty()) {
            List->setCurrentItem(row);
            List->scrollToItem(row);
            break;
        }
    }
    // Emitted on every call, also when the id is unchanged or set by the host itself.
    emit Change();
}

bool EstateLocations::Enabled() const
{
    return List->isEnabled();
}

// Hides the non-virtual QWidget::setEnabled and switches just the two children, so Enabled asks
// the tree and not this widget.
void EstateLocations::setEnabled(bool enabled)
{
    List->setEnabled(enabled);
    cmdSelect->setEnabled(enabled);
    SetBoxBackground(List, enabled ? palette().color(QPalette::ToolTipBase) : palette().color(QPalette::Inactive, QPalette::WindowText));
}

void EstateLocations::Pick()
{
    setLocationID(LocationPicker::SelectLocation(LocationID(), this));
    List->setFocus();
}

void EstateLocations::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    List->setColumnWidth(0, List->viewport()->width());
}

bool EstateLocations::eventFilter(QObject* watched, QEvent* event)
{
    // The tree holds the focus and would take Space itself, so the key is caught and consumed
    // here.
    if (watched == List && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        Pick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
