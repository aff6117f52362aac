#include "platform/files/CodePage.h"
#include "platform/basics/LargePages.h"

#include <QStringDecoder>
#include <array>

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

// The code page is one character a byte, so a table of the 256 characters, read from the converter
// once, turns bytes into text and back; a converter opened for every reply or every Greek letter
// cost more than the text itself. The gap bytes hold their private-use characters.
struct Tables
{
    std::array<char16_t, 256> character{};
    // The byte of each character of the upper half, by character; 0 for one the page does not hold.
    std::array<uchar, 0x10000> byte{};

    Tables()
    {
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        QStringDecoder decoder("windows-1253", QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(all);
        const bool oneEach = text.size() == 256;
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80)
                character[b] = char16_t(b);
            else if (IsUndefined(uchar(b)))
                character[b] = char16_t(kPrivateBase + b);
            else
                character[b] = oneEach ? char16_t(text.at(b).unicode()) : char16_t(0xFFFD);
        }
        for (int b = 0x80; b < 256; ++b)
            if (character[b] != 0xFFFD && character[b] >= 0x80)
                byte[character[b]] = uchar(b);
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

std::optional<char> CodePage1253Byte(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return char(u);
    const uchar b = tables().byte[u];
    if (b == 0)
        return std::nullopt;
    return char(b);
}

std::optional<QByteArray> ToCodePage1253(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* to = out.data();
    for (const QChar c : text) {
        const std::optional<char> b = CodePage1253Byte(c);
        if (!b)
            return std::nullopt;
        *to++ = *b;
    }
    return out;
}

QString FromCodePage1253(const QByteArray& bytes, qsizetype room)
{
    const Tables& t = tables();
    QString out;
    out.reserve(bytes.size() + room);
    out.resize(bytes.size());
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    PreferLargePages(to, bytes.size() * qsizetype(sizeof(char16_t)));
    for (const char c : bytes)
        *to++ = t.character[uchar(c)];
    return out;
}
