#pragma once
// A proxy on 127.0.0.1 before the test cluster's socket, as a network between a station and its
// office server: it adds a delay to each round trip (what the station sends reaches the server that
// much later), and counts what the station asks of the server as it passes: the statements it has
// the server parse (each a Parse message, a prepared statement's or an unnamed one's, or a simple
// query) by their texts,
// and its round trips (each time it speaks again after the server said it was ready for more: the
// answers to a pipeline the station is still sending are no wait).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

class WireProxy
{
public:
    // socketFolder: the folder of the server's unix socket (ServerCluster::socketFolder()).
    explicit WireProxy(const QString& socketFolder, int delayMicroseconds = 0);
    ~WireProxy();
    WireProxy(const WireProxy&) = delete;
    WireProxy& operator=(const WireProxy&) = delete;

    quint16 port() const;
    // From now on, for what the station sends next.
    void setDelay(int microseconds);
    // Nothing passes either way for ms milliseconds, or from now on when ms is negative, as on a
    // network that stalled; returns once the proxy's loop went round with the stall, so that nothing
    // sent after it is carried before its end.
    void stall(int ms = -1);
    // The address of a database of the cluster (as ServerCluster gives it) reached through here.
    QString through(const QString& address) const;

    qint64 parses() const;
    qint64 roundTrips() const;
    // The texts parsed since the last reset, with how often each was.
    QHash<QByteArray, int> parsedTexts() const;
    // The round trips since the last reset by what the station waited for in each: the last
    // statement it sent before the server answered, other than the layer's own savepoints (a
    // trip of those alone goes by its last one).
    QHash<QByteArray, int> roundTripsByStatement() const;
    // The statements run since the last reset (each Bind, or simple query) by their texts.
    QHash<QByteArray, int> runsByStatement() const;
    // The processor time the proxy's own thread has spent so far, in ms: the network's, not the station's.
    double cpuMillis() const;
    void reset();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
