/*
 * Provides a name field backed by a record id, with a pick button and two buttons that appear
 * while the mouse is over the box. PartyBox handles the widgets, keys and hover timing, while
 * ClientBox and CoworkerBox supply loading, picking and editing. m_id is the shared state: above 0
 * the name belongs to a record, and 0 means free text or nothing. Typing in the name resets it,
 * and LoadName or Pick sets it. After either, ApplyViewRule must run so that the view button
 * matches the id.
 */
#include "parties/PartyBox.h"
#include "platform/desktop/ReadableColours.h"
#include "parties/PartySelect.h"
#include "parties/PartyStore.h"
#include "core/DialogInput.h"
#include "core/Icons.h"
#include "core/TextHelpers.h"
#include "parties/PartyEditors.h"
#include "platform/desktop/AppServices.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

PartyBox::PartyBox(const QString& name, const QString& selectTip, const QString& addTip, const QString& viewTip,
                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    cursorPos = [] { return QCursor::pos(); };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    txtName = new QLineEdit;
    txtName->setObjectName(QStringLiteral("txtName"));
    LimitTyping(txtName, 40);
    // Without tracking, Qt sends mouse moves only while a button is held, and the hover buttons
    // would not appear.
    txtName->setMouseTracking(true);
    cmdSelect = new QPushButton(QStringLiteral("..."));
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdSelect->setToolTip(selectTip);
    frButtons = new QWidget;
    frButtons->setObjectName(QStringLiteral("frButtons"));
    auto* hover = new QHBoxLayout(frButtons);
    hover->setContentsMargins(0, 0, 0, 0);
    hover->setSpacing(0);
    cmdAdd = new QPushButton;
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setToolTip(addTip);
    cmdAdd->setIcon(StyleIcon(QStyle::SP_FileDialogNewFolder));
    cmdView = new QPushButton;
    cmdView->setObjectName(QStringLiteral("cmdView"));
    cmdView->setToolTip(viewTip);
    cmdView->setIcon(StyleIcon(QStyle::SP_FileDialogContentsView));
    const int side = twips(315);
    for (QPushButton* b : {cmdSelect, cmdAdd, cmdView}) {
        b->setFixedSize(side, side);
        b->setAutoDefault(false);
    }
    txtName->setFixedHeight(side);
    hover->addWidget(cmdAdd);
    hover->addWidget(cmdView);
    row->addWidget(txtName, 1);
    row->addWidget(frButtons);
    row->addWidget(cmdSelect);
    frButtons->hide();
    fTimer = new QTimer(this);
    fTimer->setInterval(10);
    connect(fTimer, &QTimer::timeout, this, &PartyBox::Tick);
    txtName->installEventFilter(this);
    // The box starts locked. The call must follow the creation of txtName and cmdView, which it
    // changes.
    setLocked(true);

    // Whatever the user changes in the name (Backspace, a paste) makes it a free-text name.
    connect(txtName, &QLineEdit::textEdited, this, [this] { m_id = 0; });
    // Unlike textEdited, this also fires when code sets the text, so SetShownName raises Changed
    // too, provided the text differs.
    connect(txtName, &QLineEdit::textChanged, this, [this] {
        emit Changed();
        ApplyViewRule();
    });
    connect(cmdSelect, &QPushButton::clicked, this, [this] { Pick(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] {
        // Id 0 opens the editor for a new record; a result of 0 means nothing was saved, and the
        // box keeps its content.
        const qint32 id = OpenEditor(0);
        if (id > 0 && LoadName(id))
            FocusName();
        ApplyViewRule();
    });
    connect(cmdView, &QPushButton::clicked, this, [this] {
        OpenEditor(m_id);
        FocusName();
        ApplyViewRule();
    });
}

bool PartyBox::Locked() const
{
    return txtName->isReadOnly();
}

void PartyBox::setLocked(bool locked)
{
    txtName->setReadOnly(locked);
    SetBoxBackground(txtName, palette().color(locked ? QPalette::ToolTipBase : QPalette::Base));
    ApplyViewRule();
}

// QWidget::setEnabled is not virtual, so a call through a QWidget pointer bypasses this version.
// The loop enables cmdView as well, and ApplyViewRule then disables it again if no record is
// chosen.
void PartyBox::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{txtName, cmdSelect, cmdAdd, cmdView})
        w->setEnabled(enabled);
    ApplyViewRule();
}

QString PartyBox::Text() const
{
    return txtName->text();
}

// Leaves m_id as it is, and raises Changed even when the text is identical, which textChanged
// would not report.
void PartyBox::setText(const QString& text)
{
    txtName->setText(text);
    ApplyViewRule();
    emit Changed();
}

QString PartyBox::ToolTipText() const
{
    return txtName->toolTip();
}

void PartyBox::setToolTipText(const QString& tip)
{
    txtName->setToolTip(tip);
}

void PartyBox::SetShownName(const QString& name)
{
    txtName->setText(name);
}

void PartyBox::ApplyViewRule()
{
    cmdView->setEnabled(isEnabled() && m_id > 0);
}

void PartyBox::FocusName()
{
    txtName->setFocus();
}

bool PartyBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != txtName)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A locked field accepts no typing, so Space is free to open the picker and is consumed.
        // In an unlocked field it is an ordinary character and clears the id.
        if (Locked() && key->key() == Qt::Key_Space) {
            Pick();
            return true;
        }
        // Keys that only move the focus (Tab, Enter) or close a window keep the choice.
        if (!Locked() && (key->key() == Qt::Key_Delete || (!key->text().isEmpty() && key->text().at(0).isPrint())))
            m_id = 0;
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Returning true keeps the line edit from also selecting the word under the mouse.
        Pick();
        return true;
    case QEvent::FocusIn:
        // The zero delay lets the line edit finish handling the focus event first, since that
        // could change the selection. Free text is not selected.
        if (m_id > 0)
            QTimer::singleShot(0, txtName, &QLineEdit::selectAll);
        break;
    case QEvent::MouseMove:
        if (txtName->isEnabled()) {
            frButtons->show();
            fTimer->start();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PartyBox::Tick()
{
    // Also covers the case where the whole window was hidden, so the timer does not keep running
    // unseen.
    if (!frButtons->isVisible()) {
        fTimer->stop();
        return;
    }
    // The cursor is polled in the box's own coordinates, so moving across its child widgets does
    // not count as leaving. At width 200, x = 200 is inside and 201 hides the buttons.
    const QPoint at = mapFromGlobal(cursorPos());
    // The edges count as inside.
    if (at.x() < 0 || at.y() < 0 || at.x() > width() || at.y() > height())
        frButtons->hide();
    if (!frButtons->isVisible())
        fTimer->stop();
}

ClientBox::ClientBox(QWidget* parent)
    : PartyBox(QStringLiteral("ctlClientBox"), QStringLiteral("Επιλογή του πελάτη από λίστα"),
               QStringLiteral("Προσθήκη νέου πελάτη"), QStringLiteral("Εμφάνιση στοιχείων πελάτη"), parent)
{
}

void ClientBox::LockClientForUser()
{
    // A disabled field also keeps the hover buttons from appearing, because eventFilter shows them
    // only when txtName is enabled.
    txtName->setEnabled(false);
    txtName->setEchoMode(QLineEdit::Password);
    txtName->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));
    cmdSelect->setEnabled(false);
}

bool ClientBox::LoadName(qint32 id)
{
    const std::optional<PartyRow> row = PartyStore::ClientName(id);
    if (!row) {
        ApplyViewRule();
        return false;
    }
    // The id is set before the text, because the text change raises Changed and its listeners may
    // read ID(). Phones is filled later, so Loaded is the signal after which all three agree.
    m_id = id;
    SetShownName(row->name);
    Phones = row->detail;
    emit Loaded();
    ApplyViewRule();
    return true;
}

void ClientBox::Pick()
{
    QString name = Text().trimmed();
    const qint32 r = ClientPicker::SelectClient(m_id, name, window());
    // With m_id 5, a result of -1 or 5 changes nothing, 0 empties the box and 9 loads client 9.
    if (r >= 0 && r != m_id) {
        if (r > 0) {
            LoadName(r);
        } else {
            m_id = 0;
            SetShownName(QString());
        }
        FocusName();
    }
    ApplyViewRule();
}

qint32 ClientBox::OpenEditor(qint32 id)
{
    return ViewClient(id);
}

CoworkerBox::CoworkerBox(QWidget* parent)
    : PartyBox(QStringLiteral("ctlCoworkBox"), QStringLiteral("Επιλογή του συνεργάτη από λίστα"),
               QStringLiteral("Προσθήκη νέου συνεργάτη"), QStringLiteral("Εμφάνιση στοιχείων συνεργάτη"), parent)
{
    setToolTipText(QStringLiteral("Ιδιοκτήτης ακινήτου (Space ή διπλό κλικ για επιλογή από λίστα)"));
}

bool CoworkerBox::LoadName(qint32 id)
{
    const std::optional<PartyRow> row = PartyStore::CoworkerName(id);
    if (!row) {
        ApplyViewRule();
        return false;
    }
    m_id = id;
    SetShownName(row->name);
    emit Loaded();
    ApplyViewRule();
    return true;
}

void CoworkerBox::Pick()
{
    QString name = Text().trimmed();
    const qint32 r = CoworkerPicker::SelectCoworker(m_id, name, window());
    if (r >= 0) {
        // The name comes back from the picker, so no LoadName is needed. Setting the text can
        // raise Changed while m_id is still the old one; the emit below reports name and id
        // together.
        SetShownName(name);
        m_id = r;
        FocusName();
        emit Changed();
    }
    ApplyViewRule();
}

qint32 CoworkerBox::OpenEditor(qint32 id)
{
    return EditCoworker(id);
}
