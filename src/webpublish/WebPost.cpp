#include "webpublish/WebPost.h"
#include "platform/files/OwnFiles.h"

#include "catalogues/LanguageCatalogue.h"
#include "core/AppState.h"
#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"
#include "platform/files/CodePage.h"

#include <QDir>
#include <QStringEncoder>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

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

// The characters of text in the code page of its font class, appended to out: one byte a character
// ("?" for one the page does not hold, and for a pair of surrogates), so out is sized once.
void encodeRun(QStringView text, int fontClass, QByteArray& out, QString* unheld)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* const begin = out.data();
    char* to = begin + at;
    const char16_t* from = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        // ASCII, the bulk of a picture's post, goes over as it is, a block at a time.
        constexpr qsizetype Block = 32;
        while (i + Block <= size) {
            char16_t any = 0;
            for (qsizetype k = 0; k < Block; ++k)
                any |= from[i + k];
            if (any >= 0x80)
                break;
            for (qsizetype k = 0; k < Block; ++k)
                to[k] = char(from[i + k]);
            to += Block;
            i += Block;
        }
        if (i >= size)
            break;
        const QChar c(from[i]);
        if (c.unicode() < 0x80) {
            *to++ = char(c.unicode());
            ++i;
            continue;
        }
        const qsizetype width = (c.isHighSurrogate() && i + 1 < size) ? 2 : 1;
        std::optional<char> byte;
        if (width == 1 && fontClass == 0) {
            byte = CodePage1253Byte(c);
        } else if (width == 1) {
            QStringEncoder encoder(codePageOfClass(fontClass), QStringEncoder::Flag::Stateless);
            const QByteArray bytes = encoder.encode(QStringView(from + i, 1));
            if (!encoder.hasError() && bytes.size() == 1 && uchar(bytes.at(0)) >= 0x80)
                byte = bytes.at(0);
        }
        if (byte) {
            *to++ = *byte;
        } else {
            *to++ = '?';
            const QStringView one(from + i, width);
            if (unheld && !unheld->contains(one))
                *unheld += one;
        }
        i += width;
    }
    out.resize(to - begin);
}

// What escaping a Latin-1 byte as element content and then putting it in the Greek code page make of
// it: an ASCII byte its entity or itself, one above its byte in the page, or "?" for one the page does
// not hold (unheld). Looked up in one pass over a picture's UU text, which is mostly ASCII.
struct WebEscapedByte
{
    char text[8];
    qsizetype size;
    bool unheld;
};
const std::array<WebEscapedByte, 256>& webEscapedBytes()
{
    static const std::array<WebEscapedByte, 256> bytes = [] {
        std::array<WebEscapedByte, 256> table{};
        for (int b = 0; b < 256; ++b) {
            const QChar c = QChar(char16_t(b));
            const QLatin1StringView entity = XMLEntity(c.unicode());
            WebEscapedByte& e = table[b];
            if (!entity.isEmpty()) {
                std::copy(entity.begin(), entity.end(), e.text);
                e.size = entity.size();
            } else if (const std::optional<char> byte = CodePage1253Byte(c)) {
                e = {{*byte}, 1, false};
            } else {
                e = {{'?'}, 1, true};
            }
        }
        return table;
    }();
    return bytes;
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

// What each byte writes in a form value: itself, or "%" and its two hex digits for the five
// escaped. Looked up, never branched on: a picture's text is full of escapes at random, and a
// branch on each mispredicts.
struct FormByte
{
    char text[4];
    qsizetype size;
};
const std::array<FormByte, 256> FormBytes = [] {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::array<FormByte, 256> bytes{};
    for (int b = 0; b < 256; ++b)
        bytes[b] = isFormEscaped(char(b)) ? FormByte{{'%', hex[b >> 4], hex[b & 0xF], 0}, 3} : FormByte{{char(b), 0, 0, 0}, 1};
    return bytes;
}();

// The form value of text already in its code pages: the five escapes of URLEncode, which touch
// ASCII alone, so the bytes escaped are the text's escaped and encoded. Every byte writes its four
// and steps by its own size, in one pass: the room is made for the longest value, three bytes a
// byte, which a buffer kept from post to post makes once.
void appendFormValue(QByteArray& out, QByteArrayView bytes)
{
    const qsizetype at = out.size();
    out.resize(at + 3 * bytes.size() + 1);
    char* const begin = out.data() + at;
    char* to = begin;
    for (const char c : bytes) {
        const FormByte& form = FormBytes[uchar(c)];
        std::memcpy(to, form.text, 4);
        to += form.size;
    }
    out.resize(at + (to - begin));
}

// text with a line break after every closing, appended to out. The closing is looked for by its
// first character, which a picture's escaped text holds only in its few tags, so the search runs
// through the UU text at once; Qt's search for a closing this long goes through it a few bytes at a
// step.
void appendWithBreaksAfter(QByteArray& out, QByteArrayView text, QByteArrayView closing)
{
    const std::string_view in(text.data(), size_t(text.size())), what(closing.data(), size_t(closing.size()));
    size_t from = 0;
    for (size_t at; (at = in.find(what, from)) != std::string_view::npos; from = at + what.size()) {
        out.append(text.sliced(qsizetype(from), qsizetype(at + what.size() - from)));
        out.append("\r\n");
    }
    out.append(text.sliced(qsizetype(from)));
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
    QByteArray out;
    AppendForm(out, text, unheld);
    return out;
}

void WebPost::AppendForm(QByteArray& out, const QString& text, QString* unheld)
{
    static const QString open = u"<lang><id>"_s;
    static const QString close = u"</lang>"_s;
    out.reserve(out.size() + text.size());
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
}

void WebPost::AppendEscapedLatin1Element(QByteArray& out, QLatin1StringView tag, QByteArrayView content, QString* unheld)
{
    const std::array<WebEscapedByte, 256>& bytes = webEscapedBytes();
    const qsizetype at = out.size();
    // The longest entity is six bytes: the room for the worst, which a buffer kept from post to
    // post makes once.
    out.resize(at + 2 * tag.size() + 5 + 6 * content.size() + 8);
    char* const begin = out.data() + at;
    char* to = begin;
    *to++ = '<';
    to = std::copy(tag.begin(), tag.end(), to);
    *to++ = '>';
    for (const char c : content) {
        const WebEscapedByte& e = bytes[uchar(c)];
        std::memcpy(to, e.text, sizeof e.text);
        to += e.size;
        if (e.unheld && unheld && !unheld->contains(QChar(uchar(c))))
            *unheld += QChar(uchar(c));
    }
    *to++ = '<';
    *to++ = '/';
    to = std::copy(tag.begin(), tag.end(), to);
    *to++ = '>';
    out.resize(at + (to - begin));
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
    if (settings().UseProxy != 0 && !settings().Proxy.isEmpty())
        m_inet.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, settings().Proxy, quint16(settings().ProxyPort)));
    DEBUG_PostToFile = PostToFile;
    DEBUG_PostToServer = PostToServer;
    if (!PostToFile)
        return;
    const QString folder = DataFolder() + OwnFileName(OwnName::PostLogFolder);
    QDir().mkpath(folder);
    FileName = folder + u"/"_s + Now().toString(u"yyMMddHHmmss"_s) + u".log"_s;
    auto log = std::make_unique<QFile>(FileName);
    // Each entry is written whole, at once: no buffer of the file's own to copy it through.
    if (log->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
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

bool WebPost::logging() const
{
    return DEBUG_PostToFile && m_log;
}

QByteArray& WebPost::beginEntry()
{
    // One buffer for the entries of the log, kept between them: a picture's post makes an entry
    // of tens of kilobytes. A heading waits in it for the entry it heads, and both are written at
    // once.
    m_entry += '"';
    return m_entry;
}

void WebPost::endEntry(bool heading)
{
    m_entry += "\"\r\n";
    if (heading)
        return;
    m_log->write(m_entry);
    m_log->flush();
    m_entry.resize(0);
}

void WebPost::writeLog(const QString& entry, bool heading)
{
    if (!logging())
        return;
    AppendForm(beginEntry(), entry, nullptr);
    endEntry(heading);
}

void WebPost::transfer(HttpTransfer& inet, const QUrl& url, const QByteArray& body)
{
    const HttpResult r = inet.Post(url, body, u"application/x-www-form-urlencoded"_s);
    if (r.failure == HttpFailure::Address) {
        // An address the transfer refused to try (no host, another scheme) reaches no server: the
        // user is told to look at it, as for a server that does not answer.
        PostError = NoConnection;
        PostInfo = r.error;
        emit StateChange(TransferState::Failed);
        return;
    }
    if (r.networkError != 0 || r.status >= 400) {
        // Only a server that can not be reached at all gets the message that says so; a stall, a
        // deadline, a reply too large, a refused certificate or a proxy each say what happened.
        PostError = r.Unreachable() ? qint32(NoConnection) : (r.networkError != 0 ? r.networkError : r.status);
        PostInfo = r.networkError != 0 ? r.error : r.reason;
        emit StateChange(TransferState::Failed);
        return;
    }
    // A receive's answer is megabytes: it is turned into text once, in place, with no copy of it.
    PostResult = FromCodePage1253(r.answer, 2);
    PostResult.remove(u'\n');
    PostResult += u"\r\n"_s;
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
    // What GetXMLValue reads of the <xml> element, and of the <result> in it, seen in place: a
    // receive's answer is megabytes, and only the result is wanted of it.
    const auto element = [](QStringView text, QStringView open, QStringView close) {
        const qsizetype p = text.indexOf(open), q = text.indexOf(close);
        return p < 0 || q < p + open.size() ? QStringView() : text.sliced(p + open.size(), q - p - open.size());
    };
    const QStringView X = element(R, u"<xml>", u"</xml>");
    if (R.contains(u"<b>Warning</b>:"_s)) {
        QString message = R;
        message.remove(u"<xml>"_s + X.toString() + u"</xml>"_s);
        PostInfo = CleanServerMessage(message);
        PostError = ServerMessage;
        return;
    }
    const QStringView V = element(X, u"<result>", u"</result>");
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
    return SendRequest([&Data](QByteArray& data, QString* unheld) { AppendForm(data, Data, unheld); });
}

qint32 WebPost::SendRequest(const FormWriter& write)
{
    emit StateChange(TransferState::Sending);
    // The chunks are put in their code pages once, for the log and the body alike: a picture's
    // post is tens of kilobytes.
    QString unheld;
    const QByteArray user = EncodeForm(URLEncode(settings().WebUserName), &unheld);
    QByteArray& data = m_data;
    data.resize(0);
    write(data, &unheld);
    if (logging()) {
        writeLog(u" *** POSTING ITEMS ***"_s, true);
        QByteArray& entry = beginEntry();
        appendWithBreaksAfter(entry, data, "</chunk>");
        entry += "\r\n\r\n";
        endEntry();
    }
    PostError = Ok;
    PostInfo.clear();
    PostResult.clear();
    Unencodable.clear();
    if (DEBUG_PostToServer) {
        Unencodable = unheld;
        const QByteArray pass = EncodeForm(URLEncode(settings().WebPassword));
        // The body goes in a buffer kept from post to post, sized ahead.
        QByteArray& body = m_body;
        body.resize(0);
        body.reserve(user.size() + pass.size() + 3 * data.size() + 40);
        body += "userid=";
        body += user;
        body += "&userpass=";
        body += pass;
        body += "&data=<xml>";
        appendFormValue(body, data);
        body += "</xml>";
        transfer(m_inet, PostUrl(settings().WebServer, u"/.prog/parser.php"_s, settings().WebPort), body);
        const bool transportFailed = PostError != Ok;
        if (!transportFailed) {
            writeLog(u"*** RESULT FROM POST ***"_s, true);
            writeLog(withBreaksAfter(PostResult, u"</result>"_s));
            judge(Kind::Request);
        }
        if (PostError != Ok) {
            composeInfo(Kind::Request, settings().WebServer);
            writeLog(u"*** POST ERROR ***"_s, true);
            writeLog(PostInfo);
            // The reply's refusal is an end state too: the callers' buttons wait for one.
            if (!transportFailed)
                emit StateChange(TransferState::Failed);
        }
    }
    if (PostError == Ok)
        emit StateChange(TransferState::Done);
    return PostError;
}

qint32 WebPost::SendSync(const QString& wgServer, const QString& wgName, const QString& wgPass, QString stPass,
                         const QString& Data)
{
    emit StateChange(TransferState::Sending);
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
            emit StateChange(TransferState::Failed);
    } else {
        emit StateChange(TransferState::Done);
    }
    return PostError;
}
