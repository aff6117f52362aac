#pragma once
// What the client and partner-agent editors share: the web address of a partner agent opens only
// as a web page.

#include <QString>

// Opens a typed web address: http or https, or none ("www.…" reads as http); anything else is refused
// with a message.
void OpenWebAddress(const QString& address);
// Opens the mail program on a plain address.
void OpenMailAddress(const QString& address);
