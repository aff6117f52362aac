/*
 * Runs one day's reminders as a grid beside a frame that switches between showing and editing. The
 * day picked in dtMonth sets off LoadDay, which reads it into m_day, turns it into m_rows and
 * draws one grid row per element, so the current row number is also the index into m_rows. Moving
 * in the grid fills the frame; BeginEdit unlocks it and freezes the day, and saving or cancelling
 * clears m_editing before locking it again. A save, a single removal and news from m_link outside
 * an edit end in reloadDay, because LoadDay by itself skips the day already shown.
 */
#include "diary/AppointmentListWindow.h"
#include "diary/CalendarExport.h"
#include "adverts/PrintPreviewWindow.h"
#include "core/DialogInput.h"
#include "core/Databases.h"
#include "core/Icons.h"
#include "core/RecordSave.h"
#include "core/WindowHelpers.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/basics/Dates.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/WindowRegistry.h"
#include "records/MainWindowHooks.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCaption = u"Υπενθυμίσεις - Ραντεβού"_s;
constexpr int kSubjectLength = 50;
constexpr int kNotesLength = 255;

// Turns null when the window is destroyed, which WA_DeleteOnClose brings about on closing, so the
// next opening builds a new window instead of using a dangling pointer.
QPointer<AppointmentListWindow> g_window;
QString g_serverName;

QString serverName()
{
    return g_serverName.isEmpty() ? ProgramLink::ServerName(ReminderLink::Program) : g_serverName;
}

// The notes box takes no more typing once it holds its longest text; text the program puts in stays whole.
class NotesLimit : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key before the box sees it: at 254 characters a letter goes
    // through and makes 255, at 255 the next one is dropped.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* box = qobject_cast<QPlainTextEdit*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Backspace, the arrows and Ctrl+C carry no printable text and pass. With a selection the
        // typed character replaces text instead of adding to it, so it passes at full length too.
        return box && !key->text().isEmpty() && key->text().at(0).isPrint()
            && !box->textCursor().hasSelection() && box->toPlainText().size() >= kNotesLength;
    }
};

// Without Qt::ItemIsEditable the text cannot be changed in place. The item has no owner until the
// caller hands it to Grid->setItem, which takes it over.
QTableWidgetItem* cellItem(const QString& text, const ItemColours& colours)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    SetItemColours(item, colours);
    return item;
}

} // namespace

// The order matters: the build methods create what LockEditFrame and LoadDay use without null
// checks, SBar must exist before LoadDay writes to it, and dbAppointments must already be set
// because the day is read here.
AppointmentListWindow::AppointmentListWindow(QWidget* parent) : QMainWindow(parent)
{
    // The free ShowAppointmentList looks the window up under this name, so the two strings must
    // stay equal.
    setObjectName(u"frmAppointment_List"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    setWindowIcon(AppIcon(u"appoint"_s));
    WindowRegistry::Register(this);

    buildMenus();
    buildToolbar();
    buildCentre();
    SBar = new QLabel(this);
    SBar->setObjectName(u"SBar"_s);
    statusBar()->addWidget(SBar, 1);

    resize(twips(11460), twips(7965));
    setMinimumSize(twips(9000), twips(7800));
    // Needs the final size, so it follows resize. With the screen's centre at (960, 520) and the
    // window's own at (400, 300), the top left corner goes to (560, 220).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    // buildCentre has already connected cmbAlarm, so filling it runs frameChanged while the frame
    // is still enabled and switches cmdSave on; LockEditFrame below switches it off again.
    cmbAlarm->addItems(AppointmentDay::AlarmTexts());
    cmbAlarm->setCurrentIndex(AppointmentDay::NewAlarmEntry);
    LockEditFrame();
    // The calendar may already stand on today and then sends no selectionChanged, hence the
    // explicit LoadDay. If the signal did come, the second call finds the day shown and returns.
    dtMonth->setSelectedDate(Today());
    LoadDay();

    connect(&m_link, &ProgramLink::Changed, this, &AppointmentListWindow::reminderChanged);
    // The first try is one interval after the opening, then every interval until Brinomel answers.
    m_link.Follow(serverName(), ReminderLink::Topic, ReminderLink::Item);
}

AppointmentListWindow::~AppointmentListWindow() = default;

void AppointmentListWindow::ShowAppointmentList()
{
    if (g_window) {
        WindowRegistry::BringToFront(g_window);
        return;
    }
    // Created without a parent, so it is a top-level window of its own and lives until it is
    // closed.
    g_window = new AppointmentListWindow;
    g_window->show();
}

void ShowAppointmentList()
{
    if (!ActivateForm(QStringLiteral("frmAppointment_List")))
        AppointmentListWindow::ShowAppointmentList();
}

AppointmentListWindow* AppointmentListWindow::Instance()
{
    return g_window;
}

void AppointmentListWindow::SetReminderServerName(const QString& name)
{
    g_serverName = name;
}

// Menu and toolbar hold separate QAction objects for the same command, so a change of state has to
// be applied to both, as showSelected, LockEditFrame and UnlockEditFrame do.
void AppointmentListWindow::buildMenus()
{
    QMenu* menu = menuBar()->addMenu(u"&Υπενθύμιση"_s);
    menu->setObjectName(u"mnAppointments"_s);
    const auto add = [menu](QAction*& action, const char* name, const QString& text, const QKeySequence& keys) {
        action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
    };
    add(mnAddNew, "mnAddNew", u"Προσθήκη &Νέας"_s, QKeySequence(u"Ctrl+N"_s));
    add(mnEdit, "mnEdit", u"&Επεξεργασία"_s, QKeySequence(u"Ctrl+E"_s));
    add(mnRemove, "mnRemove", u"&Διαγραφή"_s, {});
    add(mnRemoveOld, "mnRemoveOld", u"Διαγραγή Παλαιοτέρων"_s, QKeySequence(u"Ctrl+D"_s));
    menu->addSeparator();
    QAction* mnExport = menu->addAction(u"Εξαγωγή σε ημερολόγιο (iCalendar)..."_s);
    mnExport->setObjectName(u"mnCalendarExport"_s);
    connect(mnExport, &QAction::triggered, this, [this] { ExportAppointments(this, ChosenDay()); });
    menu->addSeparator();
    add(mnClose, "mnClose", u"&Κλείσιμο"_s, {});
    connect(mnAddNew, &QAction::triggered, this, [this] { BeginEdit(0); });
    connect(mnEdit, &QAction::triggered, this, [this] { BeginEdit(selectedId()); });
    connect(mnRemove, &QAction::triggered, this, &AppointmentListWindow::RemoveAppointment);
    connect(mnRemoveOld, &QAction::triggered, this, &AppointmentListWindow::RemoveOldAppointments);
    connect(mnClose, &QAction::triggered, this, &QWidget::close);
}

void AppointmentListWindow::buildToolbar()
{
    QToolBar* bar = addToolBar(u"Γραμμή εργαλείων"_s);
    bar->setObjectName(u"tBar"_s);
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    btnAdd = AddToolButton(bar, "btnAdd", u"add"_s, u"Προσθήκη νέας υπενθύμισης (Ctrl+N)"_s);
    btnEdit = AddToolButton(bar, "btnEdit", u"edit"_s, u"Επεξεργασία στοιχείων υπενθύμισης (Ctrl+E)"_s);
    btnRemove = AddToolButton(bar, "btnRemove", u"remove"_s, u"Διαγραφή υπενθύμισης"_s);
    bar->addSeparator();
    btnPrint = AddToolButton(bar, "print", u"print"_s, u"Εκτύπωση λίστας ημέρας"_s);
    bar->addSeparator();
    btnNotifier = AddToolButton(bar, "btnNotifier", u"alarm"_s, u"Άνοιγμα του προγράμματος υπενθυμίσεων"_s);
    bar->addSeparator();
    QAction* btnExport = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), u"Εξαγωγή"_s);
    btnExport->setObjectName(u"btnCalendarExport"_s);
    btnExport->setToolTip(u"Εξαγωγή σε ημερολόγιο (iCalendar): η ημέρα, η εβδομάδα ή όλα από αυτή την ημέρα"_s);
    connect(btnExport, &QAction::triggered, this, [this] { ExportAppointments(this, ChosenDay()); });
    connect(btnAdd, &QAction::triggered, this, [this] { BeginEdit(0); });
    connect(btnEdit, &QAction::triggered, this, [this] { BeginEdit(selectedId()); });
    connect(btnRemove, &QAction::triggered, this, &AppointmentListWindow::RemoveAppointment);
    connect(btnPrint, &QAction::triggered, this, &AppointmentListWindow::PrintList);
    connect(btnNotifier, &QAction::triggered, this, &AppointmentListWindow::startReminder);
}

void AppointmentListWindow::buildCentre()
{
    auto* centre = new QWidget(this);
    auto* columns = new QHBoxLayout(centre);
    columns->setContentsMargins(4, 4, 4, 4);
    columns->setSpacing(4);

    auto* left = new QVBoxLayout;
    auto* frDate = new QFrame(centre);
    frDate->setObjectName(u"frDate"_s);
    frDate->setFrameShape(QFrame::StyledPanel);
    auto* dayBar = new QHBoxLayout(frDate);
    dayBar->setContentsMargins(2, 2, 2, 2);
    cmdPrev = new QToolButton(frDate);
    cmdPrev->setObjectName(u"cmdPrev"_s);
    cmdPrev->setIcon(AppIcon(u"findprev"_s));
    cmdPrev->setToolTip(u"Προηγούμενη ημέρα"_s);
    cmdPrev->setAutoRaise(true);
    lblDate = new QLabel(frDate);
    lblDate->setObjectName(u"lblDate"_s);
    lblDate->setAlignment(Qt::AlignCenter);
    QFont dateFont = lblDate->font();
    dateFont.setPointSize(9);
    dateFont.setBold(true);
    lblDate->setFont(dateFont);
    cmdNext = new QToolButton(frDate);
    cmdNext->setObjectName(u"cmdNext"_s);
    cmdNext->setIcon(AppIcon(u"findnext"_s));
    cmdNext->setToolTip(u"Επόμενη ημέρα"_s);
    cmdNext->setAutoRaise(true);
    dayBar->addWidget(cmdPrev);
    dayBar->addWidget(lblDate, 1);
    dayBar->addWidget(cmdNext);
    connect(cmdPrev, &QToolButton::clicked, this, &AppointmentListWindow::previousDay);
    connect(cmdNext, &QToolButton::clicked, this, &AppointmentListWindow::nextDay);

    Grid = new QTableWidget(0, 4, centre);
    Grid->setObjectName(u"Grid"_s);
    Grid->setHorizontalHeaderLabels({u"Ώρα"_s, QString(), QString(), u"Θέμα"_s});
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setWordWrap(false);
    Grid->setIconSize(QSize(16, 16));
    Grid->horizontalHeader()->setSectionsClickable(false);
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Grid->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
    // Two digits plus 14 pixels, or twips(350) if that is larger: digits 16 pixels wide ask for
    // 30, so a large font is not cut off.
    const int hourWidth = qMax(twips(350), Grid->fontMetrics().horizontalAdvance(u"00"_s) + 14);
    Grid->setColumnWidth(0, hourWidth);
    Grid->setColumnWidth(1, hourWidth);
    Grid->setColumnWidth(2, 22);
    Grid->setColumnWidth(3, twips(2000));
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { showSelected(); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { BeginEdit(selectedId()); });
    EnterRuns(Grid, [this] { BeginEdit(selectedId()); });
    left->addWidget(frDate);
    left->addWidget(Grid, 1);

    auto* right = new QVBoxLayout;
    dtMonth = new QCalendarWidget(centre);
    dtMonth->setObjectName(u"dtMonth"_s);
    dtMonth->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    dtMonth->setGridVisible(false);
    KeepCalendarReadable(dtMonth);
    // Each side takes the larger value, so a hint of 280 by 210 becomes 300 by 210. It is fixed
    // before frEdit copies the width below.
    dtMonth->setFixedSize(dtMonth->sizeHint().expandedTo(QSize(300, 190)));
    connect(dtMonth, &QCalendarWidget::selectionChanged, this, &AppointmentListWindow::LoadDay);

    frEdit = new QGroupBox(u"Στοιχεία Υπενθύμισης"_s, centre);
    frEdit->setObjectName(u"frEdit"_s);
    frEdit->setFixedWidth(dtMonth->width());
    auto* form = new QFormLayout(frEdit);
    form->setLabelAlignment(Qt::AlignRight);
    txtSubject = new QLineEdit(frEdit);
    txtSubject->setObjectName(u"txtSubject"_s);
    LimitTyping(txtSubject, kSubjectLength);
    cmbType = new QComboBox(frEdit);
    cmbType->setObjectName(u"cmbType"_s);
    // The index of an entry is the value stored: SaveAppointment writes currentIndex into
    // app_type, so the order of these two must stay.
    cmbType->addItems({AppointmentDay::TypeText(0), AppointmentDay::TypeText(1)});
    dtDate = new QDateEdit(frEdit);
    dtDate->setObjectName(u"dtDate"_s);
    dtDate->setDisplayFormat(ShortDateFormat());
    // calendarWidget() returns null while the popup is off, so this has to come before the next
    // line.
    dtDate->setCalendarPopup(true);
    KeepCalendarReadable(dtDate->calendarWidget());
    dtTime = new QTimeEdit(frEdit);
    dtTime->setObjectName(u"dtTime"_s);
    dtTime->setDisplayFormat(u"HH:mm"_s);
    auto* alarmRow = new QHBoxLayout;
    cmbAlarm = new QComboBox(frEdit);
    cmbAlarm->setObjectName(u"cmbAlarm"_s);
    picAlarm = new QLabel(frEdit);
    picAlarm->setObjectName(u"picAlarm"_s);
    picAlarm->setFixedSize(16, 16);
    alarmRow->addWidget(cmbAlarm, 1);
    alarmRow->addWidget(picAlarm);
    txtNotes = new QPlainTextEdit(frEdit);
    txtNotes->setObjectName(u"txtNotes"_s);
    txtNotes->installEventFilter(new NotesLimit(txtNotes));
    form->addRow(u"Θέμα"_s, txtSubject);
    form->addRow(u"Τύπος"_s, cmbType);
    form->addRow(u"Ημερομηνία"_s, dtDate);
    form->addRow(u"Ώρα"_s, dtTime);
    form->addRow(u"Ειδοποίηση πρίν"_s, alarmRow);
    form->addRow(u"Σημειώσεις"_s, txtNotes);
    auto* buttons = new QHBoxLayout;
    cmdSave = new QPushButton(u"Α&ποθήκευση"_s, frEdit);
    cmdSave->setObjectName(u"cmdSave"_s);
    cmdSave->setToolTip(u"Αποθήκευση υπενθύμησης"_s);
    cmdCancel = new QPushButton(u"&Ακύρωση"_s, frEdit);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setToolTip(u"Ακύρωση"_s);
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    form->addRow(buttons);
    right->addWidget(dtMonth);
    right->addWidget(frEdit, 1);

    connect(txtSubject, &QLineEdit::textChanged, this, &AppointmentListWindow::frameChanged);
    connect(dtDate, &QDateEdit::dateChanged, this, &AppointmentListWindow::frameChanged);
    connect(dtTime, &QTimeEdit::timeChanged, this, &AppointmentListWindow::frameChanged);
    connect(txtNotes, &QPlainTextEdit::textChanged, this, &AppointmentListWindow::frameChanged);
    connect(cmbType, &QComboBox::currentIndexChanged, this, &AppointmentListWindow::frameChanged);
    // The icon follows the entry whether the program or the user set it, so showAlarm runs without
    // regard to m_filling; frameChanged checks the flag itself.
    connect(cmbAlarm, &QComboBox::currentIndexChanged, this, [this](int entry) {
        showAlarm(entry);
        frameChanged();
    });
    // activated is sent for a choice made by the user, not for setCurrentIndex, so filling the box
    // does not count as touching the alarm.
    connect(cmbAlarm, &QComboBox::activated, this, [this] { m_alarmTouched = true; });
    connect(cmdSave, &QPushButton::clicked, this, &AppointmentListWindow::SaveAppointment);
    // Cancelling needs no query: with m_editing empty, LockEditFrame refills the frame from m_day
    // through showSelected. Clearing it afterwards would leave the typed text in the fields.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        m_editing.clear();
        LockEditFrame();
    });
    // In edit mode Enter moves on through the frame, the notes box included.
    EnterMovesFocus(frEdit);

    columns->addLayout(left, 1);
    columns->addLayout(right);
    setCentralWidget(centre);
}

QDate AppointmentListWindow::ChosenDay() const
{
    return dtMonth->selectedDate();
}

// The enabled state of the frame is the mode itself; m_editing only says which appointment the
// edit belongs to.
bool AppointmentListWindow::IsEditing() const
{
    return frEdit->isEnabled();
}

void AppointmentListWindow::LoadDay()
{
    const QDate day = ChosenDay();
    const QString dayText = day.toString(Qt::ISODate);
    if (dayText == m_shownDay)
        return;
    lblDate->setText(AppointmentDay::LongDayText(day));
    // Taken before fillGrid, which empties the grid and loses the current row. Row 26 of a long
    // day becomes row 23 on a day with 24 rows; no row at all becomes row 0.
    const int remembered = Grid->currentRow();
    m_day = AppointmentDay::Load(*dbAppointments, day);
    m_rows = AppointmentDay::BuildRows(m_day);
    fillGrid();
    Grid->setFocus();
    // std::clamp needs an upper bound of at least 0, so BuildRows has to return a row even for a
    // day without appointments.
    const int row = std::clamp(remembered < 0 ? 0 : remembered, 0, int(m_rows.size()) - 1);
    // Fires currentCellChanged, and its handler fills the frame and sets the commands for this
    // row.
    Grid->setCurrentCell(row, 3);
    // Recorded after the load: if Load throws, the new day does not count as shown and the next
    // call queries again.
    m_shownDay = dayText;
    // One reminder is said in the singular.
    SBar->setText(m_day.size() == 1 ? u"Βρέθηκε 1 υπενθύμιση"_s
                                    : u"Βρέθηκαν "_s + QString::number(m_day.size()) + u" υπενθυμίσεις"_s);
    emit DayLoaded();
}

void AppointmentListWindow::fillGrid()
{
    // Clearing and refilling the rows would otherwise run showSelected against a half-built grid.
    const QSignalBlocker quiet(Grid);
    Grid->setUpdatesEnabled(false);
    Grid->clearSpans();
    Grid->setRowCount(0);
    Grid->setRowCount(int(m_rows.size()));
    // The hours' column in the theme's button colours; the appointments on the design's colour of
    // their hour, with the design's black text whatever the theme.
    const ItemColours face = ThemeColours(palette(), QPalette::Button);
    QFont bold = Grid->font();
    bold.setBold(true);
    // First row of the current run of equal hours. With hours 08, 09, 09, 09, 10 it becomes 1 at
    // the second row, and at row 3 the span covers 3 - 1 + 1 = 3 rows.
    int runStart = 0;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const DayRow& row = m_rows[size_t(r)];
        const ItemColours colour = DesignColours(AppointmentDay::HourColour(row.hour));
        auto* hour = cellItem(u"%1"_s.arg(row.hour, 2, 10, QLatin1Char('0')), face);
        hour->setFont(bold);
        hour->setTextAlignment(Qt::AlignCenter);
        hour->setData(Qt::UserRole, row.id);
        Grid->setItem(r, 0, hour);
        auto* minute = cellItem(row.minute, face);
        minute->setTextAlignment(Qt::AlignCenter);
        Grid->setItem(r, 1, minute);
        auto* alarm = cellItem(QString(), colour);
        // A row whose id is not above 0 is an hour without an appointment and gets no alarm icon.
        if (row.id > 0)
            alarm->setIcon(AppIcon(row.alarm ? u"alarm"_s : u"noalarm"_s));
        Grid->setItem(r, 2, alarm);
        Grid->setItem(r, 3, cellItem(row.subject, colour));
        // The hour shows once over its appointments.
        if (r > 0 && m_rows[size_t(r - 1)].hour != row.hour)
            runStart = r;
        // The test for the last row comes first, so r + 1 is not read past the end of m_rows. A
        // run of one row is left without a span.
        const bool lastOfRun = r + 1 == int(m_rows.size()) || m_rows[size_t(r + 1)].hour != row.hour;
        if (lastOfRun && r > runStart)
            Grid->setSpan(runStart, 0, r - runStart + 1, 1);
    }
    Grid->setUpdatesEnabled(true);
}

// An empty grid has current row -1; the range check turns that into 0, the same value BeginEdit
// takes for a new appointment.
qint64 AppointmentListWindow::selectedId() const
{
    const int r = Grid->currentRow();
    return r >= 0 && r < int(m_rows.size()) ? m_rows[size_t(r)].id : 0;
}

int AppointmentListWindow::selectedHour() const
{
    const int r = Grid->currentRow();
    return r >= 0 && r < int(m_rows.size()) ? m_rows[size_t(r)].hour : 0;
}

void AppointmentListWindow::showSelected()
{
    if (Grid->currentRow() < 0)
        return;
    const qint64 id = selectedId();
    const bool onAppointment = id > 0;
    // Editing and removing need an appointment under the cursor and a locked frame, so
    // LockEditFrame has to disable frEdit before it calls this method.
    for (QAction* action : {btnEdit, mnEdit, btnRemove, mnRemove})
        action->setEnabled(onAppointment && !IsEditing());
    if (!m_editing.isEmpty())
        return;
    // The setters below fire change signals; the flag keeps frameChanged from taking them for
    // edits by the user.
    m_filling = true;
    if (!onAppointment) {
        txtSubject->setText(QString());
        cmbType->setCurrentIndex(0);
        dtDate->setDate(ChosenDay());
        dtTime->setTime(QTime(selectedHour(), 0, 0));
        cmbAlarm->setCurrentIndex(0);
        txtNotes->setPlainText(QString());
    } else {
        // Looked up by id, not by row number: m_rows also holds hours without an appointment, so
        // its positions do not match those in m_day.
        for (const Appointment& a : m_day) {
            if (a.app_id != id)
                continue;
            txtSubject->setText(NullToEmpty(a.app_subject).toString());
            txtNotes->setPlainText(NullToEmpty(a.app_notes).toString());
            dtDate->setDate(a.app_date);
            dtTime->setTime(a.app_time);
            cmbType->setCurrentIndex(a.app_type == 0 ? 0 : 1);
            // A notice another program wrote, which the box does not offer, leaves the box as it was.
            if (const int entry = AppointmentDay::AlarmEntry(a.app_notify); entry >= 0)
                cmbAlarm->setCurrentIndex(entry);
            break;
        }
    }
    m_filling = false;
}

// For an existing id the fields are not loaded here: showSelected has already filled them from the
// current row, so the id passed must be that row's. For 0 the fields get the defaults of a new
// appointment at the selected hour.
void AppointmentListWindow::BeginEdit(qint64 id)
{
    m_editing = QString::number(id);
    m_alarmTouched = false;
    // The consent to overwrite belongs to one edit; left over, it would replace the version that
    // the next save should carry.
    m_overwrite.reset();
    m_editedRow = {};
    // Keeps the row as it was read with the day, row_version included, so the save can carry the
    // version the user has actually seen.
    for (const Appointment& a : m_day)
        if (a.app_id == id)
            m_editedRow = a;
    if (id == 0) {
        m_filling = true;
        txtSubject->setText(QString());
        cmbType->setCurrentIndex(0);
        dtDate->setDate(ChosenDay());
        dtTime->setTime(QTime(selectedHour(), 0, 0));
        txtNotes->setPlainText(QString());
        cmbAlarm->setCurrentIndex(AppointmentDay::NewAlarmEntry);
        m_filling = false;
    }
    // Comes after the filling and turns cmdSave off, so a frame that was opened and left unchanged
    // cannot be saved.
    UnlockEditFrame();
    txtSubject->setFocus();
}

// The grid, the day arrows and the calendar are frozen so that the chosen day and the current row
// stay those of the appointment under edit.
void AppointmentListWindow::UnlockEditFrame()
{
    frEdit->setEnabled(true);
    cmdSave->setEnabled(false);
    cmdCancel->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{Grid, cmdPrev, cmdNext, dtMonth})
        w->setEnabled(false);
    for (QAction* action : {mnAddNew, mnEdit, mnRemove, btnAdd, btnEdit, btnRemove})
        action->setEnabled(false);
}

// Whoever ends an edit clears m_editing first, otherwise showSelected returns early and the typed
// text stays in the fields.
void AppointmentListWindow::LockEditFrame()
{
    frEdit->setEnabled(false);
    cmdSave->setEnabled(false);
    cmdCancel->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Grid, cmdPrev, cmdNext, dtMonth})
        w->setEnabled(true);
    // Adding is possible on any row; editing and removing depend on the row, so their actions are
    // left to showSelected.
    btnAdd->setEnabled(true);
    mnAddNew->setEnabled(true);
    showSelected();
}

// A change by the user makes the save available; typing the old text back does not take it away
// again.
void AppointmentListWindow::frameChanged()
{
    if (!m_filling)
        cmdSave->setEnabled(frEdit->isEnabled());
}

void AppointmentListWindow::showAlarm(int entry)
{
    picAlarm->setPixmap(AppIcon(entry == 0 ? u"noalarm"_s : u"alarm"_s).pixmap(16, 16));
}

void AppointmentListWindow::SaveAppointment()
{
    // Trimming serves the test alone: the subject is stored as typed, outer spaces included.
    if (txtSubject->text().trimmed().isEmpty()) {
        MsgBox(u"Δεν έχετε πληκτρολογήσει το θέμα της υπενθύμισης."_s, MsgIcon::Warning, MsgButtons::Ok, kCaption);
        txtSubject->setFocus();
        return;
    }
    Appointment a;
    a.app_id = m_editing.toLongLong();
    a.app_subject = txtSubject->text();
    a.app_type = cmbType->currentIndex();
    a.app_date = dtDate->date();
    // Rebuilt from hour and minute, so 14:35:20 is stored as 14:35:00.
    a.app_time = QTime(dtTime->time().hour(), dtTime->time().minute());
    a.app_notes = txtNotes->toPlainText();
    a.app_notify = AppointmentDay::AlarmMinutes(cmbAlarm->currentIndex());
    try {
        // Another station's or Brinomel's write since the frame was filled is overwritten only when
        // the user says so; else the stored day is shown again, or the frame stays as typed.
        const bool saved = SaveAskingOnConflict(
            [this, &a] {
                // The version agreed to wins over the one read with the day: with 7 read and 9
                // agreed to, the save carries 9.
                a.row_version = m_overwrite.value_or(m_editedRow.row_version);
                AppointmentDay::Save(*dbAppointments, a);
                return true;
            },
            m_overwrite, [this] { endEdit(); });
        // If the stored day was shown again, endEdit has already run through the callback;
        // otherwise the frame must stay open. Neither case may go on to the call below.
        if (!saved)
            return;
    } catch (const DatabaseError& e) {
        MsgBox(u"Σφάλμα: "_s + QString::number(e.code()) + u"\n"_s + DescribeForUser(e), MsgIcon::Warning,
               MsgButtons::Ok, kCaption);
        // The frame stays open with what was typed, so the user can try again or cancel.
        return;
    }
    endEdit();
}

// The grid has to be enabled before the reload, because LoadDay gives it the focus and a disabled
// widget does not take it. The chosen day is kept: an appointment moved from the 5th to the 7th
// disappears from the grid of the 5th.
void AppointmentListWindow::endEdit()
{
    m_editing.clear();
    LockEditFrame();
    reloadDay();
}

// The ISO text of a date is not empty, so the cleared m_shownDay cannot match and LoadDay queries
// again.
void AppointmentListWindow::reloadDay()
{
    m_shownDay.clear();
    LoadDay();
}

void AppointmentListWindow::RemoveAppointment()
{
    const qint64 id = selectedId();
    // The method is public and can be called while its action is disabled, so it checks for an
    // appointment itself.
    if (id < 1)
        return;
    if (MsgBox(u"Πρόκειται να διαγράψετε την επιλεγμένη υπενθύμιση.\nΘέλετε να συνεχίσετε;"_s, MsgIcon::Question,
               MsgButtons::YesNo, u"Διαγραφή Υπενθύμισης"_s)
        != MsgResult::Yes)
        return;
    AppointmentDay::Remove(*dbAppointments, id);
    reloadDay();
}

void AppointmentListWindow::RemoveOldAppointments()
{
    const QDate day = ChosenDay();
    QString text = u"Αυτή η διαδικασία θα διαγράψει όλες τις υπενθυμίσεις που έχετε καταχωρήσει πριν από\nτις "_s
        + FormatShortDate(day) + u"."_s;
    // With the 12th chosen on the 10th, today lies before the limit and the text warns of it. With
    // today itself chosen the limit is today, and no warning is added.
    if (day > Today())
        text += u"\nΠροσοχή! Θα διαγραφούν και οι σημερινές υπενθυμίσεις."_s;
    text += u"\nΘέλετε να συνεχίσετε;"_s;
    if (MsgBox(text, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    const int removed = AppointmentDay::RemoveOlder(*dbAppointments, day);
    if (removed > 0)
        MsgBox(removed == 1 ? u"Διαγράφτηκε 1 υπενθύμιση."_s
                            : u"Διαγράφτηκαν συνολικά "_s + QString::number(removed) + u" υπενθυμίσεις."_s,
               MsgIcon::Information);
    else
        MsgBox(u"Δεν βρέθηκαν παλαιότερες υπενθυμίσεις για διαγραφή."_s, MsgIcon::Information);
}

void AppointmentListWindow::PrintList()
{
    // PrintBody asks for notes by id, and each request reads the record from the database. One
    // deleted since the day was loaded gives empty notes instead of an error.
    QString body = AppointmentDay::PrintBody(m_rows, [](qint64 id) {
        const auto one = AppointmentDay::LoadOne(*dbAppointments, id);
        return one ? NullToEmpty(one->app_notes).toString() : QString();
    });
    PrintPreviewWindow::PrintDocument(body, u"ΛΙΣΤΑ ΥΠΕΝΘΥΜΗΣΕΩΝ ΗΜΕΡΑΣ - "_s + AppointmentDay::LongDayText(ChosenDay()), 10,
                                      false);
}

// The arrows stay inside the month: on the 1st the date is left alone and LoadDay returns at once.
// On other days setSelectedDate has already loaded the day through its signal, and the call below
// finds it shown.
void AppointmentListWindow::previousDay()
{
    const QDate day = ChosenDay();
    if (day.day() > 1)
        dtMonth->setSelectedDate(day.addDays(-1));
    LoadDay();
}

// Stops at the last day of the month: in April the 29th moves to the 30th, and the 30th stays.
void AppointmentListWindow::nextDay()
{
    const QDate day = ChosenDay();
    if (day.day() < day.daysInMonth()) {
        dtMonth->setSelectedDate(day.addDays(1));
        LoadDay();
    }
}

void AppointmentListWindow::reminderChanged(const QString& value)
{
    if (value.isEmpty())
        return;
    // Outside an edit there is no typed text to lose, so the whole day is read again.
    if (!IsEditing()) {
        reloadDay();
        return;
    }
    // Brinomel may have switched off the alarm of the appointment being edited: the box follows it
    // unless the user has chosen an alarm himself, so the save does not ring the alarm again.
    const qint64 id = m_editing.toLongLong();
    // Id 0 is a new appointment, which has no stored row to follow.
    if (id < 1 || m_alarmTouched)
        return;
    try {
        if (const auto stored = AppointmentDay::LoadOne(*dbAppointments, id))
            if (const int entry = AppointmentDay::AlarmEntry(stored->app_notify); entry >= 0) {
                // Keeps frameChanged quiet, so an alarm switched off from outside does not enable
                // cmdSave by itself.
                m_filling = true;
                cmbAlarm->setCurrentIndex(entry);
                m_filling = false;
                // The frame shows the switch-off now; when nothing else changed, the save is no
                // conflict. A change of another station as well is still asked about.
                if (AppointmentDay::OnlyNoticeDiffers(m_editedRow, *stored))
                    m_editedRow = *stored;
            }
    } catch (const DatabaseError&) {
        // The next full reload shows Brinomel's change.
    }
}

// Goes through the main window's action by its object name and does nothing when MainItem finds
// none.
void AppointmentListWindow::startReminder()
{
    // The main window's own command starts Brinomel, with its message when the file is missing.
    if (QAction* start = MainItem(u"mnOpenEstateAlarm"_s))
        start->trigger();
}

void AppointmentListWindow::closeEvent(QCloseEvent* event)
{
    // Closing lets go of Brinomel for good: the link is not tried again.
    m_link.StopFollowing();
    QMainWindow::closeEvent(event);
}
