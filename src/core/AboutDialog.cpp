/*
 * Builds a fixed-size dialog of labels, two clickable addresses and two buttons, and fills it with
 * texts from the constants below. The constructor creates the widgets, nests them in layouts,
 * wires the clicks and calls Form_Load last, since that writes through the label pointers. A click
 * on an address goes through an event filter to a stored callback, which passes the label's text
 * to ShellOpen. The widgets are children of the dialog and are deleted with it.
 */
#include "core/AboutDialog.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString programTitle = QStringLiteral("Orvalis");
const QString makerNotice = QStringLiteral("© Orvalis Software. Με την επιφύλαξη παντός δικαιώματος.");
// Shown as it stands and also handed unchanged to ShellOpen, so it has to keep its scheme.
const QString makerWeb = QStringLiteral("https://www.orvalis.example");
// Kept without "mailto:", which the click handler puts in front.
const QString makerMail = QStringLiteral("info@orvalis.example");
const QString disclaimer = QStringLiteral(
    "Προειδοποίηση: Το πρόγραμμα αυτό προστατεύεται από τους νόμους περί πνευματικής ιδιοκτησίας. "
    "Η αναπαραγωγή ή διανομή του χωρίς άδεια απαγορεύεται.");

// Gives a plain label the look of a link; the click itself is attached separately by onClick. The
// object name is set from the argument, and the parent owns the label.
QLabel* link(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Set before the text, so that the label never tries to read an address as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setCursor(Qt::PointingHandCursor);
    // The font, like the palette below, is changed in a copy and set back, which leaves other
    // widgets as they are.
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
    return label;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Turns a mouse release on the watched widget into a call of the stored function. It has no
// signals or slots of its own, so it needs no Q_OBJECT.
class ClickFilter : public QObject
{
public:
    ClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onClick();
            // True ends the event here, so the label does not see the release; other events pass
            // through untouched.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
};

// QLabel has no clicked signal, hence the filter. The label is the filter's parent, so the two go
// together and the callback can not outlive the label.
void onClick(QLabel* label, std::function<void()> action)
{
    label->installEventFilter(new ClickFilter(label, std::move(action)));
}

} // namespace

// CustomizeWindowHint switches off the default window decorations, leaving just the title and the
// close button that are asked for.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    // A twip is 1/1440 inch: at 96 dpi, 15 to the pixel, this is 422 by 290 pixels.
    setFixedSize(twips(6330), twips(4350));

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    // Without an application icon the style's computer icon stands in, so the corner is not left
    // blank.
    const QIcon icon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                           : QApplication::windowIcon();
    picIcon->setPixmap(icon.pixmap(32, 32));
    picIcon->setAlignment(Qt::AlignTop);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(9.75);
    lblTitle->setFont(titleFont);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    auto* label1 = new QLabel(QStringLiteral("Περισσότερες Πληροφορίες"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* lblURL = new QLabel(QStringLiteral("URL:"), this);
    lblURL->setObjectName(QStringLiteral("lblURL"));
    lblWebLink = link(QStringLiteral("lblWebLink"), makerWeb, this);
    auto* lblMail = new QLabel(QStringLiteral("email:"), this);
    lblMail->setObjectName(QStringLiteral("lblMail"));
    lblMailLink = link(QStringLiteral("lblMailLink"), makerMail, this);
    lblDisclaimer = new QLabel(this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    // The width is fixed, so the long notice has to break into lines to fit.
    lblDisclaimer->setWordWrap(true);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // An auto-default button takes over Enter when it has the focus; with this off, Enter stays
    // with OK.
    cmdSysInfo->setAutoDefault(false);

    auto* links = new QGridLayout;
    links->addWidget(lblURL, 0, 0);
    links->addWidget(lblWebLink, 0, 1);
    links->addWidget(lblMail, 1, 0);
    links->addWidget(lblMailLink, 1, 1);
    links->setColumnStretch(1, 1);

    auto* text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblVersion);
    text->addWidget(lblDescription);
    text->addWidget(label1);
    text->addLayout(links);
    text->addWidget(separator(this));
    text->addWidget(lblDisclaimer);
    // Takes up the spare height, so the texts stay together at the top.
    text->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(picIcon);
    top->addLayout(text, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(separator(this));
    layout->addLayout(bottom);

    // The text is read at the click, not here. Capturing this is sound because the label and its
    // filter are the dialog's children.
    onClick(lblWebLink, [this] { ShellOpen(lblWebLink->text()); });
    onClick(lblMailLink, [this] { ShellOpen(QStringLiteral("mailto:") + lblMailLink->text()); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutDialog::StartSysInfo);
    Form_Load();
}

void AboutDialog::Form_Load()
{
    setWindowTitle(QStringLiteral("Πληροφορίες για το ") + programTitle);
    lblVersion->setText(QStringLiteral("Έκδοση ") + ProgramVersion());
    lblTitle->setText(programTitle);
    // One label holds two lines: the description, then the maker's notice after the line break.
    lblDescription->setText(QStringLiteral("Εφαρμογή Διαχείρισης Μεσιτικού Γραφείου") + QLatin1Char('\n') + makerNotice);
    lblDisclaimer->setText(disclaimer);
}

void AboutDialog::StartSysInfo()
{
    // The system-information tool is a Windows program; this desktop has none to start.
    MsgBox(QStringLiteral("System Information Is Unavailable At This Time"));
}
