#pragma once
// The post control: one HTTP POST at a time to the agency's web site (SendRequest) or to a
// workgroup's exchange server (SendSync), waited on while the window keeps working. It builds the
// form body, judges the server's reply into PostError with a message for the user in PostInfo, and
// keeps the post log of a publishing run. It never shows a message itself, and neither the body
// nor the password ever reaches the log.

#include "platform/network/HttpTransfer.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class WebPost : public QObject
{
    Q_OBJECT
public:
    enum Result : qint32 { Ok = 0, ServerMessage = 201, BadCredentials = -100, ServerFailed = -200, NoConnection = 12029 };
    // What StateChange tells: a post goes, then it ends with the server's reply taken, or refused or
    // never answered.
    enum class TransferState : qint32 { Done = 0, Sending = 1, Failed = 2 };
    Q_ENUM(TransferState)

    explicit WebPost(QObject* parent = nullptr);
    ~WebPost() override;

    QString PostResult;
    qint32 PostError = 0;
    QString PostInfo;
    bool DEBUG_PostToFile = false;
    bool DEBUG_PostToServer = true;
    QString FileName;
    // The characters of the last send that no code page of their language holds; they went as "?".
    QString Unencodable;

    bool IsBusy() const;
    // How many connections the posts to the site opened since Initialize (over https, each a handshake).
    int Connections() const { return m_inet.Connections(); }
    void Initialize(bool PostToFile, bool PostToServer);
    void Terminate();
    qint32 SendRequest(const QString& Data);
    // The same with the form text written by the caller, in its code pages as EncodeForm writes it:
    // write appends it to the data, adding the characters no page holds to unheld. A picture's post
    // writes its UU text straight in, never as text of its own.
    using FormWriter = std::function<void(QByteArray& data, QString* unheld)>;
    qint32 SendRequest(const FormWriter& write);
    qint32 SendSync(const QString& wgServer, const QString& wgName, const QString& wgPass, QString stPass,
                    const QString& Data);

    // The form text as bytes: each language block ("<lang><id>n</id>…</lang>") in the code page of
    // language n's font class, the rest in the Greek code page. Characters no page holds go as "?"
    // and are collected in unheld.
    static QByteArray EncodeForm(const QString& text, QString* unheld = nullptr);
    // EncodeForm appended to out.
    static void AppendForm(QByteArray& out, const QString& text, QString* unheld = nullptr);
    // What AppendForm appends for the element "<tag>content</tag>" with the content escaped (as
    // AppendXMLElementEscaped does), the content Latin-1 and outside any language block: each byte
    // is escaped and put in the Greek code page in one pass.
    static void AppendEscapedLatin1Element(QByteArray& out, QLatin1StringView tag, QByteArrayView content, QString* unheld = nullptr);
    // "< /br>" becomes a line break, <b> and </b> go.
    static QString CleanServerMessage(const QString& text);
    // The address with its path: http when it names no scheme; port 0 or one the address names
    // itself leaves the scheme's port.
    // The message for the user of a failed send: the server's own message (201), the transfer's
    // description (any transport failure) or a fixed text; sync names the exchange's wording.
    static QString DescribeFailure(qint32 code, const QString& PostInfo, const QString& server, bool sync);
    static QUrl PostUrl(const QString& server, const QString& path, qint32 port);

signals:
    void StateChange(WebPost::TransferState State);

private:
    enum class Kind { Request, Sync };
    void transfer(HttpTransfer& inet, const QUrl& url, const QByteArray& body);
    void judge(Kind kind);
    void composeInfo(Kind kind, const QString& server);
    bool logging() const;
    // A heading is written with the entry after it.
    void writeLog(const QString& entry, bool heading = false);
    // An entry built in place: begun with its opening quote, ended with its closing quote, written.
    QByteArray& beginEntry();
    void endEntry(bool heading = false);

    HttpTransfer m_inet;      // the site's, with the settings' proxy and port
    HttpTransfer m_syncInet;  // the exchange's: the address alone decides
    std::unique_ptr<QFile> m_log;
    // Kept from post to post: the chunks in their code pages, the body and a log entry.
    QByteArray m_data, m_body, m_entry;
};
