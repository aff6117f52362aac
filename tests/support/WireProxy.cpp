#include "support/WireProxy.h"

#include <QMutex>
#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>
#include <deque>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the station sent, waiting for its time to reach the server.
struct Held
{
    Clock::time_point due;
    QByteArray bytes;
};

struct Pair
{
    int station = -1, server = -1;
    std::deque<Held> held;
    QByteArray unread;          // the station's stream, not yet read as whole messages
    bool started = false;       // past the untyped messages that open a connection
    // The server told it was ready for more (a ReadyForQuery, which ends the answer to a sync point
    // or a simple query) since the station last spoke: what the station sends next follows a wait.
    // Replies the server sends while the station still sends (a pipeline's) end no round trip.
    bool answered = true;
    QByteArray serverUnread;    // the server's stream once the station's start-up went, not yet read whole
    QHash<QByteArray, QByteArray> named;   // prepared statement -> its text
    QByteArray unnamed;                    // the text of the unnamed statement
    QByteArray waitedFor, lastCommand;     // in the round trip under way
    // What is due to either side and its socket has not taken yet: a network does not stop
    // carrying one way because the other way is full (a server that writes its replies while the
    // station still sends a long pipeline would wait on the proxy while the proxy waits on it).
    QByteArray toServer, toStation;
};

} // namespace

struct WireProxy::Private
{
    std::string socket;
    int listener = -1;
    quint16 port = 0;
    std::atomic<qint64> delayUs{0};
    std::atomic<bool> stop{false};
    // Carried again from then on (the clock's count); the largest value is never.
    std::atomic<Clock::rep> stalledUntil{0};
    std::atomic<qint64> rounds{0};
    bool stalled() const { return Clock::now().time_since_epoch().count() < stalledUntil; }
    std::atomic<qint64> parses{0}, roundTrips{0};
    mutable QMutex mutex;
    QHash<QByteArray, int> texts;
    QHash<QByteArray, int> trips;
    QHash<QByteArray, int> runs;
    std::vector<Pair> pairs;
    std::thread thread;

    void run();
    void accept();
    void read(Pair& p, bool fromStation);
    void count(Pair& p);
    void sent(Pair& p, const QByteArray& text);
    void endTrip(Pair& p);
    // Sends what the socket takes now of out; false when the socket failed.
    static bool flush(int socket, QByteArray& out)
    {
        while (!out.isEmpty()) {
            const ssize_t n = ::send(socket, out.constData(), size_t(out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            out.remove(0, n);
        }
        return true;
    }
    static void close(Pair& p)
    {
        ::close(p.station);
        ::close(p.server);
        p.station = p.server = -1;
    }
};

WireProxy::WireProxy(const QString& socketFolder, int delayMicroseconds) : d(std::make_unique<Private>())
{
    d->socket = (socketFolder + QStringLiteral("/.s.PGSQL.5432")).toStdString();
    d->delayUs = delayMicroseconds;
    d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(d->listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(d->listener, 16) != 0
        || ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("the proxy has no port");
    d->port = ntohs(a.sin_port);
    d->thread = std::thread([this] { d->run(); });
}

double WireProxy::cpuMillis() const
{
    clockid_t clock{};
    timespec t{};
    if (pthread_getcpuclockid(d->thread.native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0)
        return 0;
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

WireProxy::~WireProxy()
{
    d->stop = true;
    d->thread.join();
    for (Pair& p : d->pairs)
        if (p.station >= 0)
            Private::close(p);
    ::close(d->listener);
}

quint16 WireProxy::port() const
{
    return d->port;
}

void WireProxy::setDelay(int microseconds)
{
    d->delayUs = microseconds;
}

void WireProxy::stall(int ms)
{
    d->stalledUntil = ms < 0 ? std::numeric_limits<Clock::rep>::max()
                             : (Clock::now() + std::chrono::milliseconds(ms)).time_since_epoch().count();
    const qint64 from = d->rounds;
    while (d->rounds < from + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QString WireProxy::through(const QString& address) const
{
    const QUrl url(address);
    const QString user = QUrlQuery(url).queryItemValue(QStringLiteral("user"));
    return QStringLiteral("postgresql://%1@127.0.0.1:%2%3?sslmode=disable&gssencmode=disable")
        .arg(user).arg(d->port).arg(url.path());
}

qint64 WireProxy::parses() const
{
    return d->parses;
}

qint64 WireProxy::roundTrips() const
{
    return d->roundTrips;
}

QHash<QByteArray, int> WireProxy::parsedTexts() const
{
    QMutexLocker lock(&d->mutex);
    return d->texts;
}

QHash<QByteArray, int> WireProxy::roundTripsByStatement() const
{
    QMutexLocker lock(&d->mutex);
    return d->trips;
}

QHash<QByteArray, int> WireProxy::runsByStatement() const
{
    QMutexLocker lock(&d->mutex);
    return d->runs;
}

void WireProxy::reset()
{
    QMutexLocker lock(&d->mutex);
    d->texts.clear();
    d->trips.clear();
    d->runs.clear();
    d->parses = 0;
    d->roundTrips = 0;
}

void WireProxy::Private::run()
{
    while (!stop) {
        ++rounds;
        const bool stalled = this->stalled();
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        std::vector<std::pair<size_t, bool>> owners;   // pair, whether the station's side
        Clock::time_point next = Clock::now() + std::chrono::milliseconds(20);
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair& p = pairs[i];
            if (p.station < 0 || stalled)
                continue;
            // A side is read while what it sends waits little (memory, not the socket, bounds it).
            constexpr qsizetype Most = 64 << 20;
            fds.push_back({p.station, short((p.toServer.size() < Most ? POLLIN : 0) | (p.toStation.isEmpty() ? 0 : POLLOUT)), 0});
            owners.emplace_back(i, true);
            fds.push_back({p.server, short((p.toStation.size() < Most ? POLLIN : 0) | (p.toServer.isEmpty() ? 0 : POLLOUT)), 0});
            owners.emplace_back(i, false);
            if (!p.held.empty() && p.held.front().due < next)
                next = p.held.front().due;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now());
        timespec ts{};
        if (wait.count() > 0) {
            ts.tv_sec = time_t(wait.count() / 1000000000);
            ts.tv_nsec = long(wait.count() % 1000000000);
        }
        const int ready = ::ppoll(fds.data(), fds.size(), &ts, nullptr);
        if (ready > 0) {
            if (fds[0].revents & POLLIN)
                accept();
            for (size_t i = 1; i < fds.size(); ++i) {
                Pair& p = pairs[owners[i - 1].first];
                const bool station = owners[i - 1].second;
                if (p.station >= 0 && (fds[i].revents & POLLOUT) && !flush(station ? p.station : p.server, station ? p.toStation : p.toServer))
                    close(p);
                if (p.station >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    read(p, station);
            }
        }
        // What is due reaches the server, in the order it was sent.
        const Clock::time_point now = Clock::now();
        for (Pair& p : pairs)
            if (p.station >= 0 && !stalled) {
                while (!p.held.empty() && p.held.front().due <= now) {
                    p.toServer += p.held.front().bytes;
                    p.held.pop_front();
                }
                if (!flush(p.server, p.toServer))
                    close(p);
            }
    }
}

void WireProxy::Private::accept()
{
    const int station = ::accept(listener, nullptr, nullptr);
    if (station < 0)
        return;
    const int on = 1;
    ::setsockopt(station, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un u{};
    u.sun_family = AF_UNIX;
    std::snprintf(u.sun_path, sizeof u.sun_path, "%s", socket.c_str());
    if (::connect(server, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
        ::close(station);
        ::close(server);
        return;
    }
    Pair p;
    p.station = station;
    p.server = server;
    pairs.push_back(std::move(p));
}

void WireProxy::Private::read(Pair& p, bool fromStation)
{
    char buf[65536];
    const ssize_t n = ::read(fromStation ? p.station : p.server, buf, sizeof buf);
    if (n <= 0) {
        // What the station sent before it closed still goes.
        (void)::send(p.server, p.toServer.constData(), size_t(p.toServer.size()), MSG_NOSIGNAL);
        for (const Held& h : p.held)
            (void)::send(p.server, h.bytes.constData(), size_t(h.bytes.size()), MSG_NOSIGNAL);
        close(p);
        return;
    }
    if (!fromStation) {
        // (Before the start-up, the server's answers to a request for encryption are single bytes.)
        if (p.started) {
            p.serverUnread.append(buf, n);
            qsizetype at = 0;
            while (p.serverUnread.size() - at >= 5) {
                quint32 length;
                std::memcpy(&length, p.serverUnread.constData() + at + 1, 4);
                const qsizetype whole = qsizetype(ntohl(length)) + 1;
                if (p.serverUnread.size() - at < whole)
                    break;
                if (p.serverUnread.at(at) == 'Z')
                    p.answered = true;
                at += whole;
            }
            p.serverUnread.remove(0, at);
        }
        p.toStation.append(buf, n);
        if (!flush(p.station, p.toStation))
            close(p);
        return;
    }
    if (p.answered) {
        endTrip(p);
        ++roundTrips;
        p.answered = false;
    }
    p.unread.append(buf, n);
    count(p);
    p.held.push_back({Clock::now() + std::chrono::microseconds(delayUs.load()), QByteArray(buf, n)});
}

void WireProxy::Private::sent(Pair& p, const QByteArray& text)
{
    if (text.startsWith("SAVEPOINT ") || text.startsWith("RELEASE ") || text.startsWith("ROLLBACK TO "))
        p.lastCommand = text;
    else
        p.waitedFor = text;
}

void WireProxy::Private::endTrip(Pair& p)
{
    const QByteArray what = p.waitedFor.isEmpty() ? p.lastCommand : p.waitedFor;
    p.waitedFor.clear();
    p.lastCommand.clear();
    if (what.isEmpty())
        return;
    QMutexLocker lock(&mutex);
    ++trips[what];
}

// Reads the station's whole messages: a connection opens with untyped ones (a request for TLS or
// for GSS encryption, refused here as a unix socket refuses them, then the start-up), and goes on
// with typed ones.
void WireProxy::Private::count(Pair& p)
{
    qsizetype at = 0;
    const auto length = [&p](qsizetype from) {
        quint32 n;
        std::memcpy(&n, p.unread.constData() + from, 4);
        return qsizetype(ntohl(n));
    };
    for (;;) {
        if (!p.started) {
            if (p.unread.size() - at < 8)
                break;
            const qsizetype n = length(at);
            if (p.unread.size() - at < n)
                break;
            const qsizetype code = length(at + 4);
            p.started = code != 80877103 && code != 80877104;
            at += n;
            continue;
        }
        if (p.unread.size() - at < 5)
            break;
        const qsizetype n = length(at + 1);
        if (p.unread.size() - at < n + 1)
            break;
        // A Parse names its statement, then gives its text; a simple query is its text alone; a
        // Bind names its portal, then the statement it runs.
        const char type = p.unread.at(at);
        const char* body = p.unread.constData() + at + 5;
        if (type == 'P' || type == 'Q') {
            const QByteArray text(type == 'Q' ? body : body + std::strlen(body) + 1);
            ++parses;
            if (type == 'P') {
                if (*body)
                    p.named.insert(QByteArray(body), text);
                else
                    p.unnamed = text;
            } else {
                sent(p, text);
            }
            QMutexLocker lock(&mutex);
            ++texts[text];
            if (type == 'Q')
                ++runs[text];
        } else if (type == 'B') {
            const char* statement = body + std::strlen(body) + 1;
            const QByteArray text = *statement ? p.named.value(QByteArray(statement)) : p.unnamed;
            sent(p, text);
            QMutexLocker lock(&mutex);
            ++runs[text];
        }
        at += n + 1;
    }
    p.unread.remove(0, at);
}
