#include "reminder/AlarmWindow.h"
#include "platform/desktop/ReadableColours.h"
#include "reminder/AppointmentChecker.h"
#include "reminder/ReminderIcons.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/Database.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace reminder {

namespace {

const QColor kBackground(255, 255, 204);
const QColor kAccent(0, 200, 160);

QFont tahoma(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QToolButton* pictureButton(QWidget* parent, const QString& name, const QPixmap& picture, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(picture);
    button->setIconSize(picture.size());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    return button;
}

} // namespace

AlarmWindow::AlarmWindow(AppointmentChecker& checker) : m_checker(checker)
{
    setObjectName(QStringLiteral("frmAlarm_Show"));
    setAttribute(Qt::WA_DeleteOnClose);
    // On top of the user's work, but never taking the keyboard from it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(twips(4395), twips(2970));
    setFont(tahoma(8.25));
    QPalette pal = palette();
    // The alarm's own pale yellow with black text under any theme.
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setProperty(kFixedColours, true);
    setAutoFillBackground(true);

    // Beneath the text: the background not covered by text drags the window.
    lblMove = new QLabel(this);
    lblMove->setObjectName(QStringLiteral("lblMove"));
    lblMove->setGeometry(rect());
    lblMove->setCursor(Qt::SizeAllCursor);
    lblMove->installEventFilter(this);

    lblType = new QLabel(QStringLiteral("Υπενθύμιση"), this);
    lblType->setObjectName(QStringLiteral("lblType"));
    lblType->setFont(tahoma(9.75, true));
    QPalette heading = lblType->palette();
    heading.setColor(QPalette::WindowText, kAccent);
    lblType->setPalette(heading);
    lblType->move(twips(60), twips(60));
    lblType->adjustSize();

    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setTextFormat(Qt::PlainText);
    lblDate->move(twips(60), twips(360));

    lblSubject = new QLabel(this);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    lblSubject->setTextFormat(Qt::PlainText);
    lblSubject->setWordWrap(true);
    lblSubject->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblNotes = new QLabel(this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setTextFormat(Qt::PlainText);
    lblNotes->setWordWrap(true);
    lblNotes->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    picButtons->setFixedSize(twips(1050), twips(300));
    picButtons->move(width() - (1 + picButtons->width()), 1);
    picButtons->setCursor(Qt::SizeAllCursor);
    picButtons->installEventFilter(this);
    imgMinimize = pictureButton(picButtons, QStringLiteral("imgMinimize"), MinimizePicture(),
                                QStringLiteral("Ελαχιστοποίηση υπενθύμισης"));
    imgMinimize->setGeometry(twips(480), twips(30), twips(240), twips(240));
    imgClose = pictureButton(picButtons, QStringLiteral("imgClose"), ClosePicture(),
                             QStringLiteral("Απενεργοποίηση και κλείσιμο υπενθύμισης"));
    imgClose->setGeometry(twips(780), twips(30), twips(240), twips(240));
    connect(imgMinimize, &QToolButton::clicked, this, &AlarmWindow::minimizeClicked);
    connect(imgClose, &QToolButton::clicked, this, &AlarmWindow::closeClicked);
    placeTexts();
}

// The subject has one line as designed; one typed on several lines, or too long for one, gets the
// lines it needs, up to half the room it shares with the notes, and the divider and the notes move
// down by as much.
void AlarmWindow::placeTexts()
{
    const int width = twips(4245);
    // Two pixels more than designed: the fonts that stand in for Tahoma reach lower.
    const int oneLine = twips(195) + 2;
    const int room = twips(1050 + 1845) - twips(810);
    const int line = lblSubject->fontMetrics().lineSpacing();
    const int most = qMax(oneLine, room / 2 / line * line);
    // A subject longer than its room shows the beginning that fits and a mark that more follows;
    // the tip under the pointer holds it whole.
    lblSubject->setText(m_subject);
    lblSubject->setToolTip(QString());
    if (lblSubject->heightForWidth(width) > most) {
        qsizetype fits = 0, over = m_subject.size();
        while (over - fits > 1) {
            const qsizetype middle = (fits + over) / 2;
            lblSubject->setText(m_subject.left(middle).trimmed() + u'…');
            (lblSubject->heightForWidth(width) > most ? over : fits) = middle;
        }
        lblSubject->setText(m_subject.left(fits).trimmed() + u'…');
        lblSubject->setToolTip(m_subject);
    }
    const int grown = std::clamp(lblSubject->heightForWidth(width), oneLine, most) - oneLine;
    lblSubject->setGeometry(twips(60), twips(810), width, oneLine + grown);
    m_divider = twips(1020) + grown;
    lblNotes->setGeometry(twips(60), twips(1050) + grown, twips(4215), twips(1845) - grown);
    update();
}

QString AlarmWindow::DateText() const
{
    return lblDate->text();
}

void AlarmWindow::SetRemind(qint64 appId, int appType, const QString& dateText, const QVariant& subject,
                            const QVariant& notes, const std::optional<QVariant>& rowVersion)
{
    m_appId = appId;
    m_rowVersion = rowVersion;
    // The title differs by type but the window has no frame to show it; the heading stays the same.
    setWindowTitle(appType == 0 ? QStringLiteral("Υπενθύμιση") : QStringLiteral("Ραντεβού"));
    lblDate->setText(dateText);
    lblDate->adjustSize();
    m_subject = IsNull(subject) ? QString() : subject.toString();
    lblNotes->setText(IsNull(notes) ? QString() : notes.toString());
    placeTexts();
}

void AlarmWindow::CloseForm()
{
    close();
}

void AlarmWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit Unloaded(m_tag);
}

bool AlarmWindow::SwitchOffReminder()
{
    try {
        m_checker.SwitchOff(m_appId, m_rowVersion);
    } catch (const DatabaseError& error) {
        // The reminder is still on: the window stays, so the user can try again.
        ShowUnexpectedError(error);
        return false;
    }
    emit SwitchedOff();
    return true;
}

void AlarmWindow::closeClicked()
{
    if (SwitchOffReminder())
        close();
}

void AlarmWindow::minimizeClicked()
{
    setWindowState(windowState() | Qt::WindowMinimized);
    hide();
}

void AlarmWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(kAccent, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QPen(kAccent, 1, Qt::DotLine));
    p.drawLine(twips(60), m_divider, twips(4320), m_divider);
}

// The two drag handles: the left button alone drags; any other button, or two at once, does nothing.
bool AlarmWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != lblMove && watched != picButtons)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() != Qt::LeftButton)
            return true;
        // The window manager moves the window where it can; elsewhere the window follows the mouse.
        m_dragging = !(windowHandle() && windowHandle()->startSystemMove());
        m_grab = mouse->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_dragging && mouse->buttons() == Qt::LeftButton)
            move(mouse->globalPosition().toPoint() - m_grab);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace reminder
