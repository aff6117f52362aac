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

// What a check of a picture found. A picture larger than this computer can check says nothing of
// the picture: Qt's reader refuses to allocate past its limit (128 MB), which a sound plan of an A2
// sheet at 300 dpi passes, and a decode needs its whole picture in memory.
enum class PictureWholeness { Whole, Damaged, TooLarge };
// The side up to which a picture is checked, whatever Qt's reader would allocate for it.
constexpr int CheckedPictureSide = 20000;
// As DecodesWhole; TooLarge for a picture wider or taller than CheckedPictureSide, or whose decode
// needs more than this computer's memory allows (PictureCheckMemory).
PictureWholeness CheckWholeness(const QString& path);
// The memory a picture's check may take: half of what the system says it has available.
qint64 PictureCheckMemory();
// For tests: the memory a check may take, in place of the system's; 0 gives the system's back.
void SetPictureCheckMemory(qint64 bytes);

// True when the file begins as every JPEG does (a start-of-image marker and another marker).
bool IsJpegFile(const QString& path);
