/*
 * Plays the exchange server on one route of the loopback server. Each request is decoded from its
 * form body, logged, checked for workgroup and station, and then handled by table and action;
 * damage may alter the finished reply. The objects list is the shared mailbox: add stores one
 * entry per recipient, get marks entries as fetched, and clear and cancel remove entries depending
 * on that mark.
 */
#include "support/ExchangeServer.h"

#include "core/ElementStrings.h"
#include "platform/files/CodePage.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString xmlReply(const QString& content)
{
    return u"<xml>"_s + content + u"</xml>"_s;
}

QString value(const QString& text, const QString& tag)
{
    return GetXMLValue(text, tag, ValueKind::Text).toString();
}

} // namespace

ExchangeServer::ExchangeServer(LoopbackHttpServer& http) : m_http(http)
{
    // The handler captures this, so the object must still exist whenever a request arrives. damage
    // runs after answer, which has by then logged the request it is named by.
    m_http.route(u"/sync/parser.php"_s, [this](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response = answer(r);
        if (damage)
            damage(m_requests.isEmpty() ? QString() : m_requests.last(), response);
        return response;
    });
}

QString ExchangeServer::address() const
{
    return m_http.url(u"/"_s).toString().chopped(1);
}

LoopbackHttpServer::Response ExchangeServer::answer(const LoopbackHttpServer::Request& request)
{
    QHash<QString, QString> fields;
    // Split before decoding: a value may itself contain '&', as the default wgPass does, and
    // arrives with it encoded.
    for (const QByteArray& pair : request.body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        fields.insert(QString::fromLatin1(pair.left(eq)), LoopbackHttpServer::DecodeFormValue(pair.mid(eq + 1)));
    }
    LoopbackHttpServer::Response response;
    const auto reply = [&](const QString& content) {
        // Replies come in the Greek code page, as the exchange server writes them.
        response.body = ToCodePage1253(xmlReply(content)).value_or(QByteArray());
        return response;
    };
    const QString data = value(fields.value(u"data"_s), u"xml"_s);
    const QString chunk = value(data, u"chunk"_s);
    // Logged before any check, so refused requests and those answered by nextResult are listed
    // too. Only the first chunk names the table and action.
    m_requests << value(chunk, u"table"_s) + u'/' + value(chunk, u"action"_s);
    // std::exchange empties nextResult, so it serves one request. It comes before the password
    // check and before any change to objects.
    if (!nextResult.isEmpty())
        return reply(u"<result>"_s + std::exchange(nextResult, QString()) + u"</result>"_s);

    const Station* caller = nullptr;
    // The loop does not stop at a match: if two stations share a pass, the later one is the
    // caller.
    for (const Station& s : stations)
        if (s.pass == fields.value(u"stpass"_s))
            caller = &s;
    if (fields.value(u"wgname"_s) != wgName || fields.value(u"wgpass"_s) != wgPass || !caller)
        return reply(u"<result>-100</result>"_s);

    const QString table = value(chunk, u"table"_s), action = value(chunk, u"action"_s);
    if (table == u"users"_s && action == u"get"_s) {
        QString list;
        for (const Station& s : stations)
            list += MakeXMLElement(u"station"_s,
                                   MakeXMLElement(u"id"_s, QString::number(s.id)) + MakeXMLElement(u"pass"_s, s.pass)
                                       + MakeXMLElement(u"lname"_s, s.lname) + MakeXMLElement(u"fname"_s, s.fname)
                                       + MakeXMLElement(u"occup"_s, s.occup) + MakeXMLElement(u"company"_s, s.company)
                                       + MakeXMLElement(u"visible"_s, QString::number(s.visible))
                                       + MakeXMLElement(u"clients"_s, s.rights) + MakeXMLElement(u"estates"_s, s.rights)
                                       + MakeXMLElement(u"requests"_s, s.rights) + MakeXMLElement(u"history"_s, s.rights)
                                       + MakeXMLElement(u"images"_s, s.rights) + MakeXMLElement(u"coworkers"_s, s.rights));
        return reply(u"<result>1</result>"_s + MakeXMLElement(u"wgid"_s, QString::number(wgID))
                     + MakeXMLElement(u"wgdesc"_s, wgDesc) + MakeXMLElement(u"wgtype"_s, QString::number(wgType))
                     + MakeXMLElement(u"stations"_s, list));
    }
    if (table != u"objects"_s)
        return reply(u"<result>-200</result>"_s);
    if (action == u"add"_s) {
        int added = 0;
        // The pieces keep their own chunk tags, hence the inner value() call. One with no data is
        // skipped and not counted.
        for (const QString& piece : SplitXMLElements(data, u"chunk"_s)) {
            const QString body = value(value(piece, u"chunk"_s), u"data"_s);
            if (body.isEmpty())
                continue;
            Object o;
            o.sender = caller->id;
            o.logdate = value(body, u"logdate"_s);
            o.uid = value(body, u"objuid"_s);
            o.type = value(body, u"objtype"_s);
            o.action = value(body, u"objaction"_s);
            o.objdata = value(body, u"objdata"_s);
            const QString file = GetXMLText(body, u"filedata"_s);
            if (!file.isEmpty()) {
                m_files << file;
                // The size is taken after the append, so the first file gets number 1. m_files
                // never shrinks, so a path is not reused even after its object is cleared.
                const QString path = u"/sync/img/%1"_s.arg(m_files.size());
                const QByteArray bytes = file.toUtf8();
                m_http.route(path, 200, bytes);
                o.objdata += MakeXMLElementEscaped(u"imgurl"_s, m_http.url(path).toString());
            }
            // One stored copy per recipient, but added counts chunks: a record sent to three
            // stations makes three objects and a result of 1.
            for (const QString& stid : SplitXMLElements(value(body, u"objstations"_s), u"stid"_s)) {
                if (stid.isEmpty())
                    continue;
                o.recipient = value(stid, u"stid"_s).toInt();
                objects << o;
            }
            ++added;
        }
        return reply(u"<result>%1</result>"_s.arg(added));
    }
    if (action == u"get"_s) {
        QString out;
        int count = 0;
        for (Object& o : objects) {
            if (o.recipient != caller->id)
                continue;
            // Marked, not removed: until clear is called, another get hands out the same objects
            // again.
            o.fetched = true;
            ++count;
            out += MakeXMLElement(u"chunk"_s, MakeXMLElement(u"uid"_s, o.uid) + MakeXMLElement(u"type"_s, o.type)
                                                  + MakeXMLElement(u"action"_s, o.action)
                                                  + MakeXMLElement(u"objdata"_s, o.objdata)
                                                  + MakeXMLElement(u"stid"_s, QString::number(o.sender)));
        }
        // With nothing to deliver the result element is empty rather than 0.
        return reply((count ? u"<result>%1</result>"_s.arg(count) : u"<result></result>"_s) + out);
    }
    if (action == u"clear"_s) {
        // Objects that came in after the caller's last get are not yet fetched, so they survive.
        objects.removeIf([&](const Object& o) { return o.recipient == caller->id && o.fetched; });
        return reply(u"<result>1</result>"_s);
    }
    if (action == u"cancel"_s) {
        const QString logdate = value(value(chunk, u"data"_s), u"logdate"_s);
        // Withdraws only the caller's own sending of that logdate. If one of two recipients has
        // already fetched it, only the other's copy goes.
        objects.removeIf([&](const Object& o) { return o.sender == caller->id && o.logdate == logdate && !o.fetched; });
        return reply(u"<result>1</result>"_s);
    }
    return reply(u"<result>-200</result>"_s);
}
