/*
 * Gives record windows their guard against losing edits, and the helpers that build their forms,
 * check required texts and open web and mail addresses. MarkSaved takes a snapshot of what the
 * controls show, HasUnsavedChanges compares the controls with it, and reject asks the user when
 * they differ. A window has to call MarkSaved once its controls are filled, and again after a save
 * that leaves it open. Until the first call the snapshot is empty, and only UnsavedOutsideControls
 * can report a change.
 */
#include "records/RecordDialog.h"
#include "platform/basics/TextControls.h"
#include "platform/desktop/ReadableColours.h"
#include "core/DialogInput.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"
#include "widgets/AccessibleNames.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

void OpenWebAddress(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QString t = address.trimmed();
    const auto m = scheme.match(t);
    const QString s = m.hasMatch() ? m.captured(1).toLower() : QString();
    // "www.site.gr:8080" has no scheme: a port after a dotted name is not one.
    const bool hasScheme = m.hasMatch() && !s.contains(u'.');
    if (hasScheme && s != QLatin1String("http") && s != QLatin1String("https")) {
        MsgBox(QStringLiteral("Η διεύθυνση \"") + t + QStringLiteral("\" δεν είναι διεύθυνση ιστοσελίδας (http ή https)."),
               MsgIcon::Warning);
        return;
    }
    ShellOpen(hasScheme ? t : QStringLiteral("http://") + t);
}

void OpenMailAddress(const QString& address)
{
    ShellOpen(QStringLiteral("mailto:") + address.trimmed());
}

namespace {

// What a control shows of the record; null for a control that shows none of it. Boxes the program
// fills (an owner picked from a list, a price per square metre) count too: they change with a pick
// or with the values they are worked out from.
QVariant ShownValue(const QWidget* w)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (const auto* t = qobject_cast<const QPlainTextEdit*>(w))
        return t->toPlainText();
    // As HTML, so that a change of formatting alone counts too.
    if (const auto* t = qobject_cast<const QTextEdit*>(w))
        return t->toHtml();
    // Both parts are needed: typed text can change while the index stays, and two entries with the
    // same text differ only by index.
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return QStringList{QString::number(c->currentIndex()), c->currentText()};
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
        return static_cast<const QAbstractButton*>(w)->isChecked();
    // Only the ticks count, not the selection or the texts. A list with no checkable items gives
    // an empty but valid value.
    if (const auto* l = qobject_cast<const QListWidget*>(w)) {
        QList<int> states;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->flags() & Qt::ItemIsUserCheckable)
                states << int(l->item(i)->checkState());
        return QVariant::fromValue(states);
    }
    return {};
}

// Tells editors and other widgets living inside a list or table from the form's own fields. The
// walk starts at the parent, so a list is not inside itself and its ticks are still recorded.
bool InsideItemView(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}

} // namespace

struct RecordDialog::Shown
{
    // The pointers turn null when a control is destroyed, so a form that rebuilds its fields
    // leaves no dangling entries here.
    QList<std::pair<QPointer<QWidget>, QVariant>> values;
    QList<QPointer<QWidget>> ignored;
};

RecordDialog::RecordDialog(const QString& name, QWidget* parent) : QDialog(parent), m_saved(std::make_unique<Shown>())
{
    setObjectName(name);
    WindowRegistry::Register(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// Defined here because destroying the snapshot needs the complete Shown type.
RecordDialog::~RecordDialog() = default;

QSize FitScreen(const QWidget* window, QSize wanted)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    // The window manager's frame: a title bar and thin borders.
    constexpr int frameHeight = 32, frameWidth = 8;
    // With 1366x768 available the room is 1358x736, so a wanted 900x800 becomes 900x736. The
    // window's minimum size is applied last and wins even when it exceeds the room.
    const QSize room = screen->availableGeometry().size() - QSize(frameWidth, frameHeight);
    return wanted.boundedTo(room).expandedTo(window->minimumSize());
}

void RecordDialog::showEvent(QShowEvent* event)
{
    // Done on showing rather than in the constructor, when a derived window's controls do not
    // exist yet.
    NameControls(this);
    QDialog::showEvent(event);
}

void RecordDialog::IgnoreForChanges(QWidget* widget)
{
    // Covers the widget and everything inside it, but only from the next MarkSaved: values already
    // recorded stay in the comparison.
    m_saved->ignored << widget;
}

void RecordDialog::MarkSaved()
{
    m_saved->values.clear();
    const auto ignored = [this](const QWidget* w) {
        return std::any_of(m_saved->ignored.cbegin(), m_saved->ignored.cend(),
                           [w](const QPointer<QWidget>& root) { return root && (root == w || root->isAncestorOf(w)); });
    };
    // The search goes through all levels, so the line edit inside a spin box or an editable combo
    // is recorded as well.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (ignored(w) || InsideItemView(w, this))
            continue;
        if (QVariant value = ShownValue(w); value.isValid())
            m_saved->values.append({w, std::move(value)});
    }
}

bool RecordDialog::HasUnsavedChanges() const
{
    // Controls built anew since (a property type's fields) follow a change that is caught on its own.
    for (const auto& [widget, value] : m_saved->values)
        if (widget && ShownValue(widget) != value)
            return true;
    return UnsavedOutsideControls();
}

// Escape and the window's close button both arrive here, since QDialog's close handling calls
// reject. Returning without QDialog::reject keeps the window open.
void RecordDialog::reject()
{
    if (isVisible() && HasUnsavedChanges()) {
        switch (MsgBox(QStringLiteral("Έχετε κάνει αλλαγές που δεν έχουν αποθηκευτεί.\nΘέλετε να τις αποθηκεύσετε;"),
                       MsgIcon::Question, MsgButtons::YesNoCancel)) {
        case MsgResult::Yes:
            // A save that fails leaves the window open with the edits in it. The qualified call
            // closes the window without running an accept() override.
            if (SaveBeforeClose())
                QDialog::accept();
            return;
        case MsgResult::No:
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

namespace RecordForm {

QLineEdit* Box(QWidget* parent, const char* name, int max)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    LimitTyping(e, max);
    return e;
}

QComboBox* Combo(QWidget* parent, const char* name, int max)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // A max of 0 or less sets no limit. The combo has a line edit only once it is editable, so
    // setEditable has to come first.
    if (max > 0)
        LimitTyping(c->lineEdit(), max);
    return c;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    // Buttons in a dialog are auto-default otherwise, and Enter in a field could press this one.
    b->setAutoDefault(false);
    return b;
}

QLabel* Caption(const QString& text, bool required)
{
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("Label1"));
    if (required)
        MarkCaption(l, Qt::blue);
    return l;
}

void AddIntro(QBoxLayout* layout, const char* name, const QString& text)
{
    auto* info = new QLabel(text);
    info->setObjectName(QString::fromLatin1(name));
    info->setWordWrap(true);
    layout->addWidget(info);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
}

void AddButtonRow(QFormLayout* form, const QString& caption, QLineEdit* box, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    // The button holds one sign: kept to its size, it leaves the box the room for the address.
    button->setFixedWidth(std::max(button->sizeHint().height(), button->fontMetrics().horizontalAdvance(button->text()) + 16));
    row->addWidget(button);
    form->addRow(Caption(caption), row);
}

QPlainTextEdit* AddNotesTab(QTabWidget* tabs, QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* notes = new QPlainTextEdit(page);
    notes->setObjectName(QStringLiteral("txtNotes"));
    // A page of one box has no caption: the box is named as its tab.
    notes->setAccessibleName(QStringLiteral("Σημειώσεις"));
    layout->addWidget(notes);
    // The tab widget takes ownership of the page here.
    tabs->addTab(page, QStringLiteral("Σημειώσεις"));
    return notes;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    // The stretch comes first and pushes the buttons to the right end.
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

// Stops at the first empty value, so several empty fields give one warning. On false the caller
// must not go on to save.
bool RequireFilled(std::initializer_list<QString> values, const QString& warning)
{
    // A text of blanks, of letters drawn blank or of direction controls alone is no text.
    for (const QString& v : values)
        if (TrimmedOfDirection(v).isEmpty()) {
            MsgBox(warning, MsgIcon::Warning);
            return false;
        }
    return true;
}

}
