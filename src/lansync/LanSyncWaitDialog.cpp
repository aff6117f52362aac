/*
 * Builds and shows a borderless red notice that stays on top while its caller does blocking work.
 * The caller makes it with new, calls StartMessage, does the search and calls StopMessage; after
 * that the pointer must not be used again, because closing deletes the widget. No timer or signal
 * of its own drives it.
 */
#include "lansync/LanSyncWaitDialog.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/WindowRegistry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

LanSyncWaitDialog::LanSyncWaitDialog(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"frmLANSync_Wait"_s);
    WindowRegistry::Register(this);
    // Closing schedules the deletion, so the notice must come from new and never live on the
    // stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(6900), twips(3300));
    setAutoFillBackground(true);
    QPalette p = palette();
    // The notice's red, only as dark as its white text needs to be read.
    p.setColor(QPalette::Window, ReadableOn(QColor(255, 0, 0), Qt::white));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);

    auto* heading = new QLabel(u"Γίνεται έλεγχος για σύνδεση με την κύρια Γ.Δ."_s, this);
    heading->setObjectName(u"Label1"_s);
    QFont big(u"Tahoma"_s);
    big.setPointSizeF(12);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    auto* wait = new QLabel(u"παρακαλώ περιμένετε ..."_s, this);
    wait->setObjectName(u"Label2"_s);
    QFont small(u"Tahoma"_s);
    small.setPointSizeF(9.75);
    wait->setFont(small);
    wait->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(twips(240), twips(240), twips(240), twips(240));
    layout->addStretch(1);
    layout->addWidget(heading);
    layout->addSpacing(twips(120));
    layout->addWidget(wait);
    layout->addStretch(1);

    // Without a screen the notice stays where the window system puts it. The fixed size set above
    // makes rect() right even before the first show.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}

void LanSyncWaitDialog::StartMessage()
{
    show();
    raise();
    setCursor(Qt::WaitCursor);
    QApplication::processEvents();
}

void LanSyncWaitDialog::StopMessage()
{
    unsetCursor();
    close();
}
