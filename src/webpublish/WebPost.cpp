#include "webpublish/WebPost.h"

#include "catalogues/LanguageCatalogue.h"
#include "core/AppState.h"
#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "platform/AppServices.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QNetworkReply>
#include <QStringEncoder>

using namespace Qt::Literals::StringLiterals;

namespace {

const char* codePageOfClass(int fontClass)
{
    switch (fontClass) {
    case 1: return "windows-1252";
    case 2: return "windows-1250";
    case 3: return "windows-1251";
    default: return "windows-1253";
    }
}

void encodeRun(QStringView text, int fontClass, QByteArray& out, QString* unheld)
{
    const char* page = codePageOfClass(fontClass);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A run of ASCII, the bulk of a picture's post, goes over as it is.
        qsizetype ascii = i;
        while (ascii < text.size() && text.at(ascii).unicode() < 0x80)
            ++ascii;
        if (ascii > i) {
            const qsizetype at = out.size();
            out.resize(at + ascii - i);
            char* to = out.data() + at;
            for (qsizetype k = i; k < ascii; ++k)
                *to++ = char(text.at(k).unicode());
            i = ascii - 1;
            continue;
        }
        const QChar c = text.at(i);
        const qsizetype width = (c.isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView one = text.sliced(i, width);
        QByteArray bytes;
        bool held = false;
        if (fontClass == 0) {
            const std::optional<QByteArray> greek = ToCodePage1253(one.toString());
            held = greek.has_value();
            bytes = greek.value_or(QByteArray());
        } else {
            QStringEncoder encoder(page, QStringEncoder::Flag::Stateless);
            bytes = encoder.encode(one);
            held = !encoder.hasError() && bytes.size() == 1 && uchar(bytes.at(0)) >= 0x80;
        }
        if (held) {
            out += bytes;
        } else {
            out += '?';
            if (unheld && !unheld->contains(one))
                *unheld += one;
        }
        i += width - 1;
    }
}

int fontClassOfLanguage(int position)
{
    if (const LangItemPtr lang = LangList().List(position))
        return lang->LangFont;
    return 0;
}

QString withBreaksAfter(QString text, const QString& closing)
{
    return text.replace(closing, closing + u"\r\n"_s);
}

bool isFormEscaped(char c)
{
    return c == '%' || c == '&' || c == '+' || c == '=' || c == ' ';
}

// The form value of text already in its code pages: the five escapes of URLEncode, which touch
// ASCII alone, so the bytes escaped are the text's escaped and encoded.
void appendFormValue(QByteArray& out, QByteArrayView bytes)
{
    qsizetype escapes = 0;
    for (const char c : bytes)
        escapes += isFormEscaped(c);
    const qsizetype at = out.size();
    out.resize(at + bytes.size() + 2 * escapes);
    char* to = out.data() + at;
    for (const char c : bytes) {
        if (!isFormEscaped(c)) {
            *to++ = c;
            continue;
        }
        static constexpr char hex[] = "0123456789ABCDEF";
        *to++ = '%';
        *to++ = hex[uchar(c) >> 4];
        *to++ = hex[uchar(c) & 0xF];
    }
}

} // namespace

WebPost::WebPost(QObject* parent) : QObject(parent)
{
}

WebPost::~WebPost()
{
    Terminate();
}

bool WebPost::IsBusy() const
{
    return m_inet.IsBusy() || m_syncInet.IsBusy();
}

QByteArray WebPost::EncodeForm(const QString& text, QString* unheld)
{
    static const QString open = u"<lang><id>"_s;
    static const QString close = u"</lang>"_s;
    QByteArray out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype start = text.indexOf(open, pos);
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(close, start);
        if (end < 0)
            break;
        encodeRun(QStringView(text).sliced(pos, start - pos), 0, out, unheld);
        const qsizetype idEnd = text.indexOf(u'<', start + open.size());
        const int position = text.mid(start + open.size(), idEnd - start - open.size()).toInt();
        encodeRun(QStringView(text).sliced(start, end - start), fontClassOfLanguage(position), out, unheld);
        pos = end;
    }
    encodeRun(QStringView(text).sliced(pos), 0, out, unheld);
    return out;
}

QString WebPost::CleanServerMessage(const QString& text)
{
    QString clean = text;
    clean.replace(u"< /br>"_s, u"\n"_s);
    clean.remove(u"<b>"_s);
    clean.remove(u"</b>"_s);
    return clean;
}

QUrl WebPost::PostUrl(const QString& server, const QString& path, qint32 port)
{
    const QString address = server.contains(u"://"_s) ? server : u"http://"_s + server;
    QUrl url(address + path);
    if (port > 0 && port <= 65535 && url.port() == -1)
        url.setPort(port);
    return url;
}

void WebPost::Initialize(bool PostToFile, bool PostToServer)
{
    // Each call sets the proxy anew: one switched off in the options since goes.
    if (!m_inet.IsBusy())
        m_inet = HttpTransfer();
    if (UseProxy != 0 && !Proxy.isEmpty())
        m_inet.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, Proxy, quint16(ProxyPort)));
    DEBUG_PostToFile = PostToFile;
    DEBUG_PostToServer = PostToServer;
    if (!PostToFile)
        return;
    const QString folder = AppFolder() + u"PostLog"_s;
    QDir().mkpath(folder);
    FileName = folder + u"/"_s + Now().toString(u"yyMMddHHmmss"_s) + u".log"_s;
    auto log = std::make_unique<QFile>(FileName);
    if (log->open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_log = std::move(log);
    else
        DEBUG_PostToFile = false;
}

void WebPost::Terminate()
{
    m_log.reset();
    DEBUG_PostToFile = false;
    m_inet.Abort();
    m_syncInet.Abort();
}

void WebPost::writeLog(const QString& entry)
{
    if (DEBUG_PostToFile && m_log)
        writeLog(EncodeForm(entry));
}

void WebPost::writeLog(const QByteArray& encoded)
{
    if (!DEBUG_PostToFile || !m_log)
        return;
    // One write for the entry: a picture's post makes an entry of tens of kilobytes.
    m_log->write('"' + encoded + "\"\r\n");
    m_log->flush();
}

void WebPost::transfer(HttpTransfer& inet, const QUrl& url, const QByteArray& body)
{
    const HttpResult r = inet.Post(url, body, u"application/x-www-form-urlencoded"_s);
    if (r.networkError != 0 || r.status >= 400) {
        switch (r.networkError) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
            PostError = NoConnection;
            break;
        case QNetworkReply::OperationCanceledError:
            // The transfer's time-out without data moving; Terminate's cancel reads the same.
            PostError = r.cancelled ? qint32(QNetworkReply::OperationCanceledError) : NoConnection;
            break;
        default:
            PostError = r.networkError != 0 ? r.networkError : r.status;
        }
        PostInfo = r.networkError != 0 ? r.error : r.reason;
        emit StateChange(2);
        return;
    }
    PostResult = FromCodePage1253(r.answer).remove(u'\n') + u"\r\n"_s;
}

void WebPost::judge(Kind kind)
{
    const QString R = PostResult;
    if (R.contains(u"Parse error"_s)) {
        PostInfo = CleanServerMessage(R);
        PostResult.clear();
        PostError = ServerMessage;
        return;
    }
    const QString X = GetXMLValue(R, u"xml"_s, 1).toString();
    if (R.contains(u"<b>Warning</b>:"_s)) {
        QString message = R;
        message.remove(u"<xml>"_s + X + u"</xml>"_s);
        PostInfo = CleanServerMessage(message);
        PostError = ServerMessage;
        return;
    }
    const QString V = GetXMLValue(X, u"result"_s, 1).toString();
    if (V.isEmpty())
        PostError = kind == Kind::Request ? ServerFailed : Ok;
    else if (V == u"-100"_s)
        PostError = BadCredentials;
    else if (V == u"-200"_s)
        PostError = ServerFailed;
}

void WebPost::composeInfo(Kind kind, const QString& server)
{
    PostInfo = DescribeFailure(PostError, PostInfo, server, kind == Kind::Sync);
}

QString WebPost::DescribeFailure(qint32 code, const QString& PostInfo, const QString& server, bool sync)
{
    QStringList lines;
    switch (code) {
    case ServerMessage:
        lines = {u"Κατά την αποστολή δεδομένων ο διακομιστής απάντησε με το παρακάτω μήνυμα:"_s, PostInfo,
                 u"Παρακαλώ καταγράψτε αυτό το μήνυμα και επικοινωνήστε με τον διαχειριστή του"_s, u"web site σας."_s};
        break;
    case NoConnection:
        lines = {u"Η σύνδεση με τον διακομιστή \""_s + server + u"\" δεν είναι εφικτή."_s,
                 u"Σιγουρευτείτε ότι η διεύθυνση του διακομιστή  είναι σωστή και η σύνδεσή σας με το"_s,
                 u"internet είναι ανοικτή."_s};
        break;
    case ServerFailed:
        lines = {u"Η αποστολή στοιχείων στο web δεν ήταν επιτυχής."_s,
                 u"Παρακαλώ επικοινωνήστε επικοινωνήστε με τον διαχειριστή του web site σας"_s,
                 u"και ενημερώστε τον για αυτό το μήνυμα λάθους."_s};
        break;
    case BadCredentials:
        if (!sync)
            lines = {u"Το όνομα χρήστη ή το συνθηματικό πρόσβασης που έχετε δηλώσει δεν είναι σωστά."_s,
                     u"Παρακαλώ συμπληρώστε σωστά τα στοιχεία αυτά και προσπαθήστε ξανά."_s};
        else
            lines = {u"Κάποια από τα στοιχεία που δώσατε δεν είναι σωστά."_s,
                     u"Ελέγξτε την ομάδα εργασίας, το όνομα σταθμού, το όνομα χρήστη και"_s,
                     u"τους κωδικούς που πληκτρολογήσατε και προσπαθήστε ξανά."_s};
        break;
    default:
        lines = {u"Σφάλμα Σύνδεσης"_s, u"Αριθμός Σφάλματος: "_s + QString::number(code), u"Περιγραφή: "_s, PostInfo};
    }
    return lines.join(u'\n');
}

qint32 WebPost::SendRequest(const QString& Data)
{
    emit StateChange(1);
    // The chunks are put in their code pages once, for the log and the body alike: a picture's
    // post is tens of kilobytes.
    QString unheld;
    const QByteArray user = EncodeForm(URLEncode(WebUserName), &unheld);
    const QByteArray data = EncodeForm(Data, &unheld);
    if (DEBUG_PostToFile && m_log) {
        writeLog(u" *** POSTING ITEMS ***"_s);
        writeLog(QByteArray(data).replace("</chunk>", "</chunk>\r\n") + "\r\n\r\n");
    }
    PostError = Ok;
    PostInfo.clear();
    PostResult.clear();
    Unencodable.clear();
    if (DEBUG_PostToServer) {
        Unencodable = unheld;
        const QByteArray pass = EncodeForm(URLEncode(WebPassword));
        QByteArray body;
        body.reserve(user.size() + pass.size() + data.size() * 5 / 4 + 40);
        body += "userid=";
        body += user;
        body += "&userpass=";
        body += pass;
        body += "&data=<xml>";
        appendFormValue(body, data);
        body += "</xml>";
        transfer(m_inet, PostUrl(WebServer, u"/.prog/parser.php"_s, WebPort), body);
        const bool transportFailed = PostError != Ok;
        if (!transportFailed) {
            writeLog(u"*** RESULT FROM POST ***"_s);
            writeLog(withBreaksAfter(PostResult, u"</result>"_s));
            judge(Kind::Request);
        }
        if (PostError != Ok) {
            composeInfo(Kind::Request, WebServer);
            writeLog(u"*** POST ERROR ***"_s);
            writeLog(PostInfo);
            // The reply's refusal is an end state too: the callers' buttons wait for one.
            if (!transportFailed)
                emit StateChange(2);
        }
    }
    if (PostError == Ok)
        emit StateChange(0);
    return PostError;
}

qint32 WebPost::SendSync(const QString& wgServer, const QString& wgName, const QString& wgPass, QString stPass,
                         const QString& Data)
{
    emit StateChange(1);
    PostError = Ok;
    PostInfo.clear();
    PostResult.clear();
    Unencodable.clear();
    stPass.remove(u'-');
    const QByteArray body = "wgname=" + EncodeForm(URLEncode(wgName), &Unencodable) + "&wgpass="
        + EncodeForm(URLEncode(wgPass)) + "&stpass=" + EncodeForm(URLEncode(stPass)) + "&data=<xml>"
        + EncodeForm(URLEncode(Data), &Unencodable) + "</xml>";
    transfer(m_syncInet, PostUrl(wgServer, u"/sync/parser.php"_s, 0), body);
    const bool transportFailed = PostError != Ok;
    if (!transportFailed && !PostResult.isEmpty())
        judge(Kind::Sync);
    if (PostError != Ok) {
        composeInfo(Kind::Sync, wgServer);
        if (!transportFailed)
            emit StateChange(2);
    } else {
        emit StateChange(0);
    }
    return PostError;
}
