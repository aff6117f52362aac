#include "adverts/PrintPreviewWindow.h"
#include "adverts/FindBar.h"
#include "adverts/PrintPage.h"
#include "records/ExportFile.h"
#include "records/RecordDialog.h"
#include "platform/desktop/MsgBox.h"
#include "widgets/WaitCursor.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCaption = u"Εκτύπωση Εγγράφου"_s;
QPointer<PrintPreviewWindow> g_window;

// Qt's print dialog opens its printer's properties at the size their pages ask for, which on a
// scaled screen runs a few points past its edge. While the print dialog is open, a window it opens
// is made no larger than the screen's free area, as far as its controls let it shrink, and moved
// onto it.
class WithinScreen : public QObject
{
public:
    explicit WithinScreen(QDialog* dialog) : m_dialog(dialog) { qApp->installEventFilter(this); }
    ~WithinScreen() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (watched == m_dialog)
                showFileName();
            else if (auto* window = qobject_cast<QDialog*>(watched); window && opensFrom(window))
                fit(window);
        }
        return false;
    }

private:
    bool opensFrom(const QWidget* window) const
    {
        for (const QWidget* up = window->parentWidget(); up; up = up->parentWidget())
            if (up == m_dialog)
                return true;
        return false;
    }
    // Printing to a file offers a file in the user's home folder, whose path the field would cut
    // when the home lies deep: the field widens to the path, as far as the screen has room.
    void showFileName()
    {
        auto* edit = m_dialog->findChild<QLineEdit*>(u"filename"_s);
        const QScreen* screen = m_dialog->screen();
        if (!edit || !screen || edit->text().isEmpty())
            return;
        const QFontMetrics metrics = edit->fontMetrics();
        // What the field keeps beside its text: its frame, its margins and the cursor.
        const int kept = edit->sizeHint().width() - metrics.horizontalAdvance(u'x') * 17;
        const int short_ = metrics.horizontalAdvance(edit->text()) + kept - edit->width();
        const int room = screen->availableGeometry().width() - m_dialog->frameGeometry().width();
        if (short_ <= 0 || room <= 0)
            return;
        edit->setMinimumWidth(edit->width() + std::min(short_, room));
        m_dialog->resize(m_dialog->width() + std::min(short_, room), m_dialog->height());
        fit(m_dialog);
    }

    static void fit(QWidget* window)
    {
        const QScreen* screen = window->screen();
        if (!screen)
            return;
        const QSize size = FitScreen(window, window->size());
        if (size != window->size())
            window->resize(size);
        const QRect room = screen->availableGeometry();
        window->move(std::clamp(window->x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())),
                     std::clamp(window->y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }

    QDialog* m_dialog;
};

// Printing to a file writes where the user names: a name that leads onto the office's own files is
// refused before Qt asks whether to replace it (which it does as its print button is pressed, before
// the dialog is accepted), and the dialog stays open for another.
class GuardedPrintDialog : public QPrintDialog
{
public:
    GuardedPrintDialog(QPrinter* printer, QWidget* owner) : QPrintDialog(printer, owner)
    {
        auto* buttons = findChild<QDialogButtonBox*>();
        if (!buttons)
            return;
        disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (refused())
                return;
            // Qt's own checks of the fields, its question among them, and then the accept.
            if (!QMetaObject::invokeMethod(this, "_q_checkFields"))
                QPrintDialog::accept();
        });
    }

    void accept() override
    {
        if (!refused())
            QPrintDialog::accept();
    }

private:
    bool refused()
    {
        const auto* edit = findChild<QLineEdit*>(u"filename"_s);
        if (!edit || !edit->isEnabled() || edit->text().isEmpty())
            return false;
        const QString refusal = ExportFile::Refusal(edit->text());
        if (!refusal.isEmpty())
            MsgBox(refusal, MsgIcon::Critical, MsgButtons::Ok, windowTitle());
        return !refusal.isEmpty();
    }
};

} // namespace

PrintPreviewWindow* PrintPreviewWindow::Instance()
{
    return g_window;
}

PrintPreviewWindow& PrintPreviewWindow::shared()
{
    if (!g_window)
        g_window = new PrintPreviewWindow;
    return *g_window;
}

PrintPreviewWindow::PrintPreviewWindow() : QMainWindow(nullptr)
{
    setObjectName(u"frmPrint"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    setFont(font);
    WindowRegistry::Register(this);

    const auto action = [](QMenu* menu, const char* name, const QString& text, const QKeySequence& keys) {
        auto* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        return a;
    };
    QMenu* file = menuBar()->addMenu(u"&Αρχείο"_s);
    file->setObjectName(u"mnFile"_s);
    QAction* mnPrint = action(file, "mnPrint", u"&Εκτύπωση"_s, QKeySequence(u"Ctrl+P"_s));
    file->addSeparator();
    QAction* mnClose = action(file, "mnClose", u"&Κλείσιμο"_s, QKeySequence(u"Ctrl+F4"_s));
    QMenu* edit = menuBar()->addMenu(u"&Επεξεργασία"_s);
    edit->setObjectName(u"mnEdit"_s);
    QAction* mnFind = action(edit, "mnFind", u"Εύρεση"_s, QKeySequence(u"Ctrl+F"_s));
    edit->addSeparator();
    QAction* mnCut = action(edit, "mnCut", u"Α&ποκοπή"_s, QKeySequence(u"Ctrl+X"_s));
    QAction* mnCopy = action(edit, "mnCopy", u"&Αντιγραφή"_s, QKeySequence(u"Ctrl+C"_s));
    QAction* mnPaste = action(edit, "mnPaste", u"&Επικόλληση"_s, QKeySequence(u"Ctrl+V"_s));
    edit->addSeparator();
    QAction* mnSelectAll = action(edit, "mnSelectAll", u"Επ&ιλογή Όλων"_s, QKeySequence(u"Ctrl+A"_s));

    // The bars' titles are what the window's context menu lists to show or hide them.
    auto* tBar = addToolBar(u"Εκτύπωση"_s);
    tBar->setObjectName(u"tBar"_s);
    tBar->setMovable(false);
    tBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* print = tBar->addAction(QIcon::fromTheme(u"document-print"_s), u"Εκτύπωση"_s);
    print->setObjectName(u"Print"_s);
    print->setToolTip(u"Εκτύπωση εγγράφου (Ctrl+P)"_s);
    connect(print, &QAction::triggered, mnPrint, &QAction::trigger);
    auto* tBarEdit = addToolBar(u"Επεξεργασία"_s);
    tBarEdit->setObjectName(u"tBarEdit"_s);
    tBarEdit->setMovable(false);
    tBarEdit->addSeparator();
    const auto editButton = [&](const char* key, const char* theme, const QString& text, const QString& tip, QAction* target) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(theme));
        QAction* b = tBarEdit->addAction(icon, icon.isNull() ? text : QString());
        b->setObjectName(QString::fromLatin1(key));
        b->setToolTip(tip);
        connect(b, &QAction::triggered, target, &QAction::trigger);
    };
    editButton("btnCut", "edit-cut", u"Αποκοπή"_s, u"Αποκοπή (Ctrl+X)"_s, mnCut);
    editButton("btnCopy", "edit-copy", u"Αντιγραφή"_s, u"Αντιγραφή (Ctrl+C)"_s, mnCopy);
    editButton("btnPaste", "edit-paste", u"Επικόλληση"_s, u"Επικόλληση (Ctrl+V)"_s, mnPaste);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(twips(30), 0, twips(30), 0);
    layout->setSpacing(0);
    DHtml = new QTextEdit(central);
    DHtml->setObjectName(u"DHtml"_s);
    DHtml->setAcceptRichText(true);
    layout->addWidget(DHtml, 1);
    m_findBar = new FindBar(DHtml, central);
    layout->addWidget(m_findBar);
    setCentralWidget(central);
    statusBar()->setObjectName(u"sBar"_s);

    connect(mnPrint, &QAction::triggered, this, &PrintPreviewWindow::Print);
    connect(mnClose, &QAction::triggered, this, &QWidget::close);
    connect(mnFind, &QAction::triggered, this, &PrintPreviewWindow::Find);
    connect(mnCut, &QAction::triggered, DHtml, &QTextEdit::cut);
    connect(mnCopy, &QAction::triggered, DHtml, &QTextEdit::copy);
    connect(mnPaste, &QAction::triggered, DHtml, &QTextEdit::paste);
    connect(mnSelectAll, &QAction::triggered, DHtml, &QTextEdit::selectAll);

    resize(twips(10215), twips(8160));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void PrintPreviewWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

// Esc closes the preview as it closes the program's dialogs; the find bar takes it first while it has
// the focus, and only hides itself.
void PrintPreviewWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void PrintTextDocument(QTextEdit* document, QWidget* owner)
{
    QPrinter printer;
    GuardedPrintDialog dialog(&printer, owner);
    const WithinScreen keep(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printed to a file: the pages are made in a folder of the program's own and written to the name
    // as every export writes, checked again as it is written, so a name that leads onto the office's
    // own files by now is still refused.
    const QString file = printer.outputFileName();
    if (file.isEmpty()) {
        document->print(&printer);
        return;
    }
    const QTemporaryDir pages;
    const QString made = pages.filePath(QStringLiteral("pages.pdf"));
    QFile printed(made);
    if (pages.isValid()) {
        printer.setOutputFileName(made);
        document->print(&printer);
    }
    if (!pages.isValid() || !printed.open(QIODevice::ReadOnly)) {
        MsgBox(QStringLiteral("Το αρχείο «%1» δεν γράφτηκε: οι σελίδες δεν έγιναν (ο προσωρινός φάκελος δεν γράφεται).")
                   .arg(QDir::toNativeSeparators(file)),
               MsgIcon::Critical);
        return;
    }
    ExportFile::SaveShowingError(file, [&printed](QIODevice& out) { return out.write(printed.readAll()) >= 0; });
}

void PrintPreviewWindow::Print()
{
    PrintTextDocument(DHtml, this);
}

void PrintPreviewWindow::Find()
{
    m_findBar->Open();
}

void PrintPreviewWindow::showPage(const QString& page, bool modal)
{
    {
        WaitCursor wait;
        // The document is set in one step, so the window shows the finished page at once.
        DHtml->setHtml(page);
    }
    const Qt::WindowModality modality = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != modality) {
        // Qt takes a new modality only while the window is hidden.
        const bool shown = isVisible();
        if (shown)
            hide();
        setWindowModality(modality);
    }
    show();
    raise();
    activateWindow();
    if (!modal)
        return;
    QEventLoop loop;
    connect(this, &PrintPreviewWindow::Closed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void PrintPreviewWindow::PrintDocument(QString& Data, const QString& PageTitle, int CellFont, bool ShowModal)
{
    PrintPreviewWindow& w = shared();
    if (!PageTitle.isEmpty())
        w.setWindowTitle(w.windowTitle() + u": "_s + PageTitle);
    Data = DocumentPage(Data, PageTitle, CellFont);
    w.showPage(Data, ShowModal);
}

void PrintPreviewWindow::PrintRecord(QString& Data, const QString& PageTitle, int CellFont, int TextFont)
{
    PrintPreviewWindow& w = shared();
    Data = RecordPage(Data, PageTitle, CellFont, TextFont);
    w.showPage(Data, true);
}

PreviewCapture& PreviewCapture::Get()
{
    static PreviewCapture capture;
    return capture;
}

void PreviewDocument(const QString& data, const QString& title, int cellFont, bool modal)
{
    if (PreviewCapture::Get().document)
        return PreviewCapture::Get().document(data, title, cellFont, modal);
    QString page = data;
    PrintPreviewWindow::PrintDocument(page, title, cellFont, modal);
}

void PreviewRecord(const QString& data, const QString& title, int cellFont, int textFont)
{
    if (PreviewCapture::Get().record)
        return PreviewCapture::Get().record(data, title, cellFont, textFont);
    QString page = data;
    PrintPreviewWindow::PrintRecord(page, title, cellFont, textFont);
}
