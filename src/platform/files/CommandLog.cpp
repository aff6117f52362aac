/*
 * Points the process's standard error at a log for the length of one command, then puts it back. A
 * duplicate of the old descriptor, shared through terminalFd, keeps the terminal reachable
 * meanwhile, both for the command's err stream and for WriteToTerminal. If the log or the
 * duplicate can't be had, the command runs with nothing redirected.
 */
#include "platform/files/CommandLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The terminal's error output while the process's goes to a log; -1 when it does not.
std::atomic<int> terminalFd{-1};

int terminal()
{
    const int fd = terminalFd.load();
    return fd >= 0 ? fd : STDERR_FILENO;
}

} // namespace

void WriteToTerminal(const QString& text)
{
    std::fflush(stderr);
    const QByteArray bytes = text.toLocal8Bit();
    // A write may take only part of the bytes, so the next one starts at done; an error drops the
    // rest.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(terminal(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
}

int RunAtTerminal(const QString& logPath, const std::function<int(QTextStream& out, QTextStream& err)>& command)
{
    QTextStream out(stdout);
    const QByteArray path = QFile::encodeName(logPath);
    QDir().mkpath(QFileInfo(logPath).absolutePath());
    // A missing log has size 0 and stays put. QFile::rename does not overwrite, so the older copy
    // goes first.
    if (QFileInfo(logPath).size() > (qint64(1) << 20)) {
        QFile::remove(logPath + QStringLiteral(".1"));
        QFile::rename(logPath, logPath + QStringLiteral(".1"));
    }
    const int log = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int saved = log >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (log < 0 || saved < 0) {
        if (log >= 0)
            ::close(log);
        QTextStream err(stderr);
        return command(out, err);
    }
    const QByteArray head = QStringLiteral("%1 %2\n")
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODate), QCoreApplication::arguments().join(QLatin1Char(' ')))
                                .toLocal8Bit();
    (void)!::write(log, head.constData(), size_t(head.size()));
    struct stat st {};
    ::fstat(log, &st);
    // Measured after the heading, so the heading alone does not bring up the closing sentence.
    const off_t before = st.st_size;
    std::fflush(stderr);
    ::dup2(log, STDERR_FILENO);
    ::close(log);
    terminalFd = saved;
    int code = 0;
    {
        // Closing a QFile opened on a descriptor leaves that descriptor open, so saved still
        // serves to restore standard error below.
        QFile terminalFile;
        terminalFile.open(saved, QIODevice::WriteOnly);
        QTextStream err(&terminalFile);
        code = command(out, err);
        out.flush();
        std::fflush(stderr);
        if (::fstat(STDERR_FILENO, &st) == 0 && st.st_size > before)
            err << QStringLiteral("Λεπτομέρειες για τον τεχνικό γράφτηκαν στο αρχείο \"%1\".").arg(QDir::toNativeSeparators(logPath))
                << Qt::endl;
        err.flush();
    }
    // Cleared before saved is closed, so terminal() stops handing it out.
    terminalFd = -1;
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return code;
}
