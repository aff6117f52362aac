#pragma once
// Pictures on their way to and from other computers: shrunk and re-encoded as JPEG where needed
// and written in the UU text form (web chunks, exchange records), the small picture of the
// publishing list, and the download of a picture a partner offers. Work files go to "Temp" under
// the program folder; each caller deletes the ones it had made.

#include <QImage>
#include <QString>

namespace ImageConverter {

// The size mode of a picture that leaves the office.
enum ImageMode : quint8 { WebMode = 0, ExchangeMode = 1 };
int HeightLimit(int imgMode);   // 300 or 768 pixels

// The work folder, ending in "/".
QString WorkFolder();

// Writes the UU text of the picture into the work folder and returns its name (the source's
// title + ".uue"), or "" after showing what failed. NewFileName gets the name the receiver is to
// store the picture under (title + ".jpg" when it was re-encoded), unless the picture could not
// be prepared. A re-encoded picture leaves title + ".jpg" in the work folder too.
QString UUEncodeImage(const QString& SrcFile, QString& NewFileName, int imgMode);
// The same UU text kept in memory, for a web chunk that is built at once: no work file of its own
// is written and read back; "" after showing what failed. A picture re-encoded for it is removed
// from the work folder once read.
QByteArray UUEncodeImageText(const QString& SrcFile, QString& NewFileName, int imgMode);

// The publishing list's picture of 69 × 67 pixels, the image fitted and centred on white; a null
// image when the path is empty or the file is no picture. Read scaled, never decoded whole.
QImage CreateThumb(const QString& path);

// Fetches the address (http or https only, a 2xx answer) and stores its bytes as the work
// folder's file of that name, replacing an earlier one. False on any failure; nothing is shown.
// stationsFault, when given, gets why in the user's words where the failure says nothing of what
// the address holds: no answer, a server failing (5xx), or the work file not written here. What
// the partner gave (an address that is none, a redirect, a body past its bound) or an answer that
// the address has no such picture (4xx) leaves it empty.
// why, when given, tells the failures a receive treats apart: an answer that the address holds no
// such picture (404, 410), a server that let the time pass without a word (which every later picture
// of the same server would wait for again), an answer this computer could not write (its disk full,
// told so), and a wait the user stopped.
enum class DownloadFault { None, Partners, NotFound, Silent, Station, NotWritten, Cancelled };
bool ImageDownload(const QString& imgURL, const QString& ImgName, QString* stationsFault = nullptr,
                   DownloadFault* why = nullptr);
// Ends the download under way at once (the receive window's cancel); it fails as Cancelled.
void AbortImageDownload();
// For tests: the time a download may go without data moving; 0 gives the transfer's own back.
void SetDownloadTimeout(int ms);
// Whether a write of that many bytes to the folder failed because its disk is full, and the words
// that tell it (naming the folder).
bool DiskFull(const QString& folder, qint64 wanted);
QString FullDiskText(const QString& folder);

} // namespace ImageConverter
