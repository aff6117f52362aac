#include "platform/desktop/ProgramAnnouncement.h"
#include "platform/desktop/MsgBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

GateWaitNotice::GateWaitNotice(std::function<QString(const QString&)> notice) : m_notice(std::move(notice)) {}

GateWaitNotice::~GateWaitNotice() = default;

bool GateWaitNotice::operator()(const QString& holder)
{
    const QString text = m_notice(DescribeGateHolder(holder));
    if (text != m_told) {
        m_told = text;
        std::fprintf(stderr, "%s\n", qPrintable(text));
        if (m_box) {
            m_box->setText(text);
        } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            m_box = std::make_unique<QMessageBox>(QMessageBox::Information, AppTitle(), text, QMessageBox::Cancel);
            m_box->setObjectName(QStringLiteral("RestoreWait"));
            m_box->button(QMessageBox::Cancel)->setText(QStringLiteral("Άκυρο"));
            QObject::connect(m_box->button(QMessageBox::Cancel), &QPushButton::clicked, [this] { m_cancelled = true; });
            m_box->show();
        }
    }
    QCoreApplication::processEvents();
    return !m_cancelled;
}

std::unique_ptr<ProgramPresence> AnnounceProgram(const QString& folder, const QString& program,
                                                 const std::function<QString(const QString&)>& notice)
{
    GateWaitNotice waiting(notice);
    auto presence = std::make_unique<ProgramPresence>(folder, program, std::ref(waiting));
    if (waiting.cancelled())
        return nullptr;
    // Unannounced, the program would be invisible to a restore, which would replace the files under
    // it and lose whatever it saved: it opens nothing.
    if (!presence->held()) {
        const QString text = NotAnnouncedText(folder, presence->error());
        std::fprintf(stderr, "%s\n", qPrintable(text));
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            MsgBox(text, MsgIcon::Critical);
    }
    return presence;
}
