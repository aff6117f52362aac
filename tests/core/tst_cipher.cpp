/*
 * Checks the scrambling of texts at three levels: the packing of bytes into printable characters
 * and back, the conversion between text and the one-byte Greek code page, and the keyed scrambling
 * built on both. Small helpers give each packing direction a fresh Cipher, so no state passes from
 * one call to the next. The key can come from an environment variable, which tests set for the
 * whole process, so init clears it before each test function and each data row.
 */
#include "core/Cipher.h"
#include "core/Settings.h"
#include "platform/files/CodePage.h"

#include <QTest>

namespace {

QByteArray Stretched(const QByteArray& bytes)
{
    Cipher c;
    c.setText(bytes);
    c.Stretch();
    return c.Text();
}

QByteArray Shrunk(const QByteArray& text)
{
    Cipher c;
    c.setText(text);
    c.Shrink();
    return c.Text();
}

QByteArray AllBytes()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    return all;
}

}

class tst_Cipher : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("ORVALIS_SCRAMBLE_KEY"); }

    void stretchAndShrink_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("stretched");
        // Each character is ';' (0x3B) plus six bits. The low six bits of 61, 62, 63 are 21, 22,
        // 23, giving 5C, 5D, 5E; their top pairs 01 01 01 make 15, giving 50 as the fourth
        // character.
        QTest::newRow("three bytes") << QByteArray::fromHex("616263") << QByteArray::fromHex("5C5D5E50");
        // A short group still carries its top bits: 61 gives 5C, and its pair 01 in the highest
        // place makes 10, so 4B follows.
        QTest::newRow("one byte") << QByteArray::fromHex("61") << QByteArray::fromHex("5C4B");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("extremes") << QByteArray::fromHex("00FF") << QByteArray::fromHex("3B7A47");
    }
    void stretchAndShrink()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, stretched);
        QCOMPARE(Stretched(bytes), stretched);
        QCOMPARE(Shrunk(stretched), bytes);
    }

    void stretchedLengthAndAlphabet()
    {
        const QByteArray all = AllBytes();
        // A stretched length is the byte count plus one character for each started group of three:
        // 7 gives 7 + 3 = 10, and 256 gives 256 + 86 = 342.
        const std::pair<int, int> lengths[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 8}, {7, 10}, {256, 342}};
        for (const auto& [plain, expected] : lengths) {
            const QByteArray in = all.mid(256 - plain);   // ends in 0xFF, so top bits are set
            const QByteArray out = Stretched(in);
            QCOMPARE(out.size(), expected);
            for (const char c : out)
                QVERIFY2(c >= ';' && c <= 'z', qPrintable(QString::number(uchar(c), 16)));
            QCOMPARE(Shrunk(out), in);
        }
    }

    void shrinkSurvivesDamagedText()
    {
        // Lengths that no stretch produces and characters outside the alphabet give bytes, never a fault.
        for (const QByteArray& text : {QByteArray("\x01"), QByteArray("zzzzz"), QByteArray("\x00\xFF\x80 ~", 5)})
            Shrunk(text);
    }

    void everyCodePageByteRoundTrips()
    {
        const QByteArray all = AllBytes();
        const QString text = FromCodePage1253(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(ToCodePage1253(text), std::optional<QByteArray>(all));
        bool ok = false;
        const QString scrambled = ScrambleText(text, &ok);
        QVERIFY(ok);
        // One byte per character, so 256 characters stretch to 342; 17 more stand in front of
        // them, which is why other tests skip those with mid(17).
        QCOMPARE(scrambled.size(), 1 + 16 + 342);
        QCOMPARE(UnscrambleText(scrambled), text);
    }

    void codePageRefusesWhatItCanNotHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("cyrillic") << QStringLiteral("Жук");
        QTest::newRow("emoji") << QStringLiteral("a\U0001F600");
        // U+0081 and U+00AA are refused although all 256 bytes round-trip, so the bytes of the
        // gaps must decode to other characters.
        QTest::newRow("control in a gap") << QString(QChar(0x0081));
        QTest::newRow("gap letter") << QString(QChar(0x00AA));
    }
    void codePageRefusesWhatItCanNotHold()
    {
        QFETCH(QString, text);
        QVERIFY(!ToCodePage1253(text));
        // Starts true so that the check sees ScrambleText itself set it to false; the empty result
        // alone would look like that of an empty text.
        bool ok = true;
        QVERIFY(ScrambleText(text, &ok).isEmpty());
        QVERIFY(!ok);
    }

    void greekTextRoundTrips()
    {
        const QString text = QStringLiteral("Ένα ΑΚΊΝΗΤΟ στην Άνω Πόλη, 120 τ.μ. € ΐΰ «ω»");
        QCOMPARE(ToCodePage1253(text)->size(), text.size());
        QCOMPARE(UnscrambleText(ScrambleText(text)), text);
        QCOMPARE(ScrambleText(QString()), QString());
        QCOMPARE(UnscrambleText(QString()), QString());
    }

    void noTwoTextsShareAKeyStream()
    {
        // A custom key, and the header that every settings file starts with, known to anyone.
        qputenv("ORVALIS_SCRAMBLE_KEY", "ABCDEFGHIJKLMNOP");
        const QByteArray header("Orvalis Version 2.0");
        // Same length as the header, 19 characters, so the loop below can index both with one i.
        const QByteArray password("mystery password!!!");
        const QByteArray scrambledHeader = ScrambleText(QString::fromLatin1(header)).toLatin1();
        const QByteArray scrambledPassword = ScrambleText(QString::fromLatin1(password)).toLatin1();
        // The key stream read off the header must not open the password.
        const QByteArray headerStream = Shrunk(scrambledHeader.mid(17));
        QByteArray guess = Shrunk(scrambledPassword.mid(17));
        // If both texts had been combined with the same stream, this XOR would cancel it and leave
        // the password.
        for (int i = 0; i < guess.size(); ++i)
            guess[i] = char(guess.at(i) ^ headerStream.at(i) ^ header.at(i));
        QVERIFY(guess != password);
        // Nor is one text ever written the same way twice; each reads back.
        const QString again = ScrambleText(QString::fromLatin1(password));
        QVERIFY(again.toLatin1() != scrambledPassword);
        QCOMPARE(UnscrambleText(again), QString::fromLatin1(password));
        QCOMPARE(UnscrambleText(QString::fromLatin1(scrambledPassword)), QString::fromLatin1(password));
    }

    void noTextOpensWithoutItsKey()
    {
        // Each text has its own random salt; whatever the salt, another key must not read it.
        for (int i = 0; i < 500; ++i) {
            qputenv("ORVALIS_SCRAMBLE_KEY", "ABCDEFGHIJKLMNOP");
            const QString scrambled = ScrambleText(QStringLiteral("secret"));
            qputenv("ORVALIS_SCRAMBLE_KEY", "PONMLKJIHGFEDCBA");
            if (UnscrambleText(scrambled) == QStringLiteral("secret"))
                QFAIL(qPrintable(QStringLiteral("opened without its key: ") + scrambled));
        }
    }

    // Files written by the key alone must stay readable: these texts may never stop reading back.
    void frozenVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("scrambled");
        // These texts have no 17 characters in front: 19 characters of header make 19 + 7 = 26.
        // Reading alone is compared, since ScrambleText writes a longer form.
        QTest::newRow("header") << QByteArray() << QStringLiteral("Orvalis Version 2.0") << QStringLiteral("]feKyPw>nCpEA;@Npxzj@ouoX[");
        QTest::newRow("greek") << QByteArray() << QStringLiteral("Αθήνα 2024") << QStringLiteral("gl=umSpemSLVR;");
        QTest::newRow("own key") << QByteArray("ABCDEFGHIJKLMNOP") << QStringLiteral("80") << QStringLiteral("i@S");
    }
    void frozenVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, plain);
        QFETCH(QString, scrambled);
        if (!key.isEmpty())
            qputenv("ORVALIS_SCRAMBLE_KEY", key);
        QCOMPARE(UnscrambleText(scrambled), plain);
    }

    void keyFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("used");
        QTest::newRow("16 printable") << QByteArray("0123456789 abcde") << true;
        QTest::newRow("15") << QByteArray("0123456789abcde") << false;
        QTest::newRow("17") << QByteArray("0123456789abcdefg") << false;
        // This row and the next are 16 bytes long, so it is the tab or the bytes above ASCII that
        // refuse them, not the length.
        QTest::newRow("control") << QByteArray("0123456789abcde\t") << false;
        QTest::newRow("non-ascii") << QByteArray("0123456789abcd\xC3\xA9") << false;
    }
    void keyFromTheEnvironment()
    {
        QFETCH(QByteArray, env);
        QFETCH(bool, used);
        const QString builtIn = ScrambleKey();
        QCOMPARE(builtIn.size(), 16);
        // Written under the built-in key before the variable is set. The key is looked up again on
        // later calls, so an accepted value stops this text from reading back and a refused one
        // changes nothing.
        const QString withBuiltIn = ScrambleText(QStringLiteral("secret"));
        qputenv("ORVALIS_SCRAMBLE_KEY", env);
        QCOMPARE(ScrambleKey(), used ? QString::fromLatin1(env) : builtIn);
        QCOMPARE(UnscrambleText(withBuiltIn) != QStringLiteral("secret"), used);
    }
};

QTEST_GUILESS_MAIN(tst_Cipher)
#include "tst_cipher.moc"
