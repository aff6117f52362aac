/*
 * Shows the name days of the selected month beside a calendar and lets the user add, correct,
 * delete or search from them. The calendar's selected date is the shared state: a change of it
 * runs LoadMonth, which rebuilds the list and marks that day's entries. A row's text is also its
 * data, since selectedEntry reads day and name back out of it for editing and deleting. After a
 * change the month is loaded again instead of patching the list.
 */
#include "diary/CalendarDialog.h"
#include "diary/CalendarStore.h"
#include "core/Icons.h"
#include "diary/CalendarEditor.h"
#include "diary/CalendarNamesWindow.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/WindowRegistry.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QPointer<CalendarDialog> g_calendar;

// The month in the list frame's caption ("Εορτές για τον μήνα …"), kept as the window has always
// written it.
const QString kMonths[] = {u"Ιανουάριο"_s, u"Φεβρουάριο"_s, u"Μάρτιο"_s, u"Απρίλιο"_s, u"Μάιος"_s, u"Ιούνιο"_s,
                           u"Ιούλιο"_s, u"Αύγουστο"_s, u"Σεπτέμβριο"_s, u"Οκτώβριο"_s, u"Νοέμβριο"_s, u"Δεκέμβριο"_s};

} // namespace

CalendarDialog::CalendarDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmCalendar"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(u"Εορτολόγιο"_s);
    WindowRegistry::Register(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    auto* tBar = new QToolBar(this);
    tBar->setObjectName(u"tBar"_s);
    tBar->setIconSize(QSize(24, 24));
    btnAdd = AddToolButton(tBar, "add", u"add"_s, u"Προσθήκη νέας εορτής"_s);
    btnEdit = AddToolButton(tBar, "edit", u"edit"_s, u"Διόρθωση επιλεγμένης εορτής"_s);
    btnDel = AddToolButton(tBar, "del", u"remove"_s, u"Διαγραφή επιλεγμένης εορτής"_s);
    tBar->addSeparator();
    btnFind = AddToolButton(tBar, "find", u"search"_s, u"Εύρεση εορτάζοντων πελατών - συνεργατών"_s);
    layout->addWidget(tBar);

    auto* row = new QHBoxLayout;
    auto* dateFrame = new QGroupBox(u"Ημερομηνία"_s, this);
    auto* dateLayout = new QVBoxLayout(dateFrame);
    mDate = new QCalendarWidget(dateFrame);
    mDate->setObjectName(u"mDate"_s);
    mDate->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    KeepCalendarReadable(mDate);
    mDate->setFixedSize(mDate->sizeHint().expandedTo(QSize(twips(2640), 180)));
    mDate->installEventFilter(this);
    // Mouse events go to the calendar's inner widgets, not to the calendar itself, so the filter
    // has to sit on each of them for the right click to be seen.
    for (QWidget* child : mDate->findChildren<QWidget*>())
        child->installEventFilter(this);
    dateLayout->addWidget(mDate);
    dateLayout->addStretch(1);
    frNames = new QGroupBox(u"Εορτές"_s, this);
    frNames->setObjectName(u"frNames"_s);
    auto* namesLayout = new QVBoxLayout(frNames);
    List = new QTreeWidget(frNames);
    List->setObjectName(u"List"_s);
    List->setColumnCount(1);
    List->setHeaderHidden(true);
    List->setRootIsDecorated(false);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setMinimumWidth(twips(2535));
    // Every name day is drawn in the design's colours on its white: the list below them is white too.
    QPalette white = List->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    List->setPalette(white);
    List->viewport()->installEventFilter(this);
    namesLayout->addWidget(List);
    row->addWidget(dateFrame);
    row->addWidget(frNames, 1);
    layout->addLayout(row, 1);

    auto* closeRow = new QHBoxLayout;
    auto* cmdClose = new QPushButton(u"&Κλείσιμο"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);
    // Push buttons in a QDialog are auto-default, and Enter would otherwise press this one and put
    // the window away.
    cmdClose->setAutoDefault(false);
    closeRow->addStretch(1);
    closeRow->addWidget(cmdClose);
    layout->addLayout(closeRow);
    // Hiding keeps the dialog and its selected date for the next ShowCalendar. Closing it from the
    // title bar deletes it through WA_DeleteOnClose, and g_calendar turns null.
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::hide);

    mnPopup = new QMenu(u"popup"_s, this);
    mnPopup->setObjectName(u"mnPopup"_s);
    mnAdd = mnPopup->addAction(u"&Προσθήκη εορτής"_s);
    mnAdd->setObjectName(u"mnAdd"_s);
    mnEdit = mnPopup->addAction(u"&Διόρθωση εορτής"_s);
    mnEdit->setObjectName(u"mnEdit"_s);
    mnDel = mnPopup->addAction(u"Δ&ιαγραφή εορτής"_s);
    mnDel->setObjectName(u"mnDel"_s);
    mnPopup->addSeparator()->setObjectName(u"mnSep1"_s);
    mnFind = mnPopup->addAction(u"Εύρεση εορτάζοντων πελατών - συνεργατών"_s);
    mnFind->setObjectName(u"mnFind"_s);

    for (QAction* a : {btnAdd, mnAdd})
        connect(a, &QAction::triggered, this, &CalendarDialog::AddNameDay);
    for (QAction* a : {btnEdit, mnEdit})
        connect(a, &QAction::triggered, this, &CalendarDialog::EditNameDay);
    for (QAction* a : {btnDel, mnDel})
        connect(a, &QAction::triggered, this, &CalendarDialog::DeleteNameDay);
    for (QAction* a : {btnFind, mnFind})
        connect(a, &QAction::triggered, this, &CalendarDialog::FindCelebrations);

    // Set before the signal is connected, so the list is not built twice; the LoadMonth at the end
    // of the constructor fills it.
    mDate->setSelectedDate(Today());
    connect(mDate, &QCalendarWidget::selectionChanged, this, &CalendarDialog::LoadMonth);
    // Paging to another month moves the selection into it, so the list follows the calendar's own arrows.
    connect(mDate, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        // When a new selection has itself turned the page, year and month already agree and
        // nothing is left to do.
        const QDate selected = mDate->selectedDate();
        if (selected.year() == year && selected.month() == month)
            return;
        const QDate first(year, month, 1);
        // The day is cut to the length of the new month: from 31 January the page of February 2023
        // selects the 28th. The new selection then runs LoadMonth.
        mDate->setSelectedDate(QDate(year, month, qMin(selected.day(), first.daysInMonth())));
    });
    setMinimumSize(twips(5655), twips(5520));
    LoadMonth();
}

void CalendarDialog::ShowCalendar(QWidget* parent)
{
    // The parent counts only when the dialog is created; a hidden one is shown again under its
    // first parent.
    if (!g_calendar)
        g_calendar = new CalendarDialog(parent);
    g_calendar->show();
    g_calendar->raise();
    g_calendar->activateWindow();
}

CalendarDialog* CalendarDialog::Instance()
{
    return g_calendar;
}

QDate CalendarDialog::SelectedDate() const
{
    return mDate->selectedDate();
}

void CalendarDialog::SetSelectedDate(const QDate& date)
{
    mDate->setSelectedDate(date);
}

void CalendarDialog::LoadMonth()
{
    const QDate date = mDate->selectedDate();
    // month() counts from 1 and the array from 0, so January takes entry 0.
    frNames->setTitle(u"Εορτές για τον μήνα "_s + kMonths[date.month() - 1]);
    List->clear();
    QTreeWidgetItem* firstOfDay = nullptr;
    // Only the month is asked for, so the list is the same whatever year the calendar shows.
    for (const NameDayEntry& entry : CalendarStore::Month(date.month())) {
        const int day = entry.day;
        // The layout is fixed for selectedEntry: two digits of day, three characters of separator,
        // then the name from position 5. The name is put in last, so a percent sign in it is not
        // taken for a placeholder.
        auto* item = new QTreeWidgetItem(List, {u"%1 - %2"_s.arg(day, 2, 10, QLatin1Char('0')).arg(entry.name)});
        const bool today = day == date.day();
        // The design's red and blue, on the white they were drawn for.
        SetItemColours(item, DesignText(today ? QColor(255, 0, 0) : QColor(0, 0, 255)), 0);
        QFont font = List->font();
        font.setBold(today);
        item->setFont(0, font);
        if (today && !firstOfDay)
            firstOfDay = item;
    }
    // The first row becomes current, not the selected day's. Making a row current can scroll the
    // list, so the scroll to the marked day follows it.
    if (List->topLevelItemCount() > 0)
        List->setCurrentItem(List->topLevelItem(0));
    if (firstOfDay)
        List->scrollToItem(firstOfDay);
    UpdateCommands();
}

// A current row can be unselected, by Ctrl and click, so both are tested. This runs after loading
// and before the list's popup, not on each selection change; the edit and delete handlers
// therefore check again through selectedEntry.
void CalendarDialog::UpdateCommands()
{
    const bool selected = List->currentItem() && List->currentItem()->isSelected();
    for (QAction* a : {btnEdit, btnDel, mnEdit, mnDel})
        a->setEnabled(selected);
}

bool CalendarDialog::selectedEntry(int& day, QString& name) const
{
    const QTreeWidgetItem* item = List->currentItem();
    if (!item || !item->isSelected())
        return false;
    const QString text = item->text(0);
    // "05 - Anna" gives day 5 from the first two characters and "Anna" from position 5 on.
    day = text.left(2).toInt();
    name = text.mid(5).trimmed();
    return true;
}

void CalendarDialog::AddNameDay()
{
    const QDate date = mDate->selectedDate();
    if (CalendarEditor::Edit(date.day(), date.month(), QString(), this))
        LoadMonth();
}

void CalendarDialog::EditNameDay()
{
    int day = 0;
    QString name;
    if (!selectedEntry(day, name))
        return;
    // The day comes from the list row, which may differ from the day selected in the calendar;
    // only the month is taken from there.
    if (CalendarEditor::Edit(day, mDate->selectedDate().month(), name, this))
        LoadMonth();
}

void CalendarDialog::DeleteNameDay()
{
    int day = 0;
    QString name;
    if (!selectedEntry(day, name))
        return;
    if (MsgBox(u"Πρόκειται να διαγράψετε την εορτή \""_s + name + u"\".\nΘέλετε να συνεχίσετε;"_s, MsgIcon::Question,
               MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    CalendarStore::Remove(mDate->selectedDate().month(), day, name);
    // Reloaded before the message, so the entry is already gone from the list behind it.
    LoadMonth();
    MsgBox(u"Η εορτή διαγράφτηκε."_s, MsgIcon::Information);
}

void CalendarDialog::FindCelebrations()
{
    // The search goes by the calendar's day, not by the row selected in the list.
    const QDate date = mDate->selectedDate();
    CalendarNamesWindow::GetCelebrations(date.day(), date.month());
}

// A right click on the calendar points at no entry, so editing and deleting are disabled in the
// popup; the toolbar buttons keep their state. On the list UpdateCommands sets them afresh after
// such a click.
void CalendarDialog::showPopup(bool onList)
{
    if (onList) {
        UpdateCommands();
    } else {
        mnEdit->setEnabled(false);
        mnDel->setEnabled(false);
    }
    mnPopup->popup(QCursor::pos());
}

bool CalendarDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Acting on the release leaves the press to the list, which selects the row under the pointer
    // first. Returning true ends the handling of the release; other events go on to QDialog.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        const bool onList = watched == List->viewport();
        if (onList || watched == mDate || mDate->isAncestorOf(qobject_cast<QWidget*>(watched))) {
            showPopup(onList);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
