// Every text a user can read is Greek. This reads the program's own sources and looks at the texts
// handed to the calls that put a message in front of the user (message and input boxes, reports of
// received records, exceptions, which end up in a message box): none may be an English sentence.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text of the call that starts at `from` (just after its opening parenthesis), up to the
// parenthesis that closes it; parentheses inside string literals do not count.
QString callText(const QString& source, qsizetype from)
{
    int depth = 1;
    bool inString = false;
    qsizetype at = from;
    for (; at < source.size() && depth > 0; ++at) {
        const QChar c = source[at];
        if (inString) {
            if (c == u'\\')
                ++at;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        }
    }
    return source.mid(from, at - from);
}

// Two English words in a row, and not one Greek letter: a sentence the user could not read.
bool isEnglishSentence(const QString& literal)
{
    static const QRegularExpression greek(u"[\\x{0370}-\\x{03FF}\\x{1F00}-\\x{1FFF}]"_s);
    static const QRegularExpression words(u"[A-Za-z]{2,}\\s+[A-Za-z]{2,}"_s);
    return !greek.match(literal).hasMatch() && words.match(literal).hasMatch();
}

} // namespace

class tst_MessageTexts : public QObject
{
    Q_OBJECT

private slots:
    void messagesShownToTheUserAreGreek()
    {
        const QDir sources(QStringLiteral(ORVALIS_RESOURCES "/../src"));
        QVERIFY(sources.exists());
        static const QRegularExpression call(
            u"\\b(?:MsgBox|InputBox|RefusedRecord|ReportReceivedFailure|std::runtime_error|std::invalid_argument"
            "|std::out_of_range|std::logic_error)\\s*\\("_s);
        static const QRegularExpression literal(u"\"((?:[^\"\\\\]|\\\\.)*)\""_s);
        // Kept word for word as the program has always shown it.
        const QStringList kept = {u"System Information Is Unavailable At This Time"_s};
        QStringList english;
        int calls = 0;
        QDirIterator files(sources.path(), {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(file.readAll());
            for (auto found = call.globalMatch(source); found.hasNext();) {
                const auto m = found.next();
                ++calls;
                const QString text = callText(source, m.capturedEnd());
                for (auto lit = literal.globalMatch(text); lit.hasNext();) {
                    const QString value = lit.next().captured(1);
                    if (isEnglishSentence(value) && !kept.contains(value))
                        english << sources.relativeFilePath(path) + u": "_s + value;
                }
            }
        }
        QVERIFY(calls > 100);   // the sources were found and read
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
    }
};

QTEST_MAIN(tst_MessageTexts)
#include "tst_messagetexts.moc"
