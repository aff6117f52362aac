#pragma once
// Hands an HTML text to the user's mail program as a new, unsent message: a message file that the
// desktop opens with the program registered for it.

#include <QByteArray>
#include <QString>

// The message file's bytes: the headers (an address header only when it holds more than one
// character), one text/html part in UTF-8, base64 in lines of 76, every line ended by CR LF.
QByteArray MailDraftText(const QString& To, const QString& Cc, const QString& Bcc, const QString& Subject,
                         const QString& Body);

// Writes "~temp.eml" into the program's "Temp" folder, replacing the earlier one, and opens it with
// the desktop's mail program. A file that can not be written is reported once and not opened.
// The desktop offers no portable way to find the mail program's window and send from it, so the
// user sends the open message. Returns the file's path, "" when it could not be written.
QString SendMailDraft(const QString& To, const QString& Cc, const QString& Bcc, const QString& Subject,
                      const QString& Body);
