#pragma once
// Whether a picture file decodes whole. Qt's reader draws a JPEG whose data were damaged on their
// way (bytes lost or foreign bytes in the middle) with grey and green blocks and calls it read;
// the JPEG decoder's own warnings tell that the data broke, and where Qt does not listen this does.

#include <QString>

// True when the file is a picture that decodes to its last row without its data breaking: for a
// JPEG, without the decoder meeting corrupt or missing data (a flaw in its labels, such as an
// unknown revision number, is no damage); for a GIF, when its blocks hold together and each picture's
// codes give its pixels, no more and no fewer; for the other kinds, when Qt's reader reads it whole.
bool DecodesWhole(const QString& path);

// True when the file begins as every JPEG does (a start-of-image marker and another marker).
bool IsJpegFile(const QString& path);
