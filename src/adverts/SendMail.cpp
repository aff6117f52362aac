/*
 * Turns an HTML body into a MIME message and hands it to the desktop as a draft. SendMailDraft has
 * MailDraftText build the bytes, writes them to a file in the work folder, and opens that file
 * only once the write has succeeded.
 */
#include "adverts/SendMail.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"
#include "core/FileHelpers.h"
#include "platform/desktop/AppServices.h"
#include "widgets/WaitCursor.h"
#include "platform/desktop/MsgBox.h"
#include "platform/files/WholeSave.h"

#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// Base64 uses neither underscore nor hyphen, so the encoded body can not contain this separator.
const QByteArray kBoundary = "_NextPart_001_";

// A header value stays on its own line whatever the caller passes.
QByteArray headerValue(const QString& value)
{
    QString v = value;
    v.remove(u'\r');
    v.remove(u'\n');
    return v.toUtf8();
}

} // namespace

QByteArray MailDraftText(const QString& To, const QString& Cc, const QString& Bcc, const QString& Subject,
                         const QString& Body)
{
    QByteArray out;
    const auto line = [&out](const QByteArray& text) { out += text + "\r\n"; };
    const auto address = [&](const char* name, const QString& value) {
        if (value.size() > 1)
            line(name + headerValue(value));
    };
    address("To: ", To);
    address("Cc: ", Cc);
    address("Bcc: ", Bcc);
    line("Subject: " + headerValue(Subject));
    line("MIME-Version: 1.0");
    line("Content-Type: multipart/mixed;");
    line("\tboundary=\"" + kBoundary + "\"");
    // Mail programs that know this header open the message for editing, not as received mail.
    line("X-Unsent: 1");
    // This empty line ends the message headers; the next one lies before the first part and is not
    // shown.
    line("");
    line("");
    line("--" + kBoundary);
    line("Content-Type: text/html;");
    line("\tcharset=\"utf-8\"");
    line("Content-Transfer-Encoding: base64");
    line("");
    // The body travels in its own encoding, so that the mail program shows exactly the document.
    const QByteArray encoded = (Body + u"\r\n"_s).toUtf8().toBase64();
    // An encoded length of 200 gives lines of 76, 76 and 48; mid() stops at the end of the data.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        line(encoded.mid(i, 76));
    line("");
    line("--" + kBoundary + "--");
    return out;
}

QString SendMailDraft(const QString& To, const QString& Cc, const QString& Bcc, const QString& Subject,
                      const QString& Body)
{
    EnsureTempFolder();
    const QString path = DataFolder() + OwnFileName(OwnName::WorkFolder) + u"/~temp.eml"_s;
    QString failure;
    {
        // The block ends the wait cursor before a message box or the mail program appears. The
        // error text is read inside it, while the file object still exists.
        WaitCursor wait;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(MailDraftText(To, Cc, Bcc, Subject, Body)) < 0 || !CommitWhole(file))
            failure = file.errorString();
    }
    if (!failure.isEmpty()) {
        // An older message left in the folder is not opened in place of this one.
        MsgBox(failure);
        return {};
    }
    ShellOpen(path);
    return path;
}
