#pragma once
// The Greek code page (1253) of the settings and options files.
//
// Every byte 0..255 survives a trip through text and back: the bytes the code page leaves
// undefined become private-use characters (U+F000 + byte) and return to the same byte.
// Text that the code page can not hold is reported, never replaced by a substitute byte.

#include <QByteArray>
#include <QString>
#include <optional>

// std::nullopt when a character has no byte in the code page.
std::optional<QByteArray> ToCodePage1253(const QString& text);
// The byte of one character; std::nullopt when the code page has none for it.
std::optional<char> CodePage1253Byte(QChar c);
// room: characters the caller will add, held ahead so that adding them copies nothing.
QString FromCodePage1253(const QByteArray& bytes, qsizetype room = 0);
