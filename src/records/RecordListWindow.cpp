#include "records/RecordListWindow.h"
#include "records/MainWindowHooks.h"
#include "core/Icons.h"
#include "records/RecordDialog.h"
#include "records/SheetExport.h"
#include "widgets/BorrowedControlList.h"
#include "widgets/AccessibleNames.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/RunningJob.h"
#include "platform/desktop/WindowRegistry.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QTreeView>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

void ShowListWindow(QWidget* window)
{
    QMdiArea* area = MainWindowHooks::Get().area;
    QMdiSubWindow* sub = nullptr;
    if (area && !qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub = area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // A list window no larger than the area it opens in, so its status bar shows, and wide enough
        // for every button of its tool bar where the area has the room.
        QSize size = window->size();
        if (const auto* bar = window->findChild<QToolBar*>())
            size.setWidth(std::max(size.width(), bar->sizeHint().width()));
        sub->resize(size.grownBy(sub->contentsMargins()).boundedTo(area->viewport()->size()));
    }
    NameControls(window);
    window->show();
    if (sub) {
        // The area places a new window below and right of the last one: moved back as far as needed,
        // it shows whole instead of running past the area's edge.
        const QSize room = area->viewport()->size();
        sub->move(std::max(0, std::min(sub->x(), room.width() - sub->width())),
                  std::max(0, std::min(sub->y(), room.height() - sub->height())));
    }
    WindowRegistry::BringToFront(window);
}

namespace RecordListWindow {

QVBoxLayout* SetUp(QWidget* window, const QString& name, const QString& title, int widthTwips, int heightTwips)
{
    window->setObjectName(name);
    WindowRegistry::Register(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Its list may be loading: the window goes once the load has returned.
    CloseAfterJobs(window);
    window->setWindowTitle(title);
    window->resize(twips(widthTwips), twips(heightTwips));
    auto* top = new QVBoxLayout(window);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    return top;
}

namespace {

// A list's tool bar shows each caption under its picture where the window has the room, and the
// pictures alone (the caption staying the tool tip's and the screen reader's) where it has not,
// as on a scaled screen: no button falls behind the bar's extension arrow.
class ListToolBar : public QToolBar
{
public:
    using QToolBar::QToolBar;

protected:
    bool event(QEvent* event) override
    {
        const bool done = QToolBar::event(event);
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            fit();
        return done;
    }

private:
    void fit()
    {
        // Until the bar shows, the window is sized by the captioned bar's width.
        if (!isVisible())
            return;
        if (toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            m_captioned = sizeHint().width();
        const Qt::ToolButtonStyle wanted = width() >= m_captioned ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
        if (wanted != toolButtonStyle())
            setToolButtonStyle(wanted);
    }

    int m_captioned = 0;
};

} // namespace

QToolBar* AddToolBar(QVBoxLayout* top, const char* name, std::initializer_list<Tool> tools)
{
    auto* bar = new ListToolBar;
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setMinimumHeight(twips(540));
    for (const Tool& t : tools) {
        // The style has no printer among its pictures: a print button shows the program's own.
        const QIcon icon = qstrcmp(t.key, "print") == 0 ? AppIcon(QStringLiteral("print"))
                                                        : top->parentWidget()->style()->standardIcon(t.icon);
        QAction* a = bar->addAction(icon, t.caption);
        a->setObjectName(QString::fromLatin1(t.key));
        a->setToolTip(t.tip);
        QObject::connect(a, &QAction::triggered, a, [command = t.command] { command(); });
    }
    top->addWidget(bar);
    return bar;
}

QAction* AddExportTool(QToolBar* bar, const QTreeView* view, const QString& name, const QList<QAction*>& more)
{
    QAction* sheet = SheetExportAction(bar, view, name);
    QAction* button = more.isEmpty() ? sheet : new QAction(bar);
    if (!more.isEmpty()) {
        auto* menu = new QMenu(bar);
        menu->setObjectName(QStringLiteral("mnExport"));
        menu->addAction(sheet);
        menu->addSeparator();
        for (QAction* a : more)
            menu->addAction(a);
        button->setMenu(menu);
    }
    button->setIcon(bar->style()->standardIcon(QStyle::SP_DialogSaveButton));
    button->setText(QStringLiteral("Εξαγωγή"));
    button->setToolTip(more.isEmpty() ? sheet->text() : QStringLiteral("Εξαγωγή σε άλλα προγράμματα"));
    button->setObjectName(QStringLiteral("export"));
    bar->addAction(button);
    if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(button)); tool && !more.isEmpty())
        tool->setPopupMode(QToolButton::InstantPopup);
    return button;
}

QHBoxLayout* AddSearchRow(QVBoxLayout* top, const char* pictureName, const QString& label)
{
    auto* frSearch = new QWidget;
    frSearch->setObjectName(QStringLiteral("frSearch"));
    auto* search = new QHBoxLayout(frSearch);
    search->setContentsMargins(6, 0, 6, 0);
    auto* picture = new QLabel;
    picture->setObjectName(QString::fromLatin1(pictureName));
    picture->setToolTip(QStringLiteral("Εύρεση"));
    picture->setPixmap(top->parentWidget()->style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
    search->addWidget(picture);
    search->addWidget(new QLabel(label));
    top->addWidget(frSearch);
    return search;
}

QLabel* AddStatusBar(QVBoxLayout* top)
{
    auto* sBar = new QStatusBar;
    sBar->setObjectName(QStringLiteral("sBar"));
    auto* panel = new QLabel;
    sBar->addWidget(panel);
    top->addWidget(sBar);
    return panel;
}

void AddFilteredList(QVBoxLayout* top, QWidget* filter, int filterTwips, QWidget* list)
{
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    // A panel that needs more room for its texts than the design's width keeps it.
    filter->setFixedWidth(std::max(twips(filterTwips), filter->minimumWidth()));
    body->addWidget(filter);
    body->addWidget(list, 1);
    top->addLayout(body, 1);
}

QWidget* AddFilterStatus(QLabel* panel1)
{
    auto* text = new QLabel(QStringLiteral("Εμφάνιση βάση φίλτρου"));
    text->setObjectName(QStringLiteral("sBarPanel2"));
    text->setToolTip(text->text());
    auto* picture = new QLabel;
    picture->setPixmap(AppIcon(QStringLiteral("search")).pixmap(16, 16));
    auto* panel = new QWidget;
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(picture);
    layout->addWidget(text);
    static_cast<QStatusBar*>(panel1->parentWidget())->addWidget(panel, 1);
    panel->setVisible(false);
    return panel;
}

QObject* Item(const char* name)
{
    return MainItem(QString::fromLatin1(name));
}

QObject* Button(const QToolBar* bar, const char* key)
{
    const QString name = QString::fromLatin1(key);
    QAction* button = bar->findChild<QAction*>(name);
    if (!button)
        NoteMissedRoute(name);
    return button;
}

void Borrow(BorrowedControlList& borrowed, const QString& key, QList<QObject*> controls)
{
    controls.removeAll(nullptr);
    borrowed.Add(key, controls);
}

void ShowMenu(const QString& menuName, BorrowedControlList& borrowed)
{
    QMenu* menu = MainMenu(menuName);
    if (!menu)
        return;
    borrowed.setVisible(QStringLiteral("list"), false);
    menu->exec(QCursor::pos());
    borrowed.setVisible(QStringLiteral("list"), true);
}

void SendMailTo(const QString& mail, const QString& missing, const QString& title)
{
    if (!mail.contains(u'@')) {
        MsgBox(missing, MsgIcon::Warning, MsgButtons::Ok, title);
        return;
    }
    OpenMailAddress(mail);
}

}
