/*
 * Shows the clients and coworkers who celebrate on a given day, in one window that later requests
 * fill again. GetCelebrations looks up the day's names, reduces them to stems and passes them to
 * fill, which rebuilds the rows from CalendarStore::Celebrants. Each row carries its id and kind
 * as item data for DblClick to open the right editor. The sort direction is kept in the header
 * item's data, which fill sets and ColumnClick turns round.
 */
#include "diary/CalendarNamesWindow.h"
#include "parties/PartyEditors.h"
#include "core/Icons.h"
#include "core/TextHelpers.h"
#include "diary/CalendarStore.h"
#include "diary/NameDays.h"
#include "parties/Client.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window deletes itself when closed. The QPointer then turns null by itself, and the next
// request makes a new window instead of using a dead one.
QPointer<CalendarNamesWindow> g_names;

const QString kCaption = u"Εορταζόμενοι πελάτες - συνεργάτες"_s;
// The caption's month, in the genitive, spelled as the window has always shown it.
const QString kMonths[] = {u"Ιανουαρίου"_s, u"Φεβρουαρίου"_s, u"Μαρτίου"_s, u"Απριλίου"_s, u"Μαϊου"_s, u"Ιουνίου"_s,
                           u"Ιουλίου"_s, u"Αυγούστου"_s, u"Σεπτεμβρίου"_s, u"Οκτωβρίου"_s, u"Νοεμβρίου"_s, u"Δεκεμβρίου"_s};

// Roles on column 0 of a row. The header item uses Qt::UserRole as well, for its sort state; it is
// a separate item, so the two do not collide.
enum { Tag = Qt::UserRole, Kind = Qt::UserRole + 1 };
enum RowKind { ClientRow = 1, CoworkerRow = 2 };

QIcon kindIcon(int kind)
{
    return AppIcon(kind == ClientRow ? u"clients"_s : u"cowork"_s);
}

} // namespace

CalendarNamesWindow::CalendarNamesWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(u"frmCalendar_Names"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(kCaption);
    WindowRegistry::Register(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    List = new QTreeWidget(this);
    List->setObjectName(u"List"_s);
    List->setRootIsDecorated(false);
    List->setHeaderLabels({u"Όνομα"_s, u"Επίθετο"_s, u"Τηλέφωνα"_s});
    List->setColumnWidth(0, twips(1500));
    List->setColumnWidth(1, twips(1500));
    List->header()->setStretchLastSection(true);
    List->header()->setSectionsClickable(true);
    // Automatic sorting stays off, so rows are not moved while fill adds them; fill and
    // ColumnClick sort explicitly.
    List->setSortingEnabled(false);
    List->setIconSize(QSize(16, 16));
    layout->addWidget(List, 1);
    auto* bar = new QStatusBar(this);
    sBar = new QLabel(bar);
    sBar->setObjectName(u"sBar"_s);
    bar->addWidget(sBar, 1);
    bar->setSizeGripEnabled(true);
    layout->addWidget(bar);
    connect(List->header(), &QHeaderView::sectionClicked, this, &CalendarNamesWindow::ColumnClick);
    connect(List, &QTreeWidget::itemDoubleClicked, this, &CalendarNamesWindow::DblClick);
    resize(twips(6345), twips(5415));
    // Subtracting half the window's size from the screen's centre gives the top left corner, so
    // the resize has to come first.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

CalendarNamesWindow* CalendarNamesWindow::Instance()
{
    return g_names;
}

void CalendarNamesWindow::GetCelebrations(int calDay, int calMonth)
{
    int day = calDay, month = calMonth;
    // Day 0 asks for today, and the month passed with it is then ignored too.
    if (day == 0) {
        day = Today().day();
        month = Today().month();
    }
    QStringList stems;
    // Looked up before a window is made, so a day without names opens none. One still open is
    // closed, as its rows belong to an earlier request.
    const QVariantList names = CalendarStore::NamesOn(day, month);
    if (names.isEmpty()) {
        MsgBox(u"Δεν υπάρχουν εορτές για την επιλεγμένη ημερομηνία."_s, MsgIcon::Information);
        if (g_names)
            g_names->close();
        return;
    }
    // A row without a name has no stem and matches nobody.
    for (const QVariant& name : names)
        stems << (name.isNull() ? QString() : NameDayMatch::NameDayStem(name.toString()));
    if (!g_names)
        g_names = new CalendarNamesWindow;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack, so each one set needs its own restore. Without the catch an
    // exception from fill would leave the wait cursor over the whole application.
    try {
        g_names->fill(day, month, stems);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    g_names->show();
    WindowRegistry::BringToFront(g_names);
}

// kMonths counts from 0, so month 3 reads index 2. The clamp keeps the index inside the twelve
// names: a month of 13 would show December.
void CalendarNamesWindow::fill(int day, int month, const QStringList& stems)
{
    // Every request starts the list and the caption afresh.
    setWindowTitle(kCaption + u" ("_s + QString::number(day) + u' ' + kMonths[std::clamp(month, 1, 12) - 1] + u')');
    List->clear();
    for (const Celebrant& c : CalendarStore::Celebrants(stems)) {
        const int kind = c.client ? ClientRow : CoworkerRow;
        // Giving List as the parent appends the row and makes the list its owner, so the clear
        // above also frees the rows of the previous request.
        auto* item = new QTreeWidgetItem(List, {c.firstName, c.lastName, c.phones});
        item->setIcon(0, kindIcon(kind));
        item->setData(0, Tag, c.id);
        item->setData(0, Kind, kind);
    }
    sBar->setText(u"Βρέθηκαν "_s + QString::number(List->topLevelItemCount()) + u" ονόματα πελατών - συνεργατών"_s);
    // The rows are kept sorted as text on the sort column, the first one ascending at first.
    for (int c = 0; c < List->columnCount(); ++c)
        List->headerItem()->setIcon(c, QIcon());
    List->headerItem()->setIcon(0, Images8x8(u"up"_s));
    // 2 records the ascending order applied next, so a first click on this column turns it to
    // descending.
    List->headerItem()->setData(0, Qt::UserRole, 2);
    List->sortItems(0, Qt::AscendingOrder);
}

void CalendarNamesWindow::ColumnClick(int column)
{
    // First click ascending (picture 2), the next one descending (picture 1).
    const bool wasAscending = List->headerItem()->data(column, Qt::UserRole).toInt() == 2;
    // The old state is read before the loop below wipes it. A column at 2 goes to 1 and back to 2
    // on the next click; the others drop to 0, so they start ascending when clicked.
    const int picture = wasAscending ? 1 : 2;
    for (int c = 0; c < List->columnCount(); ++c) {
        List->headerItem()->setIcon(c, QIcon());
        List->headerItem()->setData(c, Qt::UserRole, 0);
    }
    List->headerItem()->setIcon(column, Images8x8(picture == 2 ? u"up"_s : u"down"_s));
    List->headerItem()->setData(column, Qt::UserRole, picture);
    List->sortItems(column, picture == 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CalendarNamesWindow::DblClick()
{
    const QTreeWidgetItem* item = List->currentItem();
    // An item can be current without being selected, and then nothing opens.
    if (!item || !item->isSelected())
        return;
    const qint32 id = item->data(0, Tag).toInt();
    // The id alone does not tell a client from a coworker, so the kind stored by fill picks the
    // editor.
    if (item->data(0, Kind).toInt() == ClientRow)
        EditClient(id, QString(), true);
    else
        EditCoworker(id);
}
