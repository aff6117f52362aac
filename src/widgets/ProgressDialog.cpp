/*
 * Builds and drives a small fixed-size window with a caption, a bar and a cancel button.
 * Initialize sets up a run and has to come before that run's Update calls; Terminate ends it. From
 * Initialize on, closeEvent turns away a close until Terminate has set m_mayClose. Cancelling
 * stops nothing by itself: the button sets a flag that the running job has to poll through
 * Cancelled().
 */
#include "widgets/ProgressDialog.h"
#include "platform/desktop/AppServices.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

ProgressDialog::ProgressDialog(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    // show() in Initialize then leaves the keyboard with the window the user was working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(twips(3795), twips(1350));

    auto* outer = new QFrame(this);
    outer->setFrameShape(QFrame::StyledPanel);
    lblCaption = new QLabel(QStringLiteral("Label1"), outer);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setAlignment(Qt::AlignCenter);
    auto* inner = new QFrame(outer);
    inner->setFrameShape(QFrame::StyledPanel);
    prgBar = new QProgressBar(inner);
    prgBar->setObjectName(QStringLiteral("prgBar"));
    prgBar->setMinimum(0);
    prgBar->setTextVisible(false);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(2, 2, 2, 2);
    innerLayout->addWidget(prgBar);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(4, 2, 4, 4);
    outerLayout->setSpacing(2);
    outerLayout->addWidget(lblCaption);
    outerLayout->addWidget(inner);

    cmdCancel = new QPushButton(QStringLiteral("&Ακύρωση"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setFocusPolicy(Qt::NoFocus);
    // hide() sends no close event, so closeEvent has no say here. The hidden window still takes
    // Update calls until Terminate.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        hide();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(outer, 1);
    layout->addWidget(cmdCancel, 0, Qt::AlignHCenter);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The fixed size set above makes width() and height() final already: a 250 wide window on
        // a 1920 wide screen gets x = 960 - 125 = 835.
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
}

void ProgressDialog::Initialize(const QString& FormTitle, const QString& Title, int& MaxValue, bool Cancel)
{
    setWindowTitle(FormTitle);
    lblCaption->setText(Title);
    prgBar->setValue(0);
    // A QProgressBar whose minimum and maximum are both 0 shows an endless busy bar instead of
    // progress.
    if (MaxValue == 0)
        MaxValue = 1;
    prgBar->setMaximum(MaxValue);
    cmdCancel->setEnabled(Cancel);
    m_cancelled = false;
    // An earlier Terminate leaves the flag true, so a window used again has to be locked anew.
    m_mayClose = false;
    show();
    raise();
}

void ProgressDialog::Update(int NewValue, const QString& newTitle)
{
    if (!newTitle.isEmpty())
        lblCaption->setText(newTitle);
    if (NewValue >= prgBar->minimum() && NewValue <= prgBar->maximum())
        prgBar->setValue(NewValue);
}

void ProgressDialog::Terminate()
{
    // The flag goes first because close() calls closeEvent before it returns.
    m_mayClose = true;
    close();
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (m_mayClose)
        event->accept();
    else
        event->ignore();
}
