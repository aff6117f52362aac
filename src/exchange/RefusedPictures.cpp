#include "exchange/RefusedPictures.h"
#include "core/AppState.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/WholeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Far beyond what the kept pictures write; a file larger than this is none of ours.
constexpr qint64 RefusedPicturesLimit = 1 << 20;
// A server's address and a picture's key longer than this together are not kept (each receive
// counts such a picture from its first refusal), so the kept ones stay well within the limit.
constexpr qsizetype RefusedPictureNameLimit = 2048;

// A SHA-256 as the file writes it, or nothing for an answer that never came; anything else is foreign.
bool refusedAnswerText(const QJsonValue& value, QByteArray& answer)
{
    const QString text = value.toString();
    if (!value.isString() || (!text.isEmpty() && text.size() != 64))
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    answer = QByteArray::fromHex(text.toLatin1());
    return true;
}

} // namespace

QString RefusedPictures::File()
{
    return DataFolder() + OwnFileName(OwnName::RefusedPictures);
}

RefusedPictures RefusedPictures::Read()
{
    RefusedPictures read;
    QFile file(File());
    // A folder or a pipe in its place is no file of counts, and a pipe would hold the receive.
    if (!QFileInfo(file.fileName()).isFile() || file.size() > RefusedPicturesLimit || !file.open(QIODevice::ReadOnly))
        return read;
    const QJsonArray pictures = QJsonDocument::fromJson(file.read(RefusedPicturesLimit)).object().value(u"pictures"_s).toArray();
    for (const QJsonValue& v : pictures) {
        if (read.m_entries.size() >= Kept)
            break;
        const QJsonObject o = v.toObject();
        Entry e;
        e.server = o.value(u"server"_s).toString();
        e.picture = o.value(u"picture"_s).toString();
        // A count the program never writes (none, or one that would have let the picture go) is
        // foreign: trusted, it could let a picture go before its time.
        const QJsonValue tries = o.value(u"tries"_s);
        const double n = tries.toDouble();
        if (!o.value(u"server"_s).isString() || e.picture.isEmpty() || !tries.isDouble() || n != std::floor(n) || n < 1
            || n >= Tries || !refusedAnswerText(o.value(u"answer"_s), e.count.answer) || read.find(e.server, e.picture) >= 0)
            continue;
        e.count.tries = int(n);
        read.m_entries << e;
    }
    return read;
}

qsizetype RefusedPictures::find(const QString& server, const QString& picture) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).server == server && m_entries.at(i).picture == picture)
            return i;
    return -1;
}

RefusedPictures::Count RefusedPictures::Of(const QString& server, const QString& picture) const
{
    const qsizetype at = find(server, picture);
    return at < 0 ? Count() : m_entries.at(at).count;
}

int RefusedPictures::Refused(const QString& server, const QString& picture, const QByteArray& answer)
{
    const Count before = Of(server, picture);
    Entry e{server, picture, {answer, before.answer == answer && before.tries > 0 ? before.tries + 1 : 1}};
    if (const qsizetype at = find(server, picture); at >= 0)
        m_entries.removeAt(at);
    // One let go has nothing left to count.
    if (e.count.tries < Tries && server.size() + picture.size() <= RefusedPictureNameLimit)
        m_entries.prepend(e);
    if (m_entries.size() > Kept)
        m_entries.resize(Kept);
    write();
    return e.count.tries;
}

void RefusedPictures::Forget(const QString& server, const QString& picture)
{
    const qsizetype at = find(server, picture);
    if (at < 0)
        return;
    m_entries.removeAt(at);
    write();
}

void RefusedPictures::write() const
{
    // A file that can not be written leaves each receive counting from its first refusal: the
    // picture is asked for again, and nothing is let go.
    if (m_entries.isEmpty()) {
        if (QFileInfo(File()).isFile())
            QFile::remove(File());
        return;
    }
    QJsonArray pictures;
    for (const Entry& e : m_entries)
        pictures.append(QJsonObject{{u"server"_s, e.server},
                                    {u"picture"_s, e.picture},
                                    {u"answer"_s, QString::fromLatin1(e.count.answer.toHex())},
                                    {u"tries"_s, e.count.tries}});
    QDir().mkpath(DataFolder());
    QSaveFile file(File());
    const QByteArray text = QJsonDocument(QJsonObject{{u"pictures"_s, pictures}}).toJson(QJsonDocument::Compact);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        CommitWhole(file);
}
