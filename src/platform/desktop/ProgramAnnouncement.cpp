#include "platform/desktop/ProgramAnnouncement.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerPresence.h"
#include "platform/files/CommandLog.h"
#include "platform/files/OwnFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include <sys/file.h>

GateWaitNotice::GateWaitNotice(std::function<QString(const QString&)> notice) : m_notice(std::move(notice)) {}

GateWaitNotice::~GateWaitNotice() = default;

bool GateWaitNotice::operator()(const QString& holder)
{
    const QString text = m_notice(DescribeGateHolder(holder));
    if (text != m_told) {
        m_told = text;
        // At a terminal the error output goes to the command's log: whoever waits there reads it.
        WriteToTerminal(text + u'\n');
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

QString OfficeHolder(const QString& folder, bool* shared)
{
    if (shared)
        *shared = false;
    const auto place = OfficePlace::Of(folder);
    if (place->ReachedByConnecting()) {
        try {
            auto db = Database::Open(folder);
            const QString holder = ServerGateHolder(*db);
            return holder.isEmpty() ? holder : DescribeGateHolder(holder);
        } catch (const DatabaseError&) {
            return QString();   // the work waiting tells why the server does not answer
        }
    }
    // A restore or a move holds the folder's lock exclusively and names itself in it; backups hold
    // it shared and write nothing.
    QFile lock(QDir(place->FilesFolder()).filePath(OwnFileName(OwnName::RestoreLock)));
    if (!lock.open(QIODevice::ReadOnly))
        return QString();
    // An exclusive holder that wrote nothing is a program clearing what ended programs left, for a
    // moment: nothing to wait for.
    if (::flock(lock.handle(), LOCK_SH | LOCK_NB) != 0) {
        const QString holder = QString::fromUtf8(lock.read(511)).trimmed();
        return holder.isEmpty() ? holder : DescribeGateHolder(holder);
    }
    // Whether others share it: asked only when wanted, as the moment's exclusive hold of the question
    // makes a program that announces itself just then wait a round.
    if (shared)
        *shared = ::flock(lock.handle(), LOCK_EX | LOCK_NB) != 0;
    return QString();
}

void WhileTellingTheWait(const std::function<void()>& work, const std::function<QString()>& notice, int afterMs)
{
    std::exception_ptr failed;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QMessageBox> box;
    QString told;
    const bool windows = qobject_cast<QApplication*>(QCoreApplication::instance());
    for (qint64 asked = -1; !done;) {
        // Asked once a second: finding the holder may cost a connection to the server.
        if (const qint64 now = clock.elapsed(); now >= afterMs && (asked < 0 || now - asked >= 1000)) {
            asked = now;
            if (const QString text = notice(); !text.isEmpty() && text != told) {
                told = text;
                WriteToTerminal(text + u'\n');
                if (box) {
                    box->setText(text);
                } else if (windows) {
                    // Nothing to give up: the work goes on either way, and a run cut here is taken up
                    // again by the next.
                    box = std::make_unique<QMessageBox>(QMessageBox::Information, AppTitle(), text, QMessageBox::NoButton);
                    // Said outright: a box given none gets an "OK" that would hide the wait, not end it.
                    box->setStandardButtons(QMessageBox::NoButton);
                    box->setObjectName(QStringLiteral("WorkWait"));
                    box->show();
                }
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
}
