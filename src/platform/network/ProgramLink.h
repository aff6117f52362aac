#pragma once
// The link between the two programs: Brinomel is the source of a topic, Orvalis links to one of its
// items and hears every new value at once, in order (an empty value included). It runs over a local
// socket in the user's runtime folder, so only the user's own processes can reach it. Each message
// is a 32-bit length followed by the topic, the item and the value, each a 32-bit length and UTF-8.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QLocalServer;
class QLocalSocket;

class ProgramLink : public QObject
{
    Q_OBJECT

public:
    explicit ProgramLink(QObject* parent = nullptr);
    ~ProgramLink() override;

    // Where a program's link is found: the program's name in the user's runtime folder.
    static QString ServerName(const QString& program);

    // Source side. The caller holds the program's single-instance lock, so whatever already sits at
    // the address was left by a run that crashed and is cleared first. Clients may link to the
    // items named here only; a client that asks for another is dropped, as is one that has not
    // asked for an item within LinkDeadline ms of connecting and one that lets more than MaxQueued
    // bytes of values pile up unread. With MaxPeers places held, a newcomer takes the place of the
    // client that has been silent longest: quiet clients, linked or not, can not keep Orvalis out.
    static constexpr int MaxPeers = 16;
    static constexpr int LinkDeadline = 3000;
    static constexpr qint64 MaxQueued = 1024 * 1024;
    bool Listen(const QString& serverName, const QString& topic, const QStringList& items);
    // For clients that connect from now on; tests shorten it.
    void SetLinkDeadline(int ms) { m_linkDeadline = ms; }
    bool IsListening() const;
    // Sends the item's new value to every client linked to it.
    void SetItem(const QString& item, const QString& value);
    int LinkCount() const;

    // Client side: one attempt to link to a program's topic and item; false when the program is not
    // there. The caller retries, and hears of a link that the source closes through Closed.
    bool Connect(const QString& serverName, const QString& topic, const QString& item);
    bool IsLinked() const;
    // Ends the link without raising Closed.
    void Disconnect();

    // Keeps a client linked: tries every RetryInterval ms, the first time one interval after the
    // call, until the link holds, and starts again whenever the source closes it (Brinomel quits).
    // StopFollowing ends the link and the tries for good (the window closes).
    static constexpr int RetryInterval = 500;
    void Follow(const QString& serverName, const QString& topic, const QString& item);
    void StopFollowing();
    bool IsRetrying() const;
    // The timer of the tries, whose ticks a test counts instead of waiting out its intervals.
    const QTimer& RetryTimer() const { return m_retry; }

signals:
    void Linked();                       // source: a client linked to an item
    void Changed(const QString& value);  // client: the linked item's new value
    void Closed();                       // client: the source closed the link

private:
    struct Peer
    {
        QByteArray buffer;
        QSet<QString> items;
        quint64 lastHeard = 0;   // the link's count of arrivals when this client last sent
    };
    void acceptClients();
    void readFromClient(QLocalSocket* socket);
    void dropPeer(QLocalSocket* socket);
    void dropQuietestPeer();
    void readFromSource();

    QString m_topic;
    QSet<QString> m_published;
    QString m_item;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, Peer> m_peers;
    int m_linkDeadline = LinkDeadline;
    quint64 m_arrivals = 0;
    QLocalSocket* m_client = nullptr;
    QByteArray m_clientBuffer;
    QTimer m_retry;
    bool m_following = false;
    QString m_followName;
    QString m_followTopic;
    QString m_followItem;
};

// The reminder's link: Orvalis's day book links to this item of Brinomel's topic, and Brinomel sets
// it to "UPDATE" and then to the empty text when it has switched a reminder off.
namespace ReminderLink {
inline const QString Program = QStringLiteral("Brinomel");
inline const QString Topic = QStringLiteral("frmAlarm");
inline const QString Item = QStringLiteral("DDEField");
} // namespace ReminderLink
