#pragma once
// A disk of its own for a folder, a small one, which a test fills to its last byte: what a full disk
// does to the program's writes there. It takes root's mount, as the tests have in CI; `mounted()` is
// false where it could not be had, and the test skips. Gone with the object.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <unistd.h>

class FullDisk
{
public:
    explicit FullDisk(const QString& folder, int kilobytes = 256) : m_folder(QDir::cleanPath(folder))
    {
        m_mounted = geteuid() == 0 && QDir().mkpath(m_folder)
                    && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                                   QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"),
                                                                   m_folder})
                           == 0;
    }
    ~FullDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Every byte taken, by a file of its own; false where the disk took none.
    bool Fill()
    {
        QFile fill(filler());
        if (!fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'x');
        qint64 taken = 0;
        while (fill.write(block) == block.size())
            taken += block.size();
        return taken > 0;
    }
    // Room again.
    bool Empty() { return QFile::remove(filler()); }

private:
    QString filler() const { return m_folder + QStringLiteral("/.filler"); }

    QString m_folder;
    bool m_mounted = false;
};
