/*
 * Builds the common frame of the two finder windows and routes their commands. The constructor
 * creates the controls and connects each button and menu item to a virtual method; the derived
 * window then creates its list and hands it over through BindList. From then on the list's signals
 * refresh the enabled commands and the row count, and SelectedID reads the current row from it.
 * Closing calls the derived Unload once. MatchListHead builds the HTML box both windows print
 * above their lists.
 */
#include "requests/FinderWindow.h"
#include "widgets/AccessibleNames.h"
#include "core/Icons.h"
#include "core/TextHelpers.h"
#include "filter/FilterPanel.h"
#include "records/RecordList.h"
#include "records/RecordListWindow.h"
#include "records/SheetExport.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The currency button shows what it switches between; the program's pictures have no coin.
QIcon CurrencyIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setBold(true);
    // Set in pixels rather than points, so the sign fits the 24-pixel picture whatever the
    // screen's resolution.
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(0, 110, 0));
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, u"€"_s);
    return QIcon(pixmap);
}

} // namespace

// The virtual commands are called only from lambdas that run when an action is triggered, by which
// time the derived object is complete. Calling one directly in this constructor would hit a pure
// virtual method.
FinderWindow::FinderWindow(const QString& name, int widthTwips, int heightTwips, const Texts& texts)
{
    QVBoxLayout* top = RecordListWindow::SetUp(this, name, QString(), widthTwips, heightTwips);
    setWindowIcon(AppIcon(u"app"_s));
    // Narrower than this the list's columns cannot be read.
    setMinimumWidth(twips(9870));

    auto* cBar = new QFrame;
    cBar->setObjectName(u"cBar"_s);
    cBar->setFrameShape(QFrame::StyledPanel);
    m_cBar = new QVBoxLayout(cBar);
    m_cBar->setContentsMargins(2, 2, 2, 2);
    m_cBar->setSpacing(2);
    tBar = new QToolBar;
    tBar->setObjectName(u"tBar"_s);
    tBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tBar->setIconSize(QSize(24, 24));
    // The action gets an empty text because the bar shows icons only; the key becomes its object
    // name and the tip is what the user reads.
    const auto tool = [this](const QString& key, const QIcon& icon, const QString& tip) {
        QAction* a = tBar->addAction(icon, QString());
        a->setObjectName(key);
        a->setToolTip(tip);
        return a;
    };
    m_edit = tool(u"edit"_s, AppIcon(u"edit"_s), texts.editTip);
    m_client = tool(u"client"_s, AppIcon(u"clients"_s), texts.clientTip);
    QAction* curr = tool(u"curr"_s, CurrencyIcon(), u"Εναλλαγή νομίσματος σε Δραχμές ή Ευρώ"_s);
    QAction* print = tool(u"print"_s, QIcon::fromTheme(u"document-print"_s, style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
                          texts.printTip);
    m_cBar->addWidget(tBar);
    top->addWidget(cBar);

    // The presets are the whole filter: the panel is never shown in these windows.
    ctFilter = new FilterPanel(this);
    List = new QTreeView(this);
    List->setObjectName(u"List"_s);
    List->setAccessibleName(texts.menuTitle);
    RecordListWindow::AddFilteredList(top, ctFilter, 3600, List);
    RecordListWindow::AddExportTool(tBar, List, texts.menuTitle);
    ctFilter->hide();
    sBarPanel = RecordListWindow::AddStatusBar(top);

    m_menu = new QMenu(texts.menuTitle, this);
    m_menu->setObjectName(texts.menuName);
    m_menuOpen = m_menu->addAction(texts.openText);
    m_menuOpen->setObjectName(texts.openName);
    m_menuClient = m_menu->addAction(texts.clientText);
    m_menuClient->setObjectName(texts.clientName);
    m_menu->addSeparator();
    m_menu->addAction(SheetExportAction(this, List, texts.menuTitle));

    // The selection is read when the command is triggered, not when the window is built, so the
    // button and the menu item act on the row current at that moment.
    connect(m_edit, &QAction::triggered, this, [this] { EditRecord(SelectedID()); });
    connect(m_menuOpen, &QAction::triggered, this, [this] { EditRecord(SelectedID()); });
    connect(m_client, &QAction::triggered, this, [this] { ViewClient(); });
    connect(m_menuClient, &QAction::triggered, this, [this] { ViewClient(); });
    connect(curr, &QAction::triggered, this, [this] { SwitchCurrency(); });
    connect(print, &QAction::triggered, this, [this] { PrintMatchList(); });
    // Must come last, as it uses the four actions and the status panel. With no list bound yet, it
    // disables the commands and leaves the status text empty.
    UpdateCommands();
}

QHBoxLayout* FinderWindow::AddSearchBand(const QString& label)
{
    return RecordListWindow::AddSearchRow(m_cBar, "picSearch", label);
}

void FinderWindow::showEvent(QShowEvent* event)
{
    // Done on showing rather than in the constructor, so that fields added by a derived
    // constructor, such as the search field of the estate finder, already exist.
    NameControls(this);
    QWidget::showEvent(event);
}

void FinderWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel) || event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Call it after the list is created and before it is loaded, so that no signal is missed. The
// window does not take ownership here; it only keeps a pointer.
void FinderWindow::BindList(RecordList* list, const QString& countSuffix)
{
    m_list = list;
    m_countSuffix = countSuffix;
    connect(list, &RecordList::Changed, this, &FinderWindow::UpdateCommands);
    connect(list, &RecordList::LeftClick, this, &FinderWindow::UpdateCommands);
    connect(list, &RecordList::RowChanged, this, &FinderWindow::UpdateCommands);
    // A double click passes the id of its own row, while the button and the menu go through
    // SelectedID.
    connect(list, &RecordList::DblClick, this, [this](qint32 id) { EditRecord(id); });
    connect(list, &RecordList::RightClick, this, [this] { m_menu->popup(QCursor::pos()); });
    // Without this m_list would dangle once Unload deletes the list, and a later SelectedID or
    // UpdateCommands would read freed memory.
    connect(list, &QObject::destroyed, this, [this] { m_list = nullptr; });
}

qint32 FinderWindow::SelectedID() const
{
    // The 0 for a missing list is what the callers rely on: they treat only ids above 0 as a row.
    return m_list ? m_list->ItemID() : 0;
}

void FinderWindow::UpdateCommands()
{
    const bool selected = SelectedID() > 0;
    for (QAction* a : {m_edit, m_client, m_menuOpen, m_menuClient})
        a->setEnabled(selected);
    // The suffix brings its own leading blank: 12 rows with " ακίνητα" read "12 ακίνητα".
    sBarPanel->setText(m_list ? QString::number(m_list->ListCount()) + m_countSuffix : QString());
}

void FinderWindow::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        // Set before the call, so that Unload is not started again by a second close event, even
        // if the first attempt failed or is still showing its error.
        m_unloaded = true;
        try {
            Unload();
        } catch (const std::exception& error) {
            ShowUnexpectedError(error);
        }
    }
    event->accept();
}

// Title, labels and list heading go into the HTML as they are and must already be valid markup;
// only the values pass through HtmlText, so data typed by users belongs in the second member of a
// pair. Without rows the result is an empty table between the two headings.
QString MatchListHead(const QString& title, const QList<QPair<QString, QString>>& rows, const QString& listHeading)
{
    QString head = u"<div align='center' class='textb'>"_s + title + u"</div>"_s +
                   u"<table width='100%' border='1' cellspacing='0' cellpadding='5'>"_s;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The first label cell sets the column's width for the rows under it.
        head += (i == 0 ? u"<tr><td width='90' class='textb'>"_s : u"<tr><td class='textb'>"_s) + rows.at(i).first +
                u"</td><td class='text'>"_s + HtmlText(rows.at(i).second) + u"</td></tr>"_s;
    }
    return head + u"</table><br>"_s + u"<div align='center' class='textb'>"_s + listHeading + u"</div><br>"_s;
}
