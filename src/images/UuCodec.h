#pragma once
// The UU text form in which pictures travel to the web site and to partner offices. Both ends
// rely on its exact bytes: LF line ends, blank fill bytes, one remainder line always, and the
// grave accent in place of the blank for the value 0 (never for the count character).

#include <QByteArray>
#include <QString>

// Writes the UU text of the source as the target. A missing source gives false and leaves the
// target alone; a source that can not be opened gives false after the target was deleted. The
// begin line carries the bare file name, never the folders.
bool UUEncodeFile(const QString& source, const QString& target);
// The UU text of those bytes under that bare file name, as UUEncodeFile writes it.
QByteArray UUEncodeText(const QString& name, const QByteArray& bytes);
// Decodes a UU text into the target. True once a begin line was found (also without an "end");
// without one, false and an empty target. whole, when given, tells whether the text came whole: its
// "end" line came, and every line before it held the characters its count character announces
// and none outside the alphabet. A text without its end was cut on its way; a line that is not
// what a writer makes was damaged, or is no part of the picture. written, when given, tells whether
// the target could be made and took every decoded byte: false is this computer's disk (full,
// refused), none of the text's.
bool UUDecodeFile(const QString& source, const QString& target, bool* whole = nullptr, bool* written = nullptr);
// The characters for up to 45 bytes, without count character; the bytes are filled up in place
// with blanks to a multiple of three.
QByteArray UUEncodeLine(QByteArray& bytes);
// Every byte of the characters after a line's count character, not cut to the count; grave
// accents are turned into blanks in place.
QByteArray UUDecodeLine(QByteArray& chars);
