// Qt's own print, page setup, print preview and file dialogs speak Greek under any session locale
// (the tests run under C.UTF-8): every text they show, in every tab and in the windows they open.
#include "platform/EnglishLeft.h"
#include "platform/desktop/ProgramLocale.h"
#include "platform/desktop/QtGreekTexts.h"
#include "support/DialogDriver.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Paper formats and units keep their standard names and signs (Letter, JIS B5, mm); what describes
// them (extra, architect, quarto, pica) reads in Greek.
EnglishLeft::Walk PrintWalk()
{
    EnglishLeft::Walk walk;
    walk.keptInCombo[u"pageSizeCombo"_s] = {u"Letter"_s, u"Legal"_s, u"Executive"_s, u"Folio"_s, u"Ledger"_s,
                                            u"Tabloid"_s, u"ANSI"_s, u"JIS"_s, u"PRC"_s, u"US"_s, u"Monarch"_s,
                                            u"Chou"_s, u"Kaku"_s, u"You"_s, u"DL"_s};
    walk.keptInCombo[u"unitCombo"_s] = {u"mm"_s, u"pt"_s, u"in"_s, u"DD"_s, u"CC"_s};
    // The paths that the file dialog lists are the user's.
    walk.fileSystemTexts[u"lookInCombo"_s] = {-1};
    return walk;
}

// The file dialog lists the user's files by name, and the desktop's locale writes their sizes and
// dates.
EnglishLeft::Walk FileWalk()
{
    EnglishLeft::Walk walk = PrintWalk();
    walk.fileSystemTexts[u"treeView"_s] = {0, 1, 3};
    walk.fileSystemTexts[u"listView"_s] = {0};
    walk.kept = {u"txt"_s, u"pdf"_s};
    return walk;
}

QPushButton* OptionsButton(QPrintDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>();
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::ResetRole)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

} // namespace

class tst_QtGreekTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString folder;   // Greek named, as the user's own files are out of the check
    QByteArray home;

    // Names each text left with English words; QTest would cut a long message short.
    static QByteArray report(const QStringList& left)
    {
        for (const QString& text : left)
            qWarning().noquote() << text;
        return QByteArray::number(left.size()) + " texts with English words";
    }

private slots:
    void initTestCase()
    {
        UseProgramLocale();
        QVERIFY(dir.isValid());
        folder = dir.path() + u"/Έγγραφα"_s;
        QVERIFY(QDir().mkpath(folder + u"/Συμβόλαια"_s));
        QFile file(folder + u"/σημείωμα.txt"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("12345");
        // The file dialog lists the home folder by its name beside the computer, and starts from the
        // places it stored last time: both are the test's own.
        home = qgetenv("HOME");
        qputenv("HOME", folder.toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }
    void cleanupTestCase() { qputenv("HOME", home); }

    void printDialogWithItsOptions()
    {
        QPrinter printer;
        const QString pdf = dir.filePath(u"σελίδα.pdf"_s);
        QFile(pdf).open(QIODevice::WriteOnly);
        printer.setOutputFileName(pdf);
        QPrintDialog dialog(&printer);
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintSelection
                          | QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize
                          | QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintCurrentPage);
        dialog.show();
        QPushButton* options = OptionsButton(dialog);
        QVERIFY(options);
        options->click();
        QStringList left = PrintWalk()(&dialog);

        // The windows it opens: the printer's properties, the folder of the output file, and the
        // question before an existing file is written over.
        DialogDriver driver;
        const auto walkNext = [&](QAbstractButton* opener, EnglishLeft::Walk walk) {
            QVERIFY2(opener && opener->isEnabled(), qPrintable(opener ? opener->objectName() : u"none"_s));
            driver.then<QDialog>([&left, walk](QDialog* d) mutable {
                left += walk(d);
                // A scheduled time reads by the day's 24 hours: midnight is 00:00, not "12:00 π.μ.".
                for (QDateTimeEdit* time : d->findChildren<QDateTimeEdit*>()) {
                    time->setTime(QTime(0, 0));
                    if (time->text() != u"00:00"_s)
                        left << time->objectName() + u": "_s + time->text();
                }
                if (auto* box = qobject_cast<QMessageBox*>(d))
                    box->button(QMessageBox::No)->click();
                else
                    d->reject();
            });
            opener->click();
            QTRY_COMPARE(driver.pending(), 0);
        };
        walkNext(dialog.findChild<QPushButton*>(u"properties"_s), PrintWalk());
        walkNext(dialog.findChild<QToolButton*>(u"fileBrowser"_s), FileWalk());
        walkNext(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), PrintWalk());
        QVERIFY2(left.isEmpty(), report(left).constData());
        QVERIFY(dialog.isVisible());
        dialog.reject();
    }

    void pageSetupDialog()
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        QPageSetupDialog dialog(&printer);
        dialog.show();
        const QStringList left = PrintWalk()(&dialog);
        QVERIFY2(left.isEmpty(), report(left).constData());
    }

    void printPreviewDialog()
    {
        QPrintPreviewDialog dialog;
        dialog.show();
        const QStringList left = PrintWalk()(&dialog);
        QVERIFY2(left.isEmpty(), report(left).constData());
    }

    void fileDialog_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("open") << int(QFileDialog::AcceptOpen);
        QTest::newRow("save") << int(QFileDialog::AcceptSave);
    }
    void fileDialog()
    {
        QFETCH(int, mode);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptMode(mode));
        dialog.setDirectory(folder);
        dialog.show();
        auto* files = dialog.findChild<QAbstractItemView*>(u"treeView"_s);
        const auto row = [files](const QString& name) {
            const QModelIndexList found = files->model()->match(files->model()->index(0, 0, files->rootIndex()),
                                                                Qt::DisplayRole, name, 1, Qt::MatchExactly);
            return found.value(0);
        };
        QTRY_VERIFY(row(u"σημείωμα.txt"_s).isValid() && row(u"Συμβόλαια"_s).isValid());
        QStringList left = FileWalk()(&dialog);

        // Deleting a file asks first.
        files->setCurrentIndex(row(u"σημείωμα.txt"_s));
        DialogDriver driver;
        driver.then<QMessageBox>([&left](QMessageBox* box) {
            left += FileWalk()(box);
            box->button(QMessageBox::No)->click();
        });
        QTest::keyClick(files, Qt::Key_Delete);
        QTRY_COMPARE(driver.pending(), 0);
        QVERIFY(QFile::exists(folder + u"/σημείωμα.txt"_s));
        QVERIFY2(left.isEmpty(), report(left).constData());
    }

    // A time box of the locale's own form (Greek is twelve-hour) shows the day's hours once shown.
    void timeBoxesShowTheDayHours()
    {
        QTimeEdit edit(QTime(0, 5));
        QVERIFY(edit.displayFormat().contains(u'a', Qt::CaseInsensitive));
        edit.show();
        QCOMPARE(edit.text(), u"00:05"_s);
        edit.setTime(QTime(13, 30));
        QCOMPARE(edit.text(), u"13:30"_s);
        // A box that shows a date alone is left as it is.
        QDateEdit date(QDate(2026, 3, 5));
        const QString format = date.displayFormat();
        date.show();
        QCOMPARE(date.displayFormat(), format);
    }

    void onlyQtsOwnTextsAreLookedUp()
    {
        QCOMPARE(QtGreekText("QPrintDialog", "&Print"), u"&Εκτύπωση"_s);
        QCOMPARE(QtGreekText("EstateEditor", "Cancel"), QString());
        QCOMPARE(QtGreekText("QFileDialog", "No such text of Qt's"), QString());
        QCOMPARE(QtGreekText("QPageSize", "Envelope C5"), u"Φάκελος C5"_s);
        QCOMPARE(QtGreekText("QPageSize", "Envelope Italian"), u"Φάκελος ιταλικός"_s);
        QCOMPARE(QtGreekText("QPageSize", "Architect A"), u"Αρχιτεκτονικό A"_s);
        QCOMPARE(QtGreekText("QFileDialog", "Envelope C5"), QString());
    }
};

QTEST_MAIN(tst_QtGreekTexts)
#include "tst_qtgreektexts.moc"
