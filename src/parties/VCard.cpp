#include "parties/VCard.h"
#include "platform/basics/Counted.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "core/Databases.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QStringDecoder>
#include <QUrl>

#include <optional>

namespace {

// The value's backslashes, commas, semicolons and line breaks escaped as the format says.
QString escaped(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u',': out += QStringLiteral("\\,"); break;
        case u';': out += QStringLiteral("\\;"); break;
        case u'\r':
            if (i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\\n");
            break;
        case u'\n': out += QStringLiteral("\\n"); break;
        default:
            // The other control characters have no place in a card's line.
            if (c.unicode() >= 0x20 || c == u'\t')
                out += c;
        }
    }
    return out;
}

// A content line, folded so that no line is longer than 75 octets, and never inside a character.
void addLine(QByteArray& to, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype room = 75;
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        // Back to the first byte of a character (continuation bytes are 10xxxxxx).
        while (end > start && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        to += bytes.mid(start, end - start);
        to += "\r\n ";
        start = end;
        room = 74;   // the leading blank counts
    }
    to += bytes.mid(start);
    to += "\r\n";
}

// The program's uid (32 hexadecimal digits) as the URN a version 4 card names its contact by.
QString uidUrn(const QString& uid)
{
    if (uid.size() != 32)
        return escaped(uid);
    const QString u = uid.toLower();
    return QStringLiteral("urn:uuid:") + u.mid(0, 8) + u'-' + u.mid(8, 4) + u'-' + u.mid(12, 4) + u'-' + u.mid(16, 4)
        + u'-' + u.mid(20);
}

// A value's escapes undone: "\n" a line break, "\," "\;" "\\" the character itself.
QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += next == u'n' || next == u'N' ? QChar(u'\n') : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The parts of a value between the separators that are not escaped, each unescaped. Version 2.1
// escapes only the semicolon, so its parts keep their other backslashes.
QStringList components(QStringView value, QChar separator, bool escapes = true)
{
    QStringList parts;
    qsizetype start = 0;
    const auto part = [&](qsizetype end) {
        const QStringView v = value.mid(start, end - start);
        parts << (escapes ? unescaped(v) : v.toString().replace(QStringLiteral("\\;"), QStringLiteral(";")));
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\') {
            ++i;
        } else if (value[i] == separator) {
            part(i);
            start = i + 1;
        }
    }
    part(value.size());
    return parts;
}

QByteArray quotedPrintable(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && isxdigit(uchar(in[i + 1])) && isxdigit(uchar(in[i + 2]))) {
            out += char(in.sliced(i + 1, 2).toByteArray().toInt(nullptr, 16));
            i += 2;
        } else if (in[i] == '=' && i + 1 == in.size()) {
            // A soft break with no line after it, where a writer ended the value.
        } else {
            out += in[i];
        }
    }
    return out;
}

// Splits at the separator where it stands outside double quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << text.sliced(start);
    return parts;
}

// A content line taken apart: "group.NAME;PARAM=a,b;BARE:value".
struct Property
{
    QByteArray name;
    QByteArrayList types;   // lower case, 2.1's bare parameters among them
    bool quotedPrintable = false, binary = false;
    QByteArray charset;
    QByteArrayView value;
};

qsizetype valueColon(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

QByteArray propertyName(QByteArrayView head)
{
    QByteArrayView name = head.first(std::min(head.size(), head.indexOf(';') < 0 ? head.size() : head.indexOf(';')));
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    return name.toByteArray().trimmed().toUpper();
}

bool parseProperty(QByteArrayView line, Property& p)
{
    const qsizetype colon = valueColon(line);
    if (colon < 0)
        return false;
    const QByteArrayView head = line.first(colon);
    p.value = line.sliced(colon + 1);
    p.name = propertyName(head);
    const auto params = splitOutsideQuotes(head, ';');
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArrayView param = params.at(i);
        const qsizetype eq = param.indexOf('=');
        const QByteArray key = (eq < 0 ? QByteArray() : param.first(eq).toByteArray().trimmed().toUpper());
        const QByteArray value = (eq < 0 ? param : param.sliced(eq + 1)).toByteArray().trimmed();
        const QByteArray upper = value.toUpper();
        if (key == "CHARSET") {
            p.charset = value;
        } else if (key == "ENCODING" || (key.isEmpty() && (upper == "QUOTED-PRINTABLE" || upper == "BASE64"))) {
            p.quotedPrintable = upper == "QUOTED-PRINTABLE";
            p.binary = upper == "BASE64" || upper == "B";
        } else if (key == "TYPE" || key.isEmpty()) {
            for (const QByteArray& t : value.split(','))
                p.types << t.trimmed().toLower().replace('"', QByteArray());
        }
    }
    return true;
}

bool skippedProperty(const QByteArray& name)
{
    return name == "PHOTO" || name == "LOGO" || name == "SOUND" || name == "KEY";
}

// A phone that a grouped label ("item1.X-ABLabel:Γραφείο") may name, placed once the card ends.
struct GroupedPhone
{
    QByteArray group;
    QByteArrayList types;
    QString number;
};

// A card being read: its entry, and what is known only once it ends.
struct CardState
{
    VCardEntry entry;
    QString version, fn;
    bool named = false;
    QList<GroupedPhone> groupedPhones;
    QHash<QByteArray, QString> labels;   // by group, lower case
    int ignoredBeyond = 0;               // ignored properties past the ones the preview names
};

// The preview names this many of a card's ignored properties, and counts the rest: a card of a
// hundred thousand names would neither fit a line nor be read in time were each looked for among all.
constexpr qsizetype kIgnoredNamed = 20;

QByteArray propertyGroup(QByteArrayView line)
{
    const qsizetype colon = valueColon(line);
    QByteArrayView head = colon < 0 ? line : line.first(colon);
    if (const qsizetype semi = head.indexOf(';'); semi >= 0)
        head = head.first(semi);
    const qsizetype dot = head.lastIndexOf('.');
    return dot < 0 ? QByteArray() : head.first(dot).toByteArray().trimmed().toLower();
}

// The kind of phone a label names, as a type the reading knows: "Γραφείο" is a work phone.
QByteArray labelType(const QString& label)
{
    const QString l = label.trimmed().toLower();
    const auto any = [&l](std::initializer_list<const char16_t*> words) {
        for (const char16_t* w : words)
            if (l.startsWith(QString::fromUtf16(w)))
                return true;
        return false;
    };
    if (any({u"κινητ", u"mobile", u"cell", u"iphone"}))
        return "cell";
    if (any({u"φαξ", u"fax"}))
        return "fax";
    if (any({u"γραφεί", u"εργασ", u"δουλει", u"work", u"office", u"business"}))
        return "work";
    if (any({u"σπίτ", u"οικ", u"home"}))
        return "home";
    return {};
}

// The properties that say something of the card itself, not of the contact: nothing of them is lost.
bool technicalProperty(const QByteArray& name)
{
    static const QByteArrayList names{"BEGIN", "END", "PRODID", "REV", "KIND", "SOURCE", "CLIENTPIDMAP", "X-ABUID",
                                      "X-ABLABEL", "X-ABSHOWAS", "NAME", "PROFILE", "SORT-STRING", "LABEL", "MAILER",
                                      "X-PHONETIC-FIRST-NAME", "X-PHONETIC-LAST-NAME", "XML", "TZ", "GEO"};
    return names.contains(name);
}

// What the preview calls a property no field keeps.
QString ignoredName(const QByteArray& name)
{
    static const QHash<QByteArray, QString> names{
        {"BDAY", QStringLiteral("γενέθλια")},         {"ANNIVERSARY", QStringLiteral("επέτειος")},
        {"NICKNAME", QStringLiteral("ψευδώνυμο")},    {"GENDER", QStringLiteral("φύλο")},
        {"ROLE", QStringLiteral("ρόλος")},            {"IMPP", QStringLiteral("άμεσα μηνύματα")},
        {"RELATED", QStringLiteral("σχετικά πρόσωπα")}, {"PHOTO", QStringLiteral("φωτογραφία")},
        {"LOGO", QStringLiteral("λογότυπο")},         {"SOUND", QStringLiteral("ήχος")},
        {"KEY", QStringLiteral("κλειδί")},            {"LANG", QStringLiteral("γλώσσα")},
        {"X-ANDROID-CUSTOM", QStringLiteral("πεδίο Android")}};
    return names.value(name, QStringLiteral("«%1»").arg(QString::fromLatin1(name.left(40))));
}

// A phone into the field its types name; a label that names none keeps it, with the label, in the
// notes; one more of a kind goes there too.
void placePhone(VCardContact& c, const QByteArrayList& types, const QString& tel, const QString& label)
{
    if (tel.isEmpty())
        return;
    const auto has = [&types](const char* type) { return types.contains(QByteArray(type)); };
    const auto fill = [&](QString& field, const QString& name) {
        if (field.isEmpty())
            field = tel;
        else
            c.extras << (label.isEmpty() ? name : label + QStringLiteral(": ")) + tel;
    };
    if (has("fax"))
        fill(c.fax, QStringLiteral("Φαξ: "));
    else if (has("cell") || has("mobile"))
        fill(c.mobile, QStringLiteral("Κινητό: "));
    else if (has("work"))
        fill(c.work, QStringLiteral("Τηλ. εργασίας: "));
    else if (!label.isEmpty())
        c.extras << label + QStringLiteral(": ") + tel;
    else if (c.home.isEmpty() || has("home"))
        fill(c.home, QStringLiteral("Τηλ.: "));
    else
        fill(c.work, QStringLiteral("Τηλ.: "));
}

void readProperty(QByteArrayView line, int lineNo, CardState& card)
{
    VCardContact& c = card.entry.contact;
    const auto refuse = [&](const QString& why) { card.entry.refused = why + QStringLiteral(" (γραμμή %1)").arg(lineNo); };
    for (char b : line) {
        if ((uchar(b) < 0x20 && b != '\t') || b == 0x7f)
            return refuse(QStringLiteral("περιέχει χαρακτήρες ελέγχου"));
    }
    Property p;
    // 2.1 writers put a picture's data on lines of their own: any line without a value is skipped.
    if (!parseProperty(line, p))
        return;
    const auto ignore = [&c, &card](const QString& what) {
        if (c.ignored.contains(what))
            return;
        if (c.ignored.size() < kIgnoredNamed)
            c.ignored << what;
        else
            ++card.ignoredBeyond;
    };
    if (skippedProperty(p.name) || p.binary)
        return ignore(ignoredName(p.name));
    const QByteArray bytes = p.quotedPrintable ? quotedPrintable(p.value) : p.value.toByteArray();
    const QByteArray charset = p.charset.isEmpty() ? QByteArray("UTF-8") : p.charset;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return refuse(QStringLiteral("άγνωστο σύνολο χαρακτήρων «%1»").arg(QString::fromLatin1(charset)));
    QString value = decoder.decode(bytes);
    if (decoder.hasError())
        return refuse(QStringLiteral("το κείμενο δεν είναι έγκυρο %1").arg(QString::fromLatin1(charset)));
    if (p.quotedPrintable) {
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (QChar ch : value)
            if ((ch.unicode() < 0x20 && ch != u'\t' && ch != u'\n') || ch.unicode() == 0x7f)
                return refuse(QStringLiteral("περιέχει χαρακτήρες ελέγχου"));
    }
    const bool escapes = card.version != QStringLiteral("2.1");
    const auto text = [&] { return (escapes ? unescaped(value) : value).trimmed(); };
    const auto extra = [&](const QString& label, const QString& v) {
        if (!v.isEmpty())
            c.extras << label + v;
    };
    const auto fill = [&](QString& field, const QString& label, const QString& v) {
        if (v.isEmpty())
            return;
        if (field.isEmpty())
            field = v;
        else
            extra(label, v);
    };

    if (p.name == "VERSION") {
        card.version = value.trimmed();
        if (card.version != QStringLiteral("2.1") && card.version != QStringLiteral("3.0") && card.version != QStringLiteral("4.0"))
            refuse(QStringLiteral("έκδοση vCard «%1» που δεν υποστηρίζεται").arg(card.version.left(20)));
    } else if (p.name == "UID") {
        QString uid = text();
        if (uid.startsWith(QStringLiteral("urn:uuid:"), Qt::CaseInsensitive))
            uid = uid.mid(9);
        uid.remove(u'-');
        // A phone's own ids mean nothing here; only the program's uids are kept.
        if (IsValidUID(uid))
            c.uid = uid.toUpper();
    } else if (p.name == "FN") {
        card.fn = text();
    } else if (p.name == "N") {
        const QStringList n = components(value, u';', escapes);
        c.lastName = n.value(0).trimmed();
        c.firstName = QStringList{n.value(1).trimmed(), n.value(2).trimmed()}.join(u' ').trimmed();
        card.named = !(c.lastName + c.firstName).isEmpty();
        if (!n.value(3).trimmed().isEmpty())
            ignore(QStringLiteral("πρόθεμα ονόματος «%1»").arg(n.value(3).trimmed()));
        if (!n.value(4).trimmed().isEmpty())
            ignore(QStringLiteral("επίθημα ονόματος «%1»").arg(n.value(4).trimmed()));
    } else if (p.name == "ORG") {
        QStringList org = components(value, u';', escapes);
        for (QString& o : org)
            o = o.trimmed();
        org.removeAll(QString());
        c.organisation = org.join(QStringLiteral(", "));
    } else if (p.name == "TITLE") {
        c.title = text();
    } else if (p.name == "X-ABLABEL") {
        if (const QByteArray group = propertyGroup(line); !group.isEmpty())
            card.labels.insert(group, text().remove(QStringLiteral("_$!<")).remove(QStringLiteral(">!$_")));
    } else if (p.name == "TEL") {
        QString tel = text();
        if (tel.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive)) {
            // A tel: address's parameters are not part of the number: an extension has no field of
            // its own and goes with the notes; the rest is named as dropped.
            QStringList parts = tel.mid(4).split(u';');
            tel = parts.takeFirst().trimmed();
            for (const QString& part : std::as_const(parts)) {
                const QString key = part.section(u'=', 0, 0).trimmed().toLower();
                const QString v = QUrl::fromPercentEncoding(part.section(u'=', 1).trimmed().toUtf8());
                if (key == u"ext" && !v.isEmpty())
                    c.extras << QStringLiteral("Εσωτερικό του %1: %2").arg(tel, v);
                else if (!part.trimmed().isEmpty())
                    ignore(QStringLiteral("«%1» του τηλεφώνου %2").arg(part.trimmed().left(40), tel));
            }
        }
        // A phone of a group waits for the group's label, which may come after it.
        if (const QByteArray group = propertyGroup(line); !group.isEmpty()) {
            card.groupedPhones << GroupedPhone{group, p.types, tel};
            return;
        }
        placePhone(c, p.types, tel, {});
    } else if (p.name == "EMAIL") {
        fill(c.email, QStringLiteral("Email: "), text());
    } else if (p.name == "URL") {
        fill(c.url, QStringLiteral("URL: "), text());
    } else if (p.name == "ADR") {
        const QStringList a = components(value, u';', escapes);
        QStringList streetParts{a.value(2).trimmed(), a.value(1).trimmed()};
        streetParts.removeAll(QString());
        const QString street = streetParts.join(QStringLiteral(", "));
        const QString city = !a.value(3).trimmed().isEmpty() ? a.value(3).trimmed() : a.value(4).trimmed();
        const QString zip = a.value(5).trimmed();
        if ((c.address + c.city + c.zip).isEmpty()) {
            c.address = street;
            c.city = city;
            c.zip = zip;
            if (!a.value(6).trimmed().isEmpty())
                ignore(QStringLiteral("χώρα «%1»").arg(a.value(6).trimmed()));
            if (!a.value(0).trimmed().isEmpty())
                ignore(QStringLiteral("ταχ. θυρίδα «%1»").arg(a.value(0).trimmed()));
        } else {
            QStringList whole{street, zip, city, a.value(6).trimmed()};
            whole.removeAll(QString());
            extra(QStringLiteral("Διεύθυνση: "), whole.join(QStringLiteral(", ")));
        }
    } else if (p.name == "CATEGORIES") {
        for (const QString& cat : components(value, u',', escapes))
            if (!cat.trimmed().isEmpty())
                c.categories << cat.trimmed();
    } else if (p.name == "NOTE") {
        c.notes = QStringList{c.notes, text()}.join(u'\n').trimmed();
    } else if (p.name == "X-ORVALIS-AFM") {
        c.afm = text();
    } else if (p.name == "X-ORVALIS-DOY") {
        c.doy = text();
    } else if (p.name == "X-ORVALIS-ADT") {
        c.adt = text();
    } else if (p.name == "BDAY" || p.name == "ANNIVERSARY" || p.name == "NICKNAME") {
        ignore(ignoredName(p.name) + QStringLiteral(" «%1»").arg(text().left(60)));
    } else if (!technicalProperty(p.name) && p.name != "UID") {
        ignore(ignoredName(p.name));
    }
}

void finishCard(CardState& card)
{
    VCardContact& c = card.entry.contact;
    if (card.ignoredBeyond > 0)
        c.ignored << QStringLiteral("και %1 ακόμη").arg(Counted(card.ignoredBeyond, QStringLiteral("ιδιότητα"), QStringLiteral("ιδιότητες")));
    for (const GroupedPhone& phone : std::as_const(card.groupedPhones)) {
        const QString label = card.labels.value(phone.group).trimmed();
        const QByteArray named = labelType(label);
        placePhone(c, named.isEmpty() ? phone.types : QByteArrayList{named}, phone.number, named.isEmpty() ? label : QString());
    }
    // A card without name parts shows its formatted name, the given names first.
    if (!card.named && !card.fn.isEmpty()) {
        const qsizetype blank = card.fn.lastIndexOf(u' ');
        c.lastName = card.fn.mid(blank + 1);
        c.firstName = blank < 0 ? QString() : card.fn.left(blank).trimmed();
    }
}

// The text of a file of cards, a piece at a time, as UTF-8: a file saved as UTF-16 says so by its
// byte-order mark and is recoded piece by piece; a UTF-8 mark is dropped.
class CardText
{
public:
    explicit CardText(QIODevice& in) : m_in(in) {}

    // Appends the next piece to the buffer; false at the end of the file or on an error.
    bool more(QByteArray& to)
    {
        if (m_end)
            return false;
        QByteArray piece = m_in.read(Piece);
        if (piece.isEmpty()) {
            m_end = true;
            return false;
        }
        // Read no more than the limit allows, even from a file that grows while it is read.
        m_read += piece.size();
        if (m_read > VCardLimits::FileBytes) {
            error = QStringLiteral("είναι μεγαλύτερο από %1 MB.").arg(VCardLimits::FileBytes / (1024 * 1024));
            m_end = true;
            return false;
        }
        QByteArrayView bytes(piece);
        if (!m_started) {
            m_started = true;
            if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
                m_utf16.emplace(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
                bytes = bytes.sliced(2);
            } else if (bytes.startsWith("\xEF\xBB\xBF")) {
                bytes = bytes.sliced(3);
            }
        }
        if (!m_utf16) {
            to.append(bytes);
            return true;
        }
        QString text = m_utf16->decode(bytes);
        if (m_utf16->hasError()) {
            error = QStringLiteral("δεν είναι έγκυρο κείμενο UTF-16.");
            m_end = true;
            return false;
        }
        // A mark inside a file written in pieces stands for nothing.
        if (!m_recodedAny && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        m_recodedAny = m_recodedAny || !text.isEmpty();
        to += text.toUtf8();
        return true;
    }
    // The bytes of the file read so far.
    qint64 read() const { return m_read; }
    // Whether the bytes kept back stand for as many of the file (UTF-8 as read).
    bool recoded() const { return m_utf16.has_value(); }

    QString error;

private:
    static constexpr qint64 Piece = 1024 * 1024;
    QIODevice& m_in;
    std::optional<QStringDecoder> m_utf16;
    qint64 m_read = 0;
    bool m_started = false, m_end = false, m_recodedAny = false;
};

// The content lines of the file, folded lines joined and 2.1's quoted-printable soft breaks undone.
// A picture longer than a line may be loses its data; any other property that long refuses the file.
class LogicalLines
{
public:
    explicit LogicalLines(QIODevice& in) : m_text(in) {}

    // The next line and the number of its first line; false at the end or on an error.
    bool next(QByteArray& line, int& lineNo)
    {
        if (!m_have && !readPhysical())
            return false;
        if (!m_have)
            return false;
        line = m_current;
        lineNo = m_start;
        bool dropped = false;
        const bool qp = propertyHead(m_current).toUpper().contains("QUOTED-PRINTABLE");
        m_have = false;
        for (;;) {
            if (!readPhysical())
                return error.isEmpty();
            if (!m_have)
                return true;
            // A value that ends in "=" by mistake must not swallow the end of its card, and with it
            // every card after it: a card's bounds are never part of a value.
            const bool soft = qp && line.endsWith('=') && !isCardBound(m_current);
            const bool folded = !m_current.isEmpty() && (m_current[0] == ' ' || m_current[0] == '\t');
            if (!soft && !folded)
                return true;   // m_current starts the next line
            m_have = false;
            if (soft)
                line.chop(1);
            if (dropped)
                continue;
            const QByteArrayView more = soft ? QByteArrayView(m_current) : QByteArrayView(m_current).sliced(1);
            if (line.size() + more.size() > VCardLimits::LineBytes) {
                if (!skippedProperty(propertyName(propertyHead(line)))) {
                    error = tooLong(lineNo);
                    return false;
                }
                line = propertyHead(line) + ':';
                dropped = true;
                continue;
            }
            line += more;
        }
    }

    // How far into the file the lines handed out reach, in its bytes; never less than before.
    qint64 done() const
    {
        const qint64 held = m_buffer.size() - m_pos + (m_have ? m_current.size() : 0);
        return m_text.recoded() ? m_text.read() : std::max<qint64>(0, m_text.read() - held);
    }
    qint64 read() const { return m_text.read(); }

    QString error;

private:
    static bool isCardBound(const QByteArray& line)
    {
        const QByteArray bare = line.trimmed().toUpper();
        return bare == "END:VCARD" || bare == "BEGIN:VCARD";
    }
    static QByteArray propertyHead(const QByteArray& line)
    {
        const qsizetype colon = valueColon(line);
        return colon < 0 ? line : line.first(colon);
    }
    static QString tooLong(int lineNo)
    {
        return QStringLiteral("η γραμμή %1 είναι μεγαλύτερη από %2 MB.").arg(lineNo).arg(VCardLimits::LineBytes / (1024 * 1024));
    }
    // The next physical line that is not blank into m_current; false on an error. The file is read a
    // piece at a time: only the line being read and what follows it in its piece are held.
    bool readPhysical()
    {
        for (;;) {
            // A line ends in CR LF, LF, or a CR alone, as some old programs write.
            qsizetype end = m_pos;
            const qsizetype size = m_buffer.size();
            const char* data = m_buffer.constData();
            while (end < size && data[end] != '\n' && data[end] != '\r')
                ++end;
            // A line's end not yet read, or a CR whose LF may be in the next piece.
            if (!m_atEnd && (end == size || (data[end] == '\r' && end + 1 == size))) {
                if (end - m_pos > VCardLimits::LineBytes) {
                    error = tooLong(m_lineNo + 1);
                    return false;
                }
                m_buffer.remove(0, m_pos);
                m_pos = 0;
                if (!m_text.more(m_buffer)) {
                    if (!m_text.error.isEmpty()) {
                        error = m_text.error;
                        return false;
                    }
                    m_atEnd = true;
                }
                continue;
            }
            if (m_pos >= size)
                return true;
            const QByteArrayView phys = QByteArrayView(m_buffer).sliced(m_pos, end - m_pos);
            m_pos = end + (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n' ? 2 : 1);
            ++m_lineNo;
            if (phys.size() > VCardLimits::LineBytes) {
                error = tooLong(m_lineNo);
                return false;
            }
            if (phys.trimmed().isEmpty())
                continue;
            m_current = phys.toByteArray();
            m_start = m_lineNo;
            m_have = true;
            return true;
        }
    }

    CardText m_text;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    int m_lineNo = 0, m_start = 0;
    QByteArray m_current;
    bool m_have = false;
};

} // namespace

QString RoleCategory(int role)
{
    static const QString texts[] = {QStringLiteral("Πωλητής"), QStringLiteral("Αγοραστής"), QStringLiteral("Εκμισθωτής"),
                                    QStringLiteral("Μισθωτής"), QStringLiteral("Τελικός")};
    return texts[role];
}

QByteArray VCardText(const VCardContact& c, VCardVersion version)
{
    const bool v4 = version == VCardVersion::V4;
    QByteArray out;
    const auto line = [&out](const QString& text) { addLine(out, text); };
    const auto property = [&](const QString& name, const QString& value) {
        if (!value.trimmed().isEmpty())
            line(name + u':' + escaped(value.trimmed()));
    };
    line(QStringLiteral("BEGIN:VCARD"));
    line(v4 ? QStringLiteral("VERSION:4.0") : QStringLiteral("VERSION:3.0"));
    if (!c.uid.isEmpty())
        line(QStringLiteral("UID:") + (v4 ? uidUrn(c.uid) : escaped(c.uid)));
    // A card must have a formatted name; a contact with none shows its organisation or mail.
    QString fn = (c.firstName.trimmed() + u' ' + c.lastName.trimmed()).trimmed();
    if (fn.isEmpty())
        fn = !c.organisation.trimmed().isEmpty() ? c.organisation.trimmed() : c.email.trimmed();
    line(QStringLiteral("FN:") + escaped(fn));
    line(QStringLiteral("N:") + escaped(c.lastName.trimmed()) + u';' + escaped(c.firstName.trimmed()) + QStringLiteral(";;;"));
    property(QStringLiteral("ORG"), c.organisation);
    property(QStringLiteral("TITLE"), c.title);
    property(v4 ? QStringLiteral("TEL;TYPE=cell") : QStringLiteral("TEL;TYPE=CELL"), c.mobile);
    property(v4 ? QStringLiteral("TEL;TYPE=\"home,voice\"") : QStringLiteral("TEL;TYPE=HOME,VOICE"), c.home);
    property(v4 ? QStringLiteral("TEL;TYPE=\"work,voice\"") : QStringLiteral("TEL;TYPE=WORK,VOICE"), c.work);
    property(v4 ? QStringLiteral("TEL;TYPE=fax") : QStringLiteral("TEL;TYPE=FAX"), c.fax);
    property(v4 ? QStringLiteral("EMAIL") : QStringLiteral("EMAIL;TYPE=INTERNET"), c.email);
    property(QStringLiteral("URL"), c.url);
    if (!(c.address.trimmed() + c.city.trimmed() + c.zip.trimmed()).isEmpty())
        line((v4 ? QStringLiteral("ADR;TYPE=home:;;") : QStringLiteral("ADR;TYPE=HOME:;;")) + escaped(c.address.trimmed())
             + u';' + escaped(c.city.trimmed()) + QStringLiteral(";;") + escaped(c.zip.trimmed()) + u';');
    if (!c.categories.isEmpty()) {
        QStringList cats;
        for (const QString& cat : c.categories)
            cats << escaped(cat);
        line(QStringLiteral("CATEGORIES:") + cats.join(u','));
    }
    property(QStringLiteral("NOTE"), c.notes);
    property(QStringLiteral("X-ORVALIS-AFM"), c.afm);
    property(QStringLiteral("X-ORVALIS-DOY"), c.doy);
    property(QStringLiteral("X-ORVALIS-ADT"), c.adt);
    line(QStringLiteral("END:VCARD"));
    return out;
}

VCardContact ContactOfClient(const Client& cl)
{
    VCardContact c;
    c.uid = cl.UID;
    c.lastName = cl.LName;
    c.firstName = cl.FName;
    c.title = cl.Occup;
    c.mobile = cl.Mobile;
    c.home = cl.Phone(0);
    c.work = cl.Phone(1);
    c.fax = cl.Fax;
    c.email = cl.Email;
    c.address = cl.Address;
    c.city = cl.City;
    c.zip = cl.Zip;
    c.notes = cl.Notes;
    for (int r = 0; r < ClientRoleFlags::Count; ++r)
        if (cl.Flags(r))
            c.categories << RoleCategory(r);
    c.afm = cl.AFM;
    c.doy = cl.DOY;
    c.adt = cl.ADT;
    return c;
}

QStringList FillClientFromContact(const VCardContact& c, Client& cl)
{
    QStringList filled;
    const auto fill = [&filled](QString& field, const QString& value, const QString& name) {
        if (field.trimmed().isEmpty() && !value.trimmed().isEmpty()) {
            field = value.trimmed();
            filled << name;
        }
    };
    // A card of a company alone names the client by it; else the company is his occupation's place.
    const bool named = !(c.lastName + c.firstName).trimmed().isEmpty();
    fill(cl.LName, named ? c.lastName : c.organisation, QStringLiteral("Επώνυμο"));
    fill(cl.FName, c.firstName, QStringLiteral("Όνομα"));
    fill(cl.Occup, !c.title.trimmed().isEmpty() || !named ? c.title : c.organisation, QStringLiteral("Επάγγελμα"));
    for (int i = 0; i < 2; ++i) {
        QString phone = cl.Phone(i);
        fill(phone, i == 0 ? c.home : c.work, QStringLiteral("Τηλέφωνο %1").arg(i + 1));
        cl.SetPhone(i, phone);
    }
    fill(cl.Fax, c.fax, QStringLiteral("Fax"));
    fill(cl.Mobile, c.mobile, QStringLiteral("Κινητό"));
    fill(cl.Email, c.email, QStringLiteral("Email"));
    fill(cl.Address, c.address, QStringLiteral("Διεύθυνση"));
    fill(cl.City, c.city, QStringLiteral("Πόλη"));
    fill(cl.Zip, c.zip, QStringLiteral("Τ.Κ."));
    fill(cl.AFM, c.afm, QStringLiteral("Α.Φ.Μ."));
    fill(cl.DOY, c.doy, QStringLiteral("Δ.Ο.Υ."));
    fill(cl.ADT, c.adt, QStringLiteral("Α.Δ.Τ."));
    // What has no field of its own is kept in the notes, so that nothing of the card is lost.
    QStringList notes{c.notes.trimmed()};
    notes << c.extras;
    if (!c.url.trimmed().isEmpty())
        notes << QStringLiteral("URL: ") + c.url.trimmed();
    if (named && !c.title.trimmed().isEmpty() && !c.organisation.trimmed().isEmpty())
        notes << QStringLiteral("Εταιρεία: ") + c.organisation.trimmed();
    notes.removeAll(QString());
    fill(cl.Notes, notes.join(u'\n'), QStringLiteral("Σημειώσεις"));
    for (int r = 0; r < ClientRoleFlags::Count; ++r) {
        if (!cl.Flags(r) && c.categories.contains(RoleCategory(r), Qt::CaseInsensitive)) {
            cl.SetFlags(r, true);
            filled << RoleCategory(r);
        }
    }
    return filled;
}

VCardContact ContactOfCoworker(const Coworker& co)
{
    VCardContact c;
    c.uid = co.UID;
    c.lastName = co.LName;
    c.firstName = co.FName;
    c.organisation = co.Company;
    c.title = co.Occup;
    c.mobile = co.Mobile;
    c.work = co.Phone(0);
    c.home = co.Phone(1);
    c.fax = co.Fax;
    c.email = co.Email;
    c.url = co.URL;
    c.address = co.Address;
    c.city = co.City;
    c.zip = co.Zip;
    c.notes = co.Notes;
    c.categories << QStringLiteral("Συνεργάτης");
    c.afm = co.AFM;
    c.doy = co.DOY;
    return c;
}

namespace {

// The cards of a file that can be read twice, counted by their BEGIN lines before a card is read,
// so that a file of more cards than the bound is refused at once, not after reading as many as it
// lets through. Never more than the reading counts: a line is split where the reading splits it (CR,
// LF), one begun with a blank is left out (the reading may join it to the line before), and a file
// of another encoding than an ASCII one counts nothing here. -1 for a device read once.
qint64 countCardBeginsAhead(QIODevice& in)
{
    if (in.isSequential())
        return -1;
    const qint64 start = in.pos();
    constexpr QByteArrayView Begin("BEGIN:VCARD");
    // A line longer than this can not be a BEGIN line but for blanks around it: left out.
    constexpr qsizetype Longest = 64;
    qint64 count = 0;
    QByteArray line;
    bool tooLong = false;
    const auto endLine = [&] {
        if (!tooLong && !line.isEmpty() && line.front() != ' ' && line.front() != '\t'
            && QByteArrayView(line).trimmed().compare(Begin, Qt::CaseInsensitive) == 0)
            ++count;
        line.clear();
        tooLong = false;
    };
    for (QByteArray piece; !(piece = in.read(1 << 20)).isEmpty();) {
        const char* at = piece.constData();
        const char* const end = at + piece.size();
        while (at != end) {
            const char* stop = at;
            while (stop != end && *stop != '\n' && *stop != '\r')
                ++stop;
            if (!tooLong && line.size() + (stop - at) <= Longest)
                line.append(at, stop - at);
            else
                tooLong = true;
            if (stop == end)
                break;
            endLine();
            at = stop + 1;
        }
    }
    endLine();
    in.seek(start);
    return count;
}

} // namespace

VCardReading ReadVCards(QIODevice& in, const std::function<void(VCardEntry&)>& take, QString* error,
                        const std::function<bool(qint64)>& progress)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return VCardReading::Refused;
    };
    if (countCardBeginsAhead(in) > VCardLimits::Cards)
        return fail(QStringLiteral("έχει περισσότερες από %1 επαφές.").arg(VCardLimits::Cards));
    LogicalLines lines(in);
    QByteArray line;
    int lineNo = 0, count = 0;
    bool open = false;
    CardState card;
    while (lines.next(line, lineNo)) {
        const QByteArray bare = line.trimmed().toUpper();
        if (bare == "BEGIN:VCARD") {
            // A card that lost its end stops where the next begins: the cards after it are read, and
            // it is listed as cut rather than swallowing them.
            if (open) {
                card.entry.refused = QStringLiteral("τελειώνει χωρίς END:VCARD πριν από την κάρτα της γραμμής %1: είναι κομμένη")
                                         .arg(lineNo);
                take(card.entry);
            }
            if (++count > VCardLimits::Cards)
                return fail(QStringLiteral("έχει περισσότερες από %1 επαφές.").arg(VCardLimits::Cards));
            card = CardState{};
            card.entry.line = lineNo;
            open = true;
        } else if (bare == "END:VCARD") {
            if (open) {
                open = false;
                finishCard(card);
                take(card.entry);
                if (progress && !progress(lines.done()))
                    return VCardReading::Stopped;
            }
        } else if (open && card.entry.refused.isEmpty()) {
            readProperty(line, lineNo, card);
        }
    }
    if (!lines.error.isEmpty())
        return fail(lines.error);
    if (open) {
        card.entry.refused = QStringLiteral("το αρχείο τελειώνει πριν τελειώσει η κάρτα: είναι κομμένο");
        take(card.entry);
    }
    if (count == 0)
        return fail(QStringLiteral("δεν έχει καμία επαφή vCard."));
    if (progress && !progress(lines.read()))
        return VCardReading::Stopped;
    return VCardReading::Read;
}

VCardFile ReadVCards(const QByteArray& input)
{
    VCardFile file;
    QBuffer buffer;
    buffer.setData(input);
    buffer.open(QIODevice::ReadOnly);
    if (ReadVCards(buffer, [&file](VCardEntry& e) { file.cards << e; }, &file.error) != VCardReading::Read)
        file.cards.clear();
    return file;
}
