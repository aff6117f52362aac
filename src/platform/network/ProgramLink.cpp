#include "platform/network/ProgramLink.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

namespace {

// Far above any message the programs send: a peer that announces more is not speaking the link.
constexpr quint32 MaxMessage = 64 * 1024;
// What a socket takes in at one time. A peer that sends faster than it is read waits in the system's
// own buffer rather than piling up here, so each side keeps at most this plus one message.
constexpr qint64 ReadChunk = 64 * 1024;

struct Message
{
    QString topic;
    QString item;
    QString value;
};

void appendField(QByteArray& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    char length[4];
    qToBigEndian(quint32(bytes.size()), length);
    out.append(length, 4);
    out.append(bytes);
}

// A message is its length, then the topic, the item and the value, each its length and its UTF-8
// bytes. Every length is a 32-bit big-endian number, so an empty value is a message of its own.
QByteArray encode(const Message& m)
{
    QByteArray payload;
    appendField(payload, m.topic);
    appendField(payload, m.item);
    appendField(payload, m.value);
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

bool takeField(const QByteArray& payload, qsizetype& at, QString& text)
{
    if (payload.size() - at < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(payload.constData() + at);
    at += 4;
    if (quint32(payload.size() - at) < length)
        return false;
    const QByteArray bytes = payload.mid(at, length);
    at += length;
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = toUtf16(bytes);
    return !toUtf16.hasError();
}

// Takes the complete messages off the front of buffer; false when the stream is broken.
bool decode(QByteArray& buffer, QList<Message>& messages)
{
    while (buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (length > MaxMessage)
            return false;
        if (quint32(buffer.size()) < 4 + length)
            return true;
        const QByteArray payload = buffer.mid(4, length);
        qsizetype at = 0;
        Message m;
        if (!takeField(payload, at, m.topic) || !takeField(payload, at, m.item) || !takeField(payload, at, m.value)
            || at != payload.size())
            return false;
        messages << m;
        buffer.remove(0, 4 + length);
    }
    return true;
}

} // namespace

ProgramLink::ProgramLink(QObject* parent) : QObject(parent)
{
    m_retry.setInterval(RetryInterval);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (Connect(m_followName, m_followTopic, m_followItem))
            m_retry.stop();
    });
    connect(this, &ProgramLink::Closed, this, [this] {
        if (m_following)
            m_retry.start();
    });
}

ProgramLink::~ProgramLink()
{
    StopFollowing();
    for (auto it = m_peers.keyBegin(); it != m_peers.keyEnd(); ++it)
        (*it)->disconnect(this);
}

QString ProgramLink::ServerName(const QString& program)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(program);
}

bool ProgramLink::Listen(const QString& serverName, const QString& topic, const QStringList& items)
{
    delete m_server;
    m_topic = topic;
    m_published = QSet<QString>(items.begin(), items.end());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ProgramLink::acceptClients);
    QLocalServer::removeServer(serverName);
    return m_server->listen(serverName);
}

bool ProgramLink::IsListening() const
{
    return m_server && m_server->isListening();
}

void ProgramLink::acceptClients()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_peers.size() >= MaxPeers)
            dropQuietestPeer();
        socket->setReadBufferSize(ReadChunk);
        m_peers.insert(socket, Peer{{}, {}, ++m_arrivals});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFromClient(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_peers.remove(socket);
            socket->deleteLater();
        });
        QTimer::singleShot(m_linkDeadline, socket, [this, socket] {
            // What arrived while this program was busy still counts.
            readFromClient(socket);
            const auto peer = m_peers.constFind(socket);
            if (peer == m_peers.cend() || !peer->items.isEmpty())
                return;
            qWarning("ProgramLink: a client that asked for nothing in time was dropped");
            dropPeer(socket);
        });
        readFromClient(socket);
    }
}

void ProgramLink::readFromClient(QLocalSocket* socket)
{
    auto peer = m_peers.find(socket);
    if (peer == m_peers.end())
        return;
    const QByteArray bytes = socket->readAll();
    if (!bytes.isEmpty())
        peer->lastHeard = ++m_arrivals;
    peer->buffer += bytes;
    QList<Message> messages;
    bool sound = decode(peer->buffer, messages);
    bool linked = false;
    for (const Message& m : std::as_const(messages)) {
        // A client asks for the items this program publishes, and nothing else.
        if (m.topic != m_topic || !m_published.contains(m.item)) {
            sound = false;
            break;
        }
        peer->items.insert(m.item);
        linked = true;
    }
    if (!sound) {
        dropPeer(socket);
        return;
    }
    if (linked)
        emit Linked();
}

void ProgramLink::dropPeer(QLocalSocket* socket)
{
    m_peers.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ProgramLink::dropQuietestPeer()
{
    // Orvalis links again on its own when dropped; a client that only holds a place does not.
    auto quietest = m_peers.begin();
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it)
        if (it->lastHeard < quietest->lastHeard)
            quietest = it;
    if (quietest == m_peers.end())
        return;
    qWarning("ProgramLink: with all %d places held, the client silent longest was dropped", MaxPeers);
    dropPeer(quietest.key());
}

void ProgramLink::SetItem(const QString& item, const QString& value)
{
    const QByteArray frame = encode({m_topic, item, value});
    QList<QLocalSocket*> stalled;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (!it->items.contains(item))
            continue;
        QLocalSocket* socket = it.key();
        socket->write(frame);
        socket->flush();
        // A client that stopped reading would make every later value wait in this program.
        if (socket->bytesToWrite() > MaxQueued)
            stalled << socket;
    }
    for (QLocalSocket* socket : std::as_const(stalled)) {
        qWarning("ProgramLink: a client that reads nothing was dropped");
        dropPeer(socket);
    }
}

int ProgramLink::LinkCount() const
{
    int count = 0;
    for (const Peer& peer : m_peers)
        count += peer.items.isEmpty() ? 0 : 1;
    return count;
}

bool ProgramLink::Connect(const QString& serverName, const QString& topic, const QString& item)
{
    Disconnect();
    auto* socket = new QLocalSocket(this);
    socket->connectToServer(serverName);
    if (socket->state() == QLocalSocket::ConnectingState)
        socket->waitForConnected(100);
    if (socket->state() != QLocalSocket::ConnectedState) {
        delete socket;
        return false;
    }
    socket->setReadBufferSize(ReadChunk);
    m_client = socket;
    m_topic = topic;
    m_item = item;
    m_clientBuffer.clear();
    connect(socket, &QLocalSocket::readyRead, this, &ProgramLink::readFromSource);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        m_client->deleteLater();
        m_client = nullptr;
        emit Closed();
    });
    socket->write(encode({topic, item, QString()}));
    socket->flush();
    return true;
}

bool ProgramLink::IsLinked() const
{
    return m_client && m_client->state() == QLocalSocket::ConnectedState;
}

void ProgramLink::Disconnect()
{
    if (!m_client)
        return;
    m_client->disconnect(this);
    m_client->abort();
    m_client->deleteLater();
    m_client = nullptr;
}

void ProgramLink::readFromSource()
{
    QLocalSocket* socket = m_client;
    m_clientBuffer += socket->readAll();
    QList<Message> messages;
    const bool sound = decode(m_clientBuffer, messages);
    for (const Message& m : std::as_const(messages)) {
        if (m.topic == m_topic && m.item == m_item)
            emit Changed(m.value);
        if (m_client != socket)   // a handler ended or renewed the link
            return;
    }
    if (!sound) {
        Disconnect();
        emit Closed();
    }
}

void ProgramLink::Follow(const QString& serverName, const QString& topic, const QString& item)
{
    m_followName = serverName;
    m_followTopic = topic;
    m_followItem = item;
    m_following = true;
    Disconnect();
    m_retry.start();
}

void ProgramLink::StopFollowing()
{
    m_following = false;
    m_retry.stop();
    Disconnect();
}

bool ProgramLink::IsRetrying() const
{
    return m_retry.isActive();
}
