#pragma once
// The publishing manager: every advertisement on the web site, and every one the user brings in,
// in two tabs (estates, requests); the user marks what the next run adds, updates or withdraws,
// sets an estate's promotion and its place in the site's list, and starts the run. One window,
// shown without being modal and reused by every opener.

#include "webpublish/PublishListView.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class TBarText;

class WebPublishWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The open window, or a new one (loaded with both lists).
    static WebPublishWindow* shared();
    static bool IsOpen();

    void PublishItem(const QList<qint32>& PubIDs, WebTable ItemType);
    void SetLanguageMenus();
    PublishListView* pList(int index) const { return index == 0 ? m_estates : m_requests; }
    int CurrentTab() const { return m_tab; }
    bool Busy() const { return m_busy; }
    // A menu item or button by its name, for the tests.
    QAction* Action(const QString& name) const;

    void UpdateActionMenus();
    void mnUpdate_Click();
    void mnRemove_Click();
    void mnUndo_Click();
    void mnPromFirstPage_Click();
    void mnPromAllPages_Click();
    void mnMoveFirst_Click();
    void mnMoveLast_Click();
    void mnExecute_Click();
    void mnEdit_Click();
    // The estate (first tab) or request of that id in its editor.
    void EditItem(qint32 id);
    void SwitchLanguage(const QString& code);
    void TabStrip_Click(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit WebPublishWindow(QWidget* parent = nullptr);
    void load();
    QAction* addAction(QMenu* menu, const QString& name, const QString& text, void (WebPublishWindow::*slot)());
    void mark(const PublishItemPtr& item);
    void showPopup(int button);
    void search();

    PublishListView* m_estates;
    PublishListView* m_requests;
    QStackedWidget* m_pages;
    QTabBar* TabStrip;
    TBarText* txtCode;
    QMenu* mnAction;
    // The Action menu's items and the tool bar's buttons that follow the selected item.
    QAction *mnUpdate, *mnRemove, *mnUndo, *mnPromFirstPage, *mnPromAllPages, *mnMoveFirst, *mnMoveLast, *mnEdit;
    QAction *btnUpdate, *btnRemove, *btnUndo, *btnEdit;
    // What the right-click menu leaves out: the run and the exit, with the lines above them.
    QList<QAction*> m_windowOnly;
    QMenu* m_langMenu;
    QToolButton* m_langButton;
    QAction* m_langAction;
    QAction* m_langSep;
    QLabel* m_panel1;
    QLabel* m_panel2;
    int m_tab = 0;
    bool m_busy = false;
    QString m_language = QStringLiteral("GR");
};
