/*
 * Runs a single rich-text window in which adverts are collected, edited, printed, mailed and kept
 * as HTML files. Menus, toolbar and context menu mostly turn a click into a Command: QueryStatus
 * tells from the text at the cursor whether it is usable or already in force, and Exec carries it
 * out on the QTextEdit. Cursor, selection and format signals lead to displayChanged, which brings
 * the toolbar back in line with the text. The path of the current file and the document's modified
 * flag are shared by opening, saving, starting anew and closing, all of which go through
 * ConfirmSaveChanges before text is dropped.
 */
#include "adverts/AdvertEditor.h"
#include "adverts/FindBar.h"
#include "adverts/PrintPreviewWindow.h"
#include "adverts/SendMail.h"
#include "adverts/Advert.h"
#include "core/TextHelpers.h"
#include "records/ExportFile.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"
#include "widgets/CommonDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cerrno>
#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using Command = AdvertEditor::Command;

namespace {

const QString kCaption = u"Δημοσίευση αγγελιών"_s;
const QStringList kFontNames = {u"Times New Roman"_s, u"Arial"_s, u"Tahoma"_s, u"Courier"_s, u"Verdana"_s, u"Wingdings"_s};
// The point sizes of the HTML font sizes 1 to 7.
const qreal kSizePoints[] = {8, 10, 12, 14, 18, 24, 36};
const QString kFileFilter = u"HTML (*.htm *.html);;Όλα τα αρχεία (*)"_s;

// The window deletes itself when closed. QPointer then turns null by itself, so Instance and
// shared never hand out a dead window.
QPointer<AdvertEditor> g_editor;

// Returns a reference to the one stored chooser, so SetFileChooser can replace it by assigning
// through this call. The bool is true for saving and false for opening, and an empty result means
// the user gave up.
AdvertEditor::FileChooser& fileChooser()
{
    static AdvertEditor::FileChooser chooser = [](bool save, QWidget* owner) {
        if (!save)
            return QFileDialog::getOpenFileName(owner, QString(), QString(), kFileFilter);
        // In the folder of the last export rather than the program's own; the question about an
        // existing file is the program's, asked once the name is known not to be one of the office's.
        QFileDialog d(owner, QString(), ExportFile::LastFolder(), kFileFilter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setOption(QFileDialog::DontConfirmOverwrite);
        return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
    };
    return chooser;
}

// A character format carries a family only where one was set on the text. Elsewhere the fallback,
// which callers take from the document's default font, is what applies.
QString familyOf(const QTextCharFormat& f, const QFont& fallback)
{
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() ? fallback.family() : families.first();
}

// fontPointSize gives 0 when the format sets no size, so 0 stands for "use the default" and not
// for a real size.
qreal pointsOf(const QTextCharFormat& f, const QFont& fallback)
{
    return f.fontPointSize() > 0 ? f.fontPointSize() : fallback.pointSizeF();
}

// True when every character of the selection gives the same value.
template <typename Value>
bool uniformOver(const QTextCursor& c, Value value)
{
    // Without a selection there is just the one format at the cursor, so nothing can differ.
    if (!c.hasSelection())
        return true;
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    // The optional tells "no text seen yet" from a real first value, so an empty family name or a
    // size of 0 is still compared properly.
    std::optional<decltype(value(QTextCharFormat()))> first;
    for (QTextBlock b = c.document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // Positions count from the start of the document and the selection end is exclusive.
            // With a selection from 5 to 10, a fragment covering 0 to 5 ends before it and one
            // starting at 10 lies after it, so both are skipped; one covering 4 to 6 counts.
            if (frag.position() + frag.length() <= from || frag.position() >= to)
                continue;
            const auto v = value(frag.charFormat());
            if (!first)
                first = v;
            else if (*first != v)
                return false;
        }
    }
    // Also reached when the selection covers only empty paragraphs, which have no fragments to
    // compare.
    return true;
}

// "Off" is reported as Enabled and not as Disabled, so a format that is not in force can still be
// switched on.
int latched(bool on)
{
    return on ? AdvertEditor::Latched : AdvertEditor::Enabled;
}

// Called after an open has failed and looks at the disk again to name the cause. The order
// matters: in a missing folder the file is missing too, so the folder has to be tested first to
// give the more exact answer.
QString openReason(const QString& path, QFileDevice::FileError error)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return u"Ο κατάλογος δεν βρέθηκε"_s;
    if (!info.exists())
        return u"Το αρχείο δεν βρέθηκε"_s;
    if (error == QFileDevice::PermissionsError || !info.isReadable())
        return u"Απαγορευμένη πρόσβαση"_s;
    return u"Άγνωστο σφάλμα"_s;
}

// Why the document was not saved, in the editor's own words; "" for a name the program refuses.
QString saveReason(const ExportFile::Failure& failure)
{
    switch (failure.fault) {
    case NamedFile::Fault::NoFolder: return u"Ο κατάλογος δεν βρέθηκε"_s;
    case NamedFile::Fault::Denied: return u"Απαγορευμένη πρόσβαση"_s;
    // Only this value goes on to the system error numbers below. The faults not listed return an
    // empty text, which saveFile takes as the sign to show the refusal message instead.
    case NamedFile::Fault::None: break;
    default: return {};
    }
    if (failure.error == EACCES || failure.error == EPERM)
        return u"Απαγορευμένη πρόσβαση"_s;
    // A used-up quota and a file over the size limit are told to the user as a full disk, like a
    // real lack of space.
    if (failure.error == ENOSPC || failure.error == EDQUOT || failure.error == EFBIG)
        return u"Η μονάδα δίσκου είναι πλήρης"_s;
    return u"Άγνωστο σφάλμα"_s;
}

// A button picture drawn by hand, for desktops whose icon theme lacks the formatting icons.
using Drawing = std::function<void(QPainter&)>;

// Draws on a transparent 20 by 20 pixel canvas with a dark pen already set, so the coordinates in
// each Drawing are pixels of that square.
QIcon drawnIcon(const Drawing& draw)
{
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    draw(p);
    return QIcon(pix);
}

// Text and style are captured by value because the returned Drawing outlives this call. An empty
// style has to be tested before use, since calling an empty std::function throws.
Drawing mark(const QString& text, const std::function<void(QFont&)>& style = {})
{
    return [text, style](QPainter& p) {
        QFont f(u"Serif"_s);
        f.setPixelSize(15);
        if (style)
            style(f);
        p.setFont(f);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, text);
    };
}

void drawLines(QPainter& p, Qt::Alignment align)
{
    const int widths[] = {14, 9, 14, 9};
    for (int i = 0; i < 4; ++i) {
        const int w = widths[i];
        // The long and short lines share the edges at 3 and 17. Right aligned, width 14 starts at
        // 17 - 14 = 3 and width 9 at 8, both ending at 17. Centred, width 9 starts at 10 - 4 = 6.
        const int x = align == Qt::AlignLeft ? 3 : align == Qt::AlignRight ? 17 - w : 10 - w / 2;
        p.drawLine(QPointF(x, 4.5 + i * 4), QPointF(x + w, 4.5 + i * 4));
    }
}

Drawing lines(Qt::Alignment align)
{
    return [align](QPainter& p) { drawLines(p, align); };
}

Drawing listMarks(bool numbers)
{
    return [numbers](QPainter& p) {
        QFont f(u"Serif"_s);
        f.setPixelSize(8);
        p.setFont(f);
        for (int i = 0; i < 3; ++i) {
            // Each row is 6 pixels high. The middle of the mark's box is 1 + 3.5 = 4.5 below the
            // row start, the same height as the line drawn beside it.
            const QRectF r(0, 1 + i * 6, 7, 7);
            if (numbers)
                p.drawText(r, Qt::AlignCenter, QString::number(i + 1));
            else
                p.drawEllipse(r.center(), 1.3, 1.3);
            p.drawLine(QPointF(8, 4.5 + i * 6), QPointF(18, 4.5 + i * 6));
        }
    };
}

Drawing indentArrow(bool in)
{
    return [in](QPainter& p) {
        drawLines(p, Qt::AlignRight);
        // The middle point is the tip. For an indent it lies at x 5, right of the base at 1, so
        // the arrow points right; for an outdent the two values swap and it points left.
        QPolygonF arrow{{in ? 1.0 : 5.0, 7}, {in ? 5.0 : 1.0, 10}, {in ? 1.0 : 5.0, 13}};
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(arrow);
    };
}

} // namespace

// Gives null while no editor is open. Unlike shared, it does not create one.
AdvertEditor* AdvertEditor::Instance()
{
    return g_editor;
}

// Creates the editor on first use and again after an earlier one was closed and deleted. The
// reference is good only until the window closes, so it should not be kept.
AdvertEditor& AdvertEditor::shared()
{
    if (!g_editor)
        g_editor = new AdvertEditor;
    return *g_editor;
}

// Returns the chooser that was in use so that a caller can put it back later. An empty chooser
// changes nothing, which makes the call a plain read and keeps the stored one callable.
AdvertEditor::FileChooser AdvertEditor::SetFileChooser(FileChooser chooser)
{
    FileChooser previous = fileChooser();
    if (chooser)
        fileChooser() = std::move(chooser);
    return previous;
}

AdvertEditor::AdvertEditor() : QMainWindow(nullptr)
{
    setObjectName(u"frmAdvert_Edit"_s);
    // Closing destroys the window together with its document and path, so anything worth keeping
    // has to be dealt with in closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    setFont(font);
    WindowRegistry::Register(this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    DHTMLEdit1 = new QTextEdit(central);
    DHTMLEdit1->setObjectName(u"DHTMLEdit1"_s);
    DHTMLEdit1->setAcceptRichText(true);
    // With this policy the text widget emits customContextMenuRequested instead of showing its
    // built-in menu, which is what lets showContextMenu run.
    DHTMLEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(DHTMLEdit1, 1);
    m_findBar = new FindBar(DHTMLEdit1, central);
    layout->addWidget(m_findBar);
    setCentralWidget(central);

    buildMenus();
    buildToolbar();
    statusBar()->setObjectName(u"sBar"_s);
    for (const QString& panel : {u"INS"_s, u"CAPS"_s, u"NUM"_s})
        statusBar()->addPermanentWidget(new QLabel(panel, statusBar()));

    // Connected after buildToolbar has run, because displayChanged works on the combo boxes and
    // the action table that are filled there.
    connect(DHTMLEdit1, &QTextEdit::cursorPositionChanged, this, &AdvertEditor::displayChanged);
    connect(DHTMLEdit1, &QTextEdit::currentCharFormatChanged, this, &AdvertEditor::displayChanged);
    connect(DHTMLEdit1, &QTextEdit::selectionChanged, this, &AdvertEditor::displayChanged);
    connect(DHTMLEdit1, &QWidget::customContextMenuRequested, this, &AdvertEditor::showContextMenu);

    // The formatting controls start disabled, and m_ready keeps the combo boxes from acting until
    // the zero timer below has fired in the event loop. The timer is tied to this window, so it is
    // dropped if the window goes first.
    DisableFormatControls();
    // The editor's first document is complete once the window's events run.
    QTimer::singleShot(0, this, [this] {
        if (m_ready)
            return;
        UpdateFontControls();
        FontSizeCombo->setCurrentIndex(-1);
        m_ready = true;
    });
    resize(twips(9555), twips(5805));
}

void AdvertEditor::buildMenus()
{
    // Makes a menu entry with a fixed object name. An empty key string means no shortcut.
    const auto item = [](QMenu* menu, const char* name, const QString& text, const char* keys) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (*keys)
            a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        return a;
    };
    QMenu* file = menuBar()->addMenu(u"&Αρχείο"_s);
    file->setObjectName(u"File"_s);
    connect(item(file, "FileNew", u"&Νέο"_s, "Ctrl+N"), &QAction::triggered, this, &AdvertEditor::NewDocument);
    file->addSeparator();
    connect(item(file, "FileOpen", u"Άνοι&γμα ..."_s, "Ctrl+O"), &QAction::triggered, this, &AdvertEditor::OpenDocument);
    FileSave = item(file, "FileSave", u"&Αποθήκευση"_s, "Ctrl+S");
    // False saves straight to the known path; Save As passes true and so asks for a name first.
    connect(FileSave, &QAction::triggered, this, [this] { SaveEditorDocument(false); });
    connect(item(file, "FileSaveAs", u"Αποθήκευση &ως ..."_s, ""), &QAction::triggered, this, [this] { SaveEditorDocument(true); });
    file->addSeparator();
    connect(item(file, "FilePrint", u"&Εκτύπωση"_s, "Ctrl+P"), &QAction::triggered, this, &AdvertEditor::Print);
    file->addSeparator();
    connect(item(file, "FileExit", u"Έ&ξοδος"_s, ""), &QAction::triggered, this, &QWidget::close);
    // Saving without asking needs a path, and SaveEditorDocument(false) writes nothing when there
    // is none. The entry is brought up to date each time the menu is about to open.
    connect(file, &QMenu::aboutToShow, this, [this] { FileSave->setEnabled(!m_path.isEmpty()); });

    QMenu* edit = menuBar()->addMenu(u"&Επεξεργασία"_s);
    edit->setObjectName(u"Edit"_s);
    // An entry with an empty text is a separator, and its command is only a filler that is never
    // run. Separators use up a number too: the first one is EditSub2, so Cut is EditSub3.
    const struct { const char* keys; QString text; Command command; } entries[] = {
        {"Ctrl+Z", u"&Αναίρεση"_s, Command::Undo}, {"Ctrl+Y", u"Α&κύρωση αναίρεσης"_s, Command::Redo},
        {"", {}, Command::Undo},
        {"Ctrl+X", u"Α&ποκοπή"_s, Command::Cut}, {"Ctrl+C", u"Α&ντιγραφή"_s, Command::Copy},
        {"Ctrl+V", u"&Επικόλληση"_s, Command::Paste}, {"Ctrl+A", u"Επιλογή ό&λων"_s, Command::SelectAll},
        {"", {}, Command::Undo},
        {"Ctrl+F", u"Εύρεση &κειμένου"_s, Command::FindText}};
    int index = 0;
    for (const auto& e : entries) {
        const QString name = u"EditSub%1"_s.arg(index++);
        if (e.text.isEmpty()) {
            edit->addSeparator()->setObjectName(name);
            continue;
        }
        QAction* a = item(edit, name.toLatin1().constData(), e.text, e.keys);
        const Command command = e.command;
        connect(a, &QAction::triggered, this, [this, command] { Exec(command); });
        m_editCommands.append({a, command});
    }
    // The entries are checked as the menu opens, since undo, selection and clipboard change
    // without any signal handled here. A status above 2 counts as usable here, in the toolbar and
    // in the context menu, so the numeric values of the status constants matter.
    connect(edit, &QMenu::aboutToShow, this, [this] {
        for (const auto& [action, command] : m_editCommands)
            action->setEnabled(QueryStatus(command) > 2);
    });
}

void AdvertEditor::buildToolbar()
{
    auto* tBar = addToolBar(u"Γραμμή εργαλείων"_s);
    tBar->setObjectName(u"tBar"_s);
    tBar->setMovable(false);
    tBar->setIconSize(QSize(18, 18));
    FontCombo = new QComboBox(tBar);
    FontCombo->setObjectName(u"FontCombo"_s);
    FontCombo->setEditable(true);
    FontCombo->setToolTip(u"Γραμματοσειρά"_s);
    FontCombo->addItems(kFontNames);
    FontCombo->setMinimumContentsLength(11);
    FontSizeCombo = new QComboBox(tBar);
    FontSizeCombo->setObjectName(u"FontSizeCombo"_s);
    FontSizeCombo->setEditable(true);
    FontSizeCombo->setToolTip(u"Μέγεθος γραμματοσειράς"_s);
    for (int i = 1; i <= 7; ++i)
        FontSizeCombo->addItem(QString::number(i));
    FontSizeCombo->setMinimumContentsLength(2);
    tBar->addWidget(FontCombo);
    tBar->addWidget(FontSizeCombo);
    // The activated signal comes from a choice by the user and not from setCurrentIndex in the
    // program, so UpdateFontControls can change the box without formatting the text.
    connect(FontCombo, &QComboBox::activated, this, [this](int i) {
        if (m_ready && QueryStatus(Command::SetFontName) > 2)
            Exec(Command::SetFontName, FontCombo->itemText(i));
    });
    // The items are the sizes 1 to 7 in order, so index 0 is size 1. An index past the seventh
    // item gives a number that Exec ignores.
    connect(FontSizeCombo, &QComboBox::activated, this, [this](int i) {
        if (m_ready)
            Exec(Command::SetFontSize, i + 1);
    });

    const auto button = [&](const char* key, const char* theme, const QString& tip, const Drawing& drawing) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(theme), drawnIcon(drawing));
        QAction* a = tBar->addAction(icon, QString());
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(tip);
        return a;
    };
    // Makes a button whose state follows the text: it is recorded in m_stateTable, which
    // DisableFormatControls and displayChanged walk. Toggle is true for bold, italic and
    // underline, the buttons that can stay pressed.
    const auto stateButton = [&](const char* key, const char* theme, const QString& tip, Command command, bool toggle,
                                 const Drawing& drawing) {
        QAction* a = button(key, theme, tip, drawing);
        a->setCheckable(toggle);
        // ForeColor needs a colour as argument, so it is left to chooseColor. For the others
        // displayChanged is called by hand, because a change of list, indent or alignment need not
        // move the cursor or alter the character format. It also sets a pressed button to the real
        // state after the click has flipped it.
        if (command != Command::ForeColor)
            connect(a, &QAction::triggered, this, [this, command] { Exec(command); displayChanged(); });
        m_stateTable.append({a, command});
        return a;
    };
    tBar->addSeparator();
    stateButton("bold", "format-text-bold", u"Έντονη γραφή"_s, Command::Bold, true, mark(u"B"_s, [](QFont& f) { f.setBold(true); }));
    stateButton("italic", "format-text-italic", u"Πλάγια γραφή"_s, Command::Italic, true,
                mark(u"I"_s, [](QFont& f) { f.setItalic(true); }));
    stateButton("underline", "format-text-underline", u"Υπογράμμιση"_s, Command::Underline, true,
                mark(u"U"_s, [](QFont& f) { f.setUnderline(true); }));
    QAction* color = stateButton("color", "format-text-color", u"Χρώμα κειμένου"_s, Command::ForeColor, false, [](QPainter& p) {
        mark(u"A"_s)(p);
        p.fillRect(3, 16, 14, 3, Qt::red);
    });
    connect(color, &QAction::triggered, this, &AdvertEditor::chooseColor);
    tBar->addSeparator();
    stateButton("numbers", "format-list-ordered", u"Αρίθμηση"_s, Command::OrderList, false, listMarks(true));
    stateButton("bullets", "format-list-unordered", u"Κουκκίδες"_s, Command::UnorderList, false, listMarks(false));
    stateButton("outdent", "format-indent-less", u"Μείωση εσοχής"_s, Command::Outdent, false, indentArrow(false));
    stateButton("indent", "format-indent-more", u"Αύξηση εσοχής"_s, Command::Indent, false, indentArrow(true));
    tBar->addSeparator();
    stateButton("left", "format-justify-left", u"Στοίχιση αριστερά"_s, Command::JustifyLeft, false, lines(Qt::AlignLeft));
    stateButton("center", "format-justify-center", u"Στοίχιση στο κέντρο"_s, Command::JustifyCenter, false, lines(Qt::AlignHCenter));
    stateButton("right", "format-justify-right", u"Στοίχιση δεξιά"_s, Command::JustifyRight, false, lines(Qt::AlignRight));
    tBar->addSeparator();
    // This button and the ones for tags, mail and print are not in the state table, so they stay
    // usable while the formatting controls are disabled.
    connect(button("border", "insert-table", u"Περίγραμμα κειμένου"_s, [](QPainter& p) { p.drawRect(QRectF(2.5, 4.5, 15, 11)); }),
            &QAction::triggered, this, &AdvertEditor::InsertBorderTable);
    m_tags = button("tags", "view-visible", u"Εμφάνιση στοιχείων κειμένου"_s, mark(u"¶"_s));
    m_tags->setCheckable(true);
    connect(m_tags, &QAction::triggered, this, [this] {
        // The structure shown on screen: the marks of blanks, tabs and line and paragraph ends.
        QTextOption option = DHTMLEdit1->document()->defaultTextOption();
        const auto marks = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
        // Both marks are flipped together, so one click shows them and the next hides them, while
        // the other flags of the option are kept.
        option.setFlags(option.flags() ^ marks);
        DHTMLEdit1->document()->setDefaultTextOption(option);
        // The pressed state is taken from the flags just set and not from the click, so the button
        // cannot drift away from what the document shows.
        m_tags->setChecked(option.flags().testAnyFlags(marks));
    });
    tBar->addSeparator();
    connect(button("mail", "mail-send", u"Αποστολή κειμένου σε παραλήπτες ηλεκτρονικής αλληλογραφίας"_s,
                   [](QPainter& p) {
                       p.drawRect(QRectF(2.5, 5.5, 15, 10));
                       p.drawPolyline(QPolygonF{{2.5, 5.5}, {10, 11}, {17.5, 5.5}});
                   }),
            &QAction::triggered, this, &AdvertEditor::MailDocument);
    connect(button("print", "document-print", u"Εκτύπωση κειμένου"_s,
                   [](QPainter& p) {
                       p.drawRect(QRectF(5.5, 2.5, 9, 5));
                       p.drawRect(QRectF(2.5, 7.5, 15, 7));
                       p.fillRect(QRectF(5.5, 12.5, 9, 5), Qt::white);
                       p.drawRect(QRectF(5.5, 12.5, 9, 5));
                   }),
            &QAction::triggered, this, &AdvertEditor::Print);
}

// Blanks and locks the formatting controls while a file is being opened or saved. Whoever calls
// this afterwards has to call displayChanged on every way out, as OpenDocument and
// SaveEditorDocument do, or the controls stay locked.
void AdvertEditor::DisableFormatControls()
{
    for (QComboBox* box : {FontCombo, FontSizeCombo}) {
        box->setCurrentIndex(-1);
        box->setEditText(QString());
        box->setEnabled(false);
    }
    for (const auto& [action, command] : m_stateTable)
        action->setEnabled(false);
}

// Shows the font at the cursor in the two boxes. For a selection with several fonts or sizes the
// status is Mixed: the box is left blank but enabled, so that one value can be given to the whole
// selection.
void AdvertEditor::UpdateFontControls()
{
    const int nameStatus = QueryStatus(Command::FontName);
    FontCombo->setCurrentIndex(-1);
    FontCombo->setEditText(nameStatus == Enabled || nameStatus == Latched ? Exec(Command::FontName).toString() : QString());
    FontCombo->setEnabled(nameStatus == Enabled || nameStatus == Latched || nameStatus == Mixed);

    const int sizeStatus = QueryStatus(Command::FontSize);
    FontSizeCombo->setCurrentIndex(-1);
    if (sizeStatus == Enabled || sizeStatus == Latched) {
        const int size = Exec(Command::FontSize).toInt();
        // Exec answers 0 for a point size outside the table, such as 11, and the box then stays
        // blank instead of showing a wrong number.
        FontSizeCombo->setEditText(size > 0 ? QString::number(size) : QString());
        FontSizeCombo->setEnabled(true);
    } else {
        FontSizeCombo->setEditText(QString());
        FontSizeCombo->setEnabled(sizeStatus == Mixed);
    }
}

void AdvertEditor::displayChanged()
{
    for (const auto& [action, command] : m_stateTable) {
        const int status = QueryStatus(command);
        action->setEnabled(status > 2);
        action->setChecked(status == Latched);
    }
    UpdateFontControls();
}

// Character commands are judged by the format at the cursor, paragraph commands by the cursor's
// paragraph and list. Only the two font queries look through the whole selection. Nothing is
// changed here, so it can be called from signal handlers.
int AdvertEditor::QueryStatus(Command command) const
{
    const QTextCursor c = DHTMLEdit1->textCursor();
    const QTextCharFormat f = DHTMLEdit1->currentCharFormat();
    const QTextBlockFormat block = c.blockFormat();
    const QTextList* list = c.currentList();
    // Masks out the vertical bits so that the comparisons below see the horizontal part alone.
    // Justified text matches none of the three alignment commands.
    const Qt::Alignment align = block.alignment() & Qt::AlignHorizontal_Mask;
    const QFont base = DHTMLEdit1->document()->defaultFont();
    switch (command) {
    // Any weight from Bold upwards counts as bold, so pressing the button on still heavier text
    // takes the bold off.
    case Command::Bold: return latched(f.fontWeight() >= QFont::Bold);
    case Command::Italic: return latched(f.fontItalic());
    case Command::Underline: return latched(f.fontUnderline());
    case Command::OrderList: return latched(list && list->format().style() == QTextListFormat::ListDecimal);
    case Command::UnorderList: return latched(list && list->format().style() == QTextListFormat::ListDisc);
    // A list entry can be outdented even at indent 0, because Exec then takes it out of its list.
    case Command::Outdent: return block.indent() > 0 || list ? Enabled : Disabled;
    case Command::JustifyLeft: return latched(align == Qt::AlignLeft || align == Qt::AlignLeading || align == 0);
    case Command::JustifyCenter: return latched(align == Qt::AlignHCenter);
    case Command::JustifyRight: return latched(align == Qt::AlignRight || align == Qt::AlignTrailing);
    case Command::Undo: return DHTMLEdit1->document()->isUndoAvailable() ? Enabled : Disabled;
    case Command::Redo: return DHTMLEdit1->document()->isRedoAvailable() ? Enabled : Disabled;
    case Command::Cut:
    case Command::Copy: return c.hasSelection() ? Enabled : Disabled;
    case Command::Paste: return DHTMLEdit1->canPaste() ? Enabled : Disabled;
    case Command::FontName:
        return uniformOver(c, [&](const QTextCharFormat& cf) { return familyOf(cf, base); }) ? Enabled : Mixed;
    case Command::FontSize:
        return uniformOver(c, [&](const QTextCharFormat& cf) { return pointsOf(cf, base); }) ? Enabled : Mixed;
    // Commands without a condition of their own, such as Indent, SelectAll or SetFontName, can be
    // used at all times.
    default: return Enabled;
    }
}

// Carries out a command on the selection or at the cursor. FontName and FontSize change nothing
// and return a value; the other commands return an invalid QVariant. ForeColor, SetFontName and
// SetFontSize read the argument.
QVariant AdvertEditor::Exec(Command command, const QVariant& argument)
{
    // This is a copy of the widget's cursor. Changes made through it still reach the document, but
    // moving it would not move the visible one.
    QTextCursor c = DHTMLEdit1->textCursor();
    // Only the property set by the caller is merged, so bold text that gets a new colour stays
    // bold. Going through the widget and not through the cursor copy makes the format hold for
    // text typed next when nothing is selected.
    const auto charFormat = [this](const std::function<void(QTextCharFormat&)>& set) {
        QTextCharFormat f;
        set(f);
        DHTMLEdit1->mergeCurrentCharFormat(f);
    };
    const auto align = [&](Qt::Alignment a) {
        QTextBlockFormat f;
        f.setAlignment(a);
        c.mergeBlockFormat(f);
    };
    // Works in three ways: a list of the same style is dissolved for the selected paragraphs, a
    // list of another style is restyled as a whole, and paragraphs outside a list become a new
    // one.
    const auto listStyle = [&](QTextListFormat::Style style) {
        QTextList* list = c.currentList();
        if (list && list->format().style() == style) {
            // The same button again takes the paragraphs out of the list.
            for (QTextBlock b = DHTMLEdit1->document()->findBlock(c.selectionStart());
                 b.isValid() && b.position() <= c.selectionEnd(); b = b.next())
                if (b.textList())
                    b.textList()->remove(b);
            // Leaving a list turns the list's indent into a paragraph indent, so it is set back to
            // 0. The format must be read after the removal, because one read earlier still carries
            // the list and would put the paragraphs back into it.
            QTextBlockFormat f = c.blockFormat();
            f.setIndent(0);
            c.setBlockFormat(f);
        } else if (list) {
            QTextListFormat f = list->format();
            f.setStyle(style);
            list->setFormat(f);
        } else {
            c.createList(style);
        }
    };
    const QFont base = DHTMLEdit1->document()->defaultFont();
    switch (command) {
    case Command::Bold: {
        // The direction comes from the text and not from the button, which has already flipped by
        // the time the command runs.
        const bool on = QueryStatus(command) != Latched;
        charFormat([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
        break;
    }
    case Command::Italic: {
        const bool on = QueryStatus(command) != Latched;
        charFormat([on](QTextCharFormat& f) { f.setFontItalic(on); });
        break;
    }
    case Command::Underline: {
        const bool on = QueryStatus(command) != Latched;
        charFormat([on](QTextCharFormat& f) { f.setFontUnderline(on); });
        break;
    }
    case Command::ForeColor:
        charFormat([&](QTextCharFormat& f) { f.setForeground(QColor(argument.toString())); });
        break;
    case Command::OrderList: listStyle(QTextListFormat::ListDecimal); break;
    case Command::UnorderList: listStyle(QTextListFormat::ListDisc); break;
    case Command::Indent:
    case Command::Outdent: {
        QTextBlockFormat f = c.blockFormat();
        const int indent = f.indent() + (command == Command::Indent ? 1 : -1);
        // Outdenting a list entry at indent 0 gives -1. Passing the list's own style to listStyle
        // picks the branch that dissolves it. Outside a list the same -1 is raised to 0 below.
        if (indent < 0 && c.currentList()) {
            listStyle(c.currentList()->format().style());
            break;
        }
        f.setIndent(std::max(0, indent));
        c.setBlockFormat(f);
        break;
    }
    case Command::JustifyLeft: align(Qt::AlignLeft); break;
    case Command::JustifyCenter: align(Qt::AlignHCenter); break;
    case Command::JustifyRight: align(Qt::AlignRight); break;
    case Command::Undo: DHTMLEdit1->undo(); break;
    case Command::Redo: DHTMLEdit1->redo(); break;
    case Command::Cut: DHTMLEdit1->cut(); break;
    case Command::Copy: DHTMLEdit1->copy(); break;
    case Command::Paste: DHTMLEdit1->paste(); break;
    case Command::SelectAll: DHTMLEdit1->selectAll(); break;
    case Command::FindText: m_findBar->Open(); break;
    case Command::FontDialog: {
        bool ok = false;
        QFont current = base;
        current.setFamily(familyOf(DHTMLEdit1->currentCharFormat(), base));
        current.setPointSizeF(pointsOf(DHTMLEdit1->currentCharFormat(), base));
        const QFont chosen = QFontDialog::getFont(&ok, current, this);
        // With FontPropertiesSpecifiedOnly just the properties set explicitly in the chosen font
        // are merged, so the others keep what the text has.
        if (ok)
            charFormat([&](QTextCharFormat& f) { f.setFont(chosen, QTextCharFormat::FontPropertiesSpecifiedOnly); });
        break;
    }
    case Command::FontName: return familyOf(DHTMLEdit1->currentCharFormat(), base);
    case Command::FontSize: {
        const qreal points = pointsOf(DHTMLEdit1->currentCharFormat(), base);
        // Turns points back into the HTML size: 12 points is the third entry, so the answer is 3.
        // The comparison is fuzzy because the sizes are floating-point numbers.
        for (int i = 0; i < 7; ++i)
            if (qFuzzyCompare(kSizePoints[i], points))
                return i + 1;
        return 0;
    }
    case Command::SetFontName:
        charFormat([&](QTextCharFormat& f) { f.setFontFamilies(QStringList{argument.toString()}); });
        break;
    case Command::SetFontSize: {
        const int size = argument.toInt();
        // The range check keeps the index inside the table. Size 1 reads entry 0, which is 8
        // points, and size 7 reads entry 6, which is 36.
        if (size >= 1 && size <= 7)
            charFormat([&](QTextCharFormat& f) { f.setFontPointSize(kSizePoints[size - 1]); });
        break;
    }
    // A table of one cell at full width with a thin border serves as a frame around text. Spacing
    // and padding are 0 so that the frame adds no gap.
    case Command::InsertTable: {
        QTextTableFormat f;
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        f.setBorder(1);
        f.setCellSpacing(0);
        f.setCellPadding(0);
        f.setBorderCollapse(true);
        c.insertTable(1, 1, f);
        break;
    }
    }
    return {};
}

// The number holds red in its lowest byte and blue in its third, so the pairs are turned round for
// HTML. 255 becomes "0000FF" and then "#FF0000". The cast to uint keeps a minus sign out of the
// digits, and right(6) drops a fourth byte.
QString AdvertEditor::ColorToHex(int Color)
{
    const QString digits = QString::number(uint(Color), 16).toUpper().rightJustified(6, u'0');
    const QString six = digits.right(6);
    return u"#"_s + six.mid(4, 2) + six.mid(2, 2) + six.mid(0, 2);
}

void AdvertEditor::chooseColor()
{
    CommonDialog dialog;
    dialog.setHwnd(this);
    dialog.setCancelError(false);
    dialog.setColor(0);
    dialog.ShowColor();
    // Black is 0 and has to get through, hence the comparison with >=. A negative colour leaves
    // the text as it is.
    if (dialog.color() >= 0)
        Exec(Command::ForeColor, ColorToHex(dialog.color()));
}

void AdvertEditor::showContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    const struct { QString text; Command command; } entries[] = {
        {u"Αποκοπή"_s, Command::Cut}, {u"Αντιγραφή"_s, Command::Copy}, {u"Επικόλληση"_s, Command::Paste},
        {{}, Command::Cut}, {u"Επιλογή όλων"_s, Command::SelectAll}, {{}, Command::Cut},
        {u"Γραμματοσειρά"_s, Command::FontDialog}};
    for (const auto& e : entries) {
        if (e.text.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(e.text);
        // The menu is built anew for each request, so testing the status once here is enough.
        a->setEnabled(QueryStatus(e.command) > 2);
        const Command command = e.command;
        connect(a, &QAction::triggered, this, [this, command] { Exec(command); });
    }
    // The position of a scroll area's context menu request is relative to its viewport, so the
    // viewport has to do the mapping to the screen.
    menu.exec(DHTMLEdit1->viewport()->mapToGlobal(pos));
}

void AdvertEditor::InsertBorderTable()
{
    Exec(Command::InsertTable);
}

void AdvertEditor::Print()
{
    PrintTextDocument(DHTMLEdit1, this);
}

void AdvertEditor::MailDocument()
{
    SendMailDraft({}, {}, {}, {}, DHTMLEdit1->toHtml());
}

// NewAdv is inserted as HTML, so plain text has to be escaped by the caller, as AddAdvertisement
// does.
void AdvertEditor::AddAdvText(const QString& NewAdv)
{
    // Each text goes after what the document holds, so nothing collected or typed is lost.
    QTextCursor end(DHTMLEdit1->document());
    end.movePosition(QTextCursor::End);
    // The two line breaks part this text from the one added before it. The first text goes in
    // without them, so a fresh document does not begin with blank lines.
    end.insertHtml(m_textAdded ? u"<br><br>"_s + NewAdv : NewAdv);
    m_textAdded = true;
}

void AdvertEditor::AddAdvertisement(qint32 estID)
{
    // The window may not have been shown yet. This settles its style and font before text is put
    // in.
    ensurePolished();
    const QString text = Advert::EstateText(estID, u"GR"_s);
    if (!text.isEmpty())
        // A keyword left in the text or a "<" stays visible as typed.
        AddAdvText(HtmlText(text));
    else
        MsgBox(u"Δεν βρέθηκε αγγελία για το ακίνητο που επιλέξατε."_s, MsgIcon::Warning, MsgButtons::Ok, windowTitle());
    // The window comes to the front even when no text was found, with what it already holds
    // unchanged.
    show();
    raise();
    activateWindow();
}

// Callers give up their action on Cancelled alone and may drop the text on any other answer.
int AdvertEditor::ConfirmSaveChanges()
{
    if (!DHTMLEdit1->document()->isModified())
        return Unchanged;
    const MsgResult answer = MsgBox(u"Το έγγραφο που επεξεργάζεστε έχει υποστεί αλλαγές.\n\nΘέλετε να το αποθηκεύσετε;"_s,
                                    MsgIcon::Warning, MsgButtons::YesNoCancel);
    if (answer == MsgResult::Cancel)
        return Cancelled;
    if (answer == MsgResult::No)
        return NotSaved;
    // Without a path the user is asked for a name. A failed save or a dismissed file dialog also
    // counts as Cancelled, so the text is not thrown away although the user asked to keep it.
    return SaveEditorDocument(m_path.isEmpty()) ? Saved : Cancelled;
}

// Returns true only when the file was written. The formatting controls are locked for the duration
// and restored before the single return.
bool AdvertEditor::SaveEditorDocument(bool SaveAs)
{
    DisableFormatControls();
    QString path = m_path;
    // Without SaveAs the loop is skipped and the known path is used. Otherwise the dialog comes
    // back as long as the answer is Again, while Cancel empties the path so that nothing is
    // written below.
    for (bool choosing = SaveAs; choosing;) {
        path = fileChooser()(true, this);
        const ExportFile::Chosen answer = path.isEmpty() ? ExportFile::Chosen::Cancel : ExportFile::ConfirmChosen(path, QString());
        if (answer == ExportFile::Chosen::Cancel)
            path.clear();
        choosing = answer == ExportFile::Chosen::Again;
    }
    bool saved = false;
    // The file the document came from, or was saved to, may be one of the office's own or lead to one
    // by now: it is checked again as it is written.
    if (!path.isEmpty()) {
        QString reason;
        saved = saveFile(path, reason);
        // An empty reason after a failure means saveFile has already shown its own message, so the
        // user is not told twice.
        if (!saved && !reason.isEmpty())
            MsgBox(u"Παρουσιάστηκε κάποιο σφάλμα κατά την αποθήκευση του εγγράφου: "_s + reason + u"."_s, MsgIcon::Critical);
    }
    displayChanged();
    return saved;
}

bool AdvertEditor::saveFile(const QString& path, QString& reason)
{
    // Saved in UTF-8, which the page's own declaration names, so every character comes back.
    const QByteArray page = DHTMLEdit1->toHtml().toUtf8();
    QString refused;
    ExportFile::Failure failure;
    // A short write makes the callback return false, which reports the failure. The path and the
    // modified flag change only after the outcome Written, so a failed Save As keeps the former
    // path and the text still counts as unsaved.
    if (ExportFile::Save(path, [&page](QIODevice& out) { return out.write(page) == page.size(); }, &refused, &failure)
        == ExportFile::Outcome::Written) {
        m_path = path;
        DHTMLEdit1->document()->setModified(false);
        return true;
    }
    reason = saveReason(failure);
    // A name the program will not write is told as the exports tell it.
    if (reason.isEmpty())
        MsgBox(refused, MsgIcon::Critical);
    return false;
}

void AdvertEditor::NewDocument()
{
    if (ConfirmSaveChanges() == Cancelled)
        return;
    DHTMLEdit1->clear();
    // The flag is cleared after the text, so that an empty new document does not raise the
    // question about saving. Clearing the path makes the next save ask for a name.
    DHTMLEdit1->document()->setModified(false);
    m_path.clear();
}

void AdvertEditor::OpenDocument()
{
    DisableFormatControls();
    // The question about the present text comes before the file dialog, so once a file is chosen
    // the old text may be replaced.
    if (ConfirmSaveChanges() == Cancelled) {
        displayChanged();
        return;
    }
    const QString path = fileChooser()(false, this);
    if (path.isEmpty()) {
        displayChanged();
        return;
    }
    QString reason;
    if (!loadFile(path, reason)) {
        MsgBox(u"Παρουσιάστηκε κάποιο σφάλμα κατά το άνοιγμα του αρχείου: "_s + reason + u"."_s, MsgIcon::Critical);
        // After a failed load the editor is left empty. The path is cleared with it, or the next
        // save would write the empty page over the file edited before.
        DHTMLEdit1->clear();
        DHTMLEdit1->document()->setModified(false);
        m_path.clear();
    }
    displayChanged();
}

// A file that cannot be opened returns before the editor, the path or the modified flag is
// touched. OpenDocument then does the clearing up.
bool AdvertEditor::loadFile(const QString& path, QString& reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = openReason(path, file.error());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Read in the character set the page declares; UTF-8 when it declares none Qt knows.
    static const QRegularExpression charset(u"charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes are searched for the declaration. Latin-1 turns each byte into one
    // character, so the search works before the real character set is known. From
    // charset="windows-1253" it takes windows-1253.
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(bytes.left(4096)));
    QStringDecoder decoder(m.hasMatch() ? m.captured(1).toLatin1().constData() : "UTF-8");
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    DHTMLEdit1->setHtml(text);
    // Freshly loaded text equals the file, so it must not count as changed, or closing at once
    // would ask about saving.
    DHTMLEdit1->document()->setModified(false);
    m_path = path;
    return true;
}

// The Exit entry calls close and so passes through here too. Ignoring the event keeps the window
// open; accepting it leads to the window's deletion.
void AdvertEditor::closeEvent(QCloseEvent* event)
{
    // Unsaved work is offered for saving instead of being dropped with the window.
    if (ConfirmSaveChanges() == Cancelled) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
