/*
 * Converts between Unicode text and windows-1253 bytes so that bytes the code page leaves
 * undefined survive the round trip. Such a byte b travels as the private-use character U+F000 + b.
 * Both directions cut the input at these gaps, hand the runs between them to Qt's converter and
 * carry the gaps over themselves: bytes 41 81 42 become "A", U+F081, "B", and back.
 */
#include "platform/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr char16_t kPrivateBase = 0xF000;

bool IsUndefined(uchar b)
{
    switch (b) {
    case 0x81: case 0x88: case 0x8A: case 0x8C: case 0x8D: case 0x8E: case 0x8F: case 0x90:
    case 0x98: case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F: case 0xAA: case 0xD2: case 0xFF:
        return true;
    default:
        return false;
    }
}

// The converter may pass a gap byte through as a control character; such a character is
// not text of the code page, and its byte is reserved for the private-use form.
bool EncodeRun(QStringView run, QByteArray& out)
{
    if (run.isEmpty())
        return true;
    QStringEncoder encoder("windows-1253", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(run);
    // The code page has one byte per character, so a different length means something was not
    // encoded one to one.
    if (encoder.hasError() || bytes.size() != run.size())
        return false;
    for (const char c : bytes)
        if (IsUndefined(uchar(c)))
            return false;
    out += bytes;
    return true;
}

void DecodeRun(QByteArrayView run, QString& out)
{
    if (run.isEmpty())
        return;
    QStringDecoder decoder("windows-1253", QStringDecoder::Flag::Stateless);
    out += decoder.decode(run);
}

}

std::optional<QByteArray> ToCodePage1253(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A private-use character whose low byte is defined, such as U+F041, is no gap and stays
        // in the run for the encoder.
        if (u >= kPrivateBase && u <= kPrivateBase + 0xFF && IsUndefined(uchar(u - kPrivateBase))) {
            if (!EncodeRun(QStringView(text).sliced(start, i - start), out))
                return std::nullopt;
            out += char(u - kPrivateBase);
            start = i + 1;
        }
    }
    if (!EncodeRun(QStringView(text).sliced(start), out))
        return std::nullopt;
    return out;
}

QString FromCodePage1253(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (IsUndefined(b)) {
            DecodeRun(QByteArrayView(bytes).sliced(start, i - start), out);
            out += QChar(char16_t(kPrivateBase + b));
            start = i + 1;
        }
    }
    // The run after the last gap, or the whole input when it has none.
    DecodeRun(QByteArrayView(bytes).sliced(start), out);
    return out;
}
