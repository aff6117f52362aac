/*
 * Builds and drives the panel that shows one run at a time. The owner hands over a run with SetRun
 * and feeds it through SetProgress and ShowSyncError; ShowEnd then adds the closing entry and
 * relabels the button. The same button serves both states: what a click does depends on whether a
 * run is set, not on its caption.
 */
#include "exchange/SyncRunPanel.h"

#include "exchange/SyncEngine.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "webpublish/ReportEntry.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

SyncRunPanel::SyncRunPanel(const Texts& texts, QWidget* parent) : QWidget(parent), m_question(texts.question)
{
    setObjectName(u"picSync"_s);
    auto* frSync = new QGroupBox(texts.frame, this);
    frSync->setObjectName(u"frSync"_s);
    lblSyncTitle = new QLabel(texts.headline, frSync);
    lblSyncTitle->setObjectName(u"lblSyncTitle"_s);
    lblSync = new QLabel(texts.step, frSync);
    lblSync->setObjectName(u"lblSync"_s);
    for (QLabel* l : {lblSyncTitle, lblSync})
        l->setAlignment(Qt::AlignCenter);
    pBar = new QProgressBar(frSync);
    pBar->setObjectName(u"pBar"_s);
    pBar->setTextVisible(false);
    pBar->setFixedWidth(twips(3915));
    cmdCancel = new QPushButton(u"&Ακύρωση"_s, frSync);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setToolTip(texts.cancelTip);
    cmdCancel->setAutoDefault(false);
    auto* top = new QVBoxLayout(frSync);
    top->addWidget(lblSyncTitle);
    top->addWidget(lblSync);
    top->addWidget(pBar, 0, Qt::AlignHCenter);
    top->addWidget(cmdCancel, 0, Qt::AlignHCenter);
    auto* frErr = new QGroupBox(this);
    frErr->setObjectName(u"frErr"_s);
    dErr = new QTextBrowser(frErr);
    dErr->setObjectName(u"dErr"_s);
    (new QVBoxLayout(frErr))->addWidget(dErr);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frSync);
    layout->addWidget(frErr, 1);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        // With no run set, the click only asks the owner to close. After ShowEnd the owner must
        // therefore have cleared the run with SetRun(nullptr), or the button's new caption would
        // not be honoured.
        if (!m_sync) {
            emit CloseRequested();
            return;
        }
        // The busy test comes first, so the question is never put for a run that is set but idle.
        if (m_sync->IsBusy && MsgBox(m_question, MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes)
            m_sync->Cancel();
    });
}

bool SyncRunPanel::IsBusy() const
{
    return m_sync && m_sync->IsBusy;
}

void SyncRunPanel::SetProgress(qint32 value, qint32 max)
{
    // A max of 0 gives the range 0 to 0, which Qt draws as a moving busy indicator instead of a
    // fraction.
    pBar->setRange(0, max);
    pBar->setValue(value);
}

void SyncRunPanel::ShowSyncError(const QString& title, const QString& message, const QString& description)
{
    // Entries are kept as HTML pieces and the pane is set anew from all of them, so ReportEntries
    // and the pane always agree.
    m_report << ReportEntryHtml(title, message, description) + u"<br>"_s;
    dErr->setHtml(m_report.join(QString()));
}

void SyncRunPanel::ShowEnd(const QString& headline, const QString& title, const QString& message, const QString& closeTip)
{
    lblSyncTitle->setText(headline);
    ShowSyncError(title, message);
    lblSync->clear();
    cmdCancel->setText(u"Κλείσιμο"_s);
    cmdCancel->setToolTip(closeTip);
}
