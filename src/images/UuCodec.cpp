#include "images/UuCodec.h"
#include "core/FileHelpers.h"
#include "platform/files/CodePage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

constexpr qsizetype LineBytes = 45;

// The character of each six-bit value: 32 up, with the grave accent for 0.
constexpr auto EncodeTable = [] {
    std::array<char, 64> table{};
    for (int v = 0; v < 64; ++v)
        table[size_t(v)] = v == 0 ? '`' : char(32 + v);
    return table;
}();

// Writes the characters of the bytes at out, filling a short last group with blanks, and returns
// the end of what it wrote. Each group of three bytes gives four characters.
char* encodeGroups(const char* bytes, qsizetype size, char* out)
{
    const auto put = [&out](int a, int b, int c) {
        out[0] = EncodeTable[size_t(a >> 2)];
        out[1] = EncodeTable[size_t(((a & 3) << 4) | (b >> 4))];
        out[2] = EncodeTable[size_t(((b & 15) << 2) | (c >> 6))];
        out[3] = EncodeTable[size_t(c & 63)];
        out += 4;
    };
    const auto* in = reinterpret_cast<const uchar*>(bytes);
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3)
        put(in[i], in[i + 1], in[i + 2]);
    if (i < size)
        put(in[i], i + 1 < size ? in[i + 1] : ' ', ' ');
    return out;
}

// The number of characters the bytes of one line take, without count character and line end.
constexpr qsizetype encodedChars(qsizetype size)
{
    return (size + 2) / 3 * 4;
}

// True when the line is one a writer makes: a count of 0 to 45 bytes (the grave accent counting
// 0), followed by exactly the characters those bytes take, each of the alphabet. Blanks after them
// are let pass, as a transfer may add them; nothing else is.
bool soundLine(const QByteArray& line)
{
    const int first = quint8(line[0]);
    const int count = first == '`' ? 0 : first - 32;
    if (count < 0 || count > LineBytes)
        return false;
    const qsizetype need = encodedChars(count);
    if (line.size() - 1 < need)
        return false;
    const char* const chars = line.constData();
    const qsizetype size = line.size();
    for (qsizetype i = 1; i < size; ++i) {
        const char c = chars[i];
        if (i <= need ? (c < ' ' || c > '`') : c != ' ')
            return false;
    }
    return true;
}

QByteArray trimBlanks(const QByteArray& line)
{
    qsizetype start = 0, end = line.size();
    while (start < end && line[start] == ' ')
        ++start;
    while (end > start && line[end - 1] == ' ')
        --end;
    return line.mid(start, end - start);
}

} // namespace

QByteArray UUEncodeLine(QByteArray& bytes)
{
    while (bytes.size() % 3 != 0)
        bytes.append(' ');
    QByteArray out(bytes.size() / 3 * 4, Qt::Uninitialized);
    encodeGroups(bytes.constData(), bytes.size(), out.data());
    return out;
}

QByteArray UUDecodeLine(QByteArray& chars)
{
    chars.replace('`', ' ');
    // A short last group counts its missing characters as blanks, the value 0. Read and written
    // through plain pointers: a picture's text is tens of thousands of groups.
    const char* const in = chars.constData();
    const qsizetype size = chars.size();
    const auto value = [in, size](qsizetype i) { return i < size ? (quint8(in[i]) - 32) & 63 : 0; };
    QByteArray out((size + 3) / 4 * 3, Qt::Uninitialized);
    char* at = out.data();
    for (qsizetype i = 0; i < size; i += 4) {
        const int x1 = value(i), x2 = value(i + 1), x3 = value(i + 2), x4 = value(i + 3);
        *at++ = char(((x1 << 2) + (x2 >> 4)) & 0xFF);
        *at++ = char((((x2 & 15) << 4) + (x3 >> 2)) & 0xFF);
        *at++ = char((((x3 & 3) << 6) + x4) & 0xFF);
    }
    return out;
}

QByteArray UUEncodeText(const QString& name, const QByteArray& bytes)
{
    const QByteArray head = "begin 644 " + ToCodePage1253(name).value_or(name.toUtf8()) + '\n';
    const qsizetype full = bytes.size() / LineBytes;
    const qsizetype rest = bytes.size() - full * LineBytes;
    static constexpr char Tail[] = "`\nend\n";
    // The whole text in one buffer of its exact size: a picture's text is some tens of kilobytes,
    // and a line at a time cost more than the bytes themselves.
    QByteArray text(head.size() + full * (1 + encodedChars(LineBytes) + 1) + 1 + encodedChars(rest) + 1
                        + qsizetype(sizeof Tail - 1),
                    Qt::Uninitialized);
    char* at = std::copy(head.cbegin(), head.cend(), text.data());
    const char* from = bytes.constData();
    for (qsizetype i = 0; i < full; ++i, from += LineBytes) {
        *at++ = 'M';
        at = encodeGroups(from, LineBytes, at);
        *at++ = '\n';
    }
    *at++ = char(32 + rest);
    at = encodeGroups(from, rest, at);
    *at++ = '\n';
    std::copy(Tail, Tail + sizeof Tail - 1, at);
    return text;
}

bool UUEncodeFile(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(source))
        return false;
    QFile::remove(target);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(UUEncodeText(LastPathPart(source), in.readAll()));
    return true;
}

bool UUDecodeFile(const QString& source, const QString& target, bool* whole, bool* written)
{
    if (whole)
        *whole = false;
    if (written)
        *written = true;
    if (!QFileInfo::exists(source))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile::remove(target);
    QFile out(target);
    bool wrote = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const auto done = [&](bool result) {
        wrote = wrote && out.flush();
        if (written)
            *written = wrote;
        return result && wrote;
    };
    if (!wrote)
        return done(false);

    // A CR is dropped wherever it stands; LF or the end of the file ends a line.
    const auto nextLine = [&in](QByteArray& line) {
        if (in.atEnd())
            return false;
        line = in.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        line.replace('\r', QByteArray());
        return true;
    };
    QByteArray line;
    bool begun = false;
    while (!begun && nextLine(line))
        begun = trimBlanks(line).toUpper().startsWith("BEGIN");
    if (!begun)
        return done(false);
    bool sound = true;
    while (nextLine(line)) {
        const QByteArray trimmed = trimBlanks(line);
        if (trimmed.toUpper() == "END") {
            if (whole)
                *whole = sound;
            break;
        }
        if (trimmed.isEmpty())
            continue;
        // Decoded all the same, as it always was; only the caller's trust changes.
        sound = sound && soundLine(line);
        const int count = quint8(line[0]) - 32;
        QByteArray chars = line.mid(1);
        const QByteArray bytes = UUDecodeLine(chars);
        if (count > 0)
            wrote = wrote && out.write(bytes.left(count)) == qMin<qsizetype>(count, bytes.size());
    }
    return done(true);
}
