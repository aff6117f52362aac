#include "images/UuCodec.h"
#include "core/FileHelpers.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qsizetype LineBytes = 45;

char encodeValue(int v)
{
    return v == 0 ? '`' : char(32 + v);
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
    QByteArray out;
    out.reserve(bytes.size() / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const int a = quint8(bytes[i]), b = quint8(bytes[i + 1]), c = quint8(bytes[i + 2]);
        out.append(encodeValue(a >> 2));
        out.append(encodeValue(((a & 3) << 4) | (b >> 4)));
        out.append(encodeValue(((b & 15) << 2) | (c >> 6)));
        out.append(encodeValue(c & 63));
    }
    return out;
}

QByteArray UUDecodeLine(QByteArray& chars)
{
    chars.replace('`', ' ');
    // A short last group counts its missing characters as blanks, the value 0.
    const auto value = [&chars](qsizetype i) { return i < chars.size() ? (quint8(chars[i]) - 32) & 63 : 0; };
    QByteArray out;
    out.reserve((chars.size() + 3) / 4 * 3);
    for (qsizetype i = 0; i < chars.size(); i += 4) {
        const int x1 = value(i), x2 = value(i + 1), x3 = value(i + 2), x4 = value(i + 3);
        out.append(char(((x1 << 2) + (x2 >> 4)) & 0xFF));
        out.append(char((((x2 & 15) << 4) + (x3 >> 2)) & 0xFF));
        out.append(char((((x3 & 3) << 6) + x4) & 0xFF));
    }
    return out;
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

    const QString name = LastPathPart(source);
    out.write("begin 644 " + ToCodePage1253(name).value_or(name.toUtf8()) + '\n');
    const qint64 full = in.size() / LineBytes;
    for (qint64 i = 0; i < full; ++i) {
        QByteArray run = in.read(LineBytes);
        out.write("M" + UUEncodeLine(run) + '\n');
    }
    QByteArray rest = in.readAll();
    const char count = char(32 + rest.size());
    out.write(count + UUEncodeLine(rest) + '\n');
    out.write("`\nend\n");
    return true;
}

bool UUDecodeFile(const QString& source, const QString& target, bool* ended)
{
    if (ended)
        *ended = false;
    if (!QFileInfo::exists(source))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile::remove(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;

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
        return false;
    while (nextLine(line)) {
        const QByteArray trimmed = trimBlanks(line);
        if (trimmed.toUpper() == "END") {
            if (ended)
                *ended = true;
            break;
        }
        if (trimmed.isEmpty())
            continue;
        const int count = quint8(line[0]) - 32;
        QByteArray chars = line.mid(1);
        const QByteArray bytes = UUDecodeLine(chars);
        if (count > 0)
            out.write(bytes.left(count));
    }
    return true;
}
