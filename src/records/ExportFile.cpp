#include "records/ExportFile.h"
#include "core/OfficeFiles.h"
#include "platform/desktop/MsgBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QBuffer>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExportFile {

namespace {

QSettings& store()
{
    static QSettings settings(ExportSettingsPath(), QSettings::IniFormat);
    return settings;
}

std::optional<Choice> dialog(QWidget* owner, const QString& title, const QString& path, const QStringList& filters,
                             int filter)
{
    QFileDialog d(owner, title, path, filters.join(QStringLiteral(";;")));
    d.setAcceptMode(QFileDialog::AcceptSave);
    // The question about an existing file is asked by ChooseFile, in the program's words.
    d.setOption(QFileDialog::DontConfirmOverwrite);
    d.selectFile(QFileInfo(path).fileName());
    if (filter >= 0 && filter < filters.size())
        d.selectNameFilter(filters.at(filter));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return std::nullopt;
    return Choice{d.selectedFiles().constFirst(), int(filters.indexOf(d.selectedNameFilter()))};
}

Chooser& chooser()
{
    static Chooser c = dialog;
    return c;
}

QString openDialog(QWidget* owner, const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(owner, title, folder, filter);
}

OpenChooser& openChooser()
{
    static OpenChooser c = openDialog;
    return c;
}

// "CSV (*.csv)" → "csv".
QString extensionOf(const QString& filter)
{
    static const QRegularExpression ext(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const auto m = ext.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

Chooser SetChooser(Chooser c)
{
    Chooser before = chooser();
    chooser() = c ? std::move(c) : Chooser(dialog);
    return before;
}

OpenChooser SetOpenChooser(OpenChooser c)
{
    OpenChooser before = openChooser();
    openChooser() = c ? std::move(c) : OpenChooser(openDialog);
    return before;
}

QString ChooseFileToRead(QWidget* owner, const QString& title, const QString& filter)
{
    const QString path = openChooser()(owner, title, LastFolder(), filter);
    if (!path.isEmpty())
        RememberFolder(path);
    return path;
}

QString LastFolder()
{
    const QString folder = store().value(QStringLiteral("LastFolder")).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void RememberFolder(const QString& file)
{
    store().setValue(QStringLiteral("LastFolder"), QFileInfo(file).absolutePath());
    store().sync();
}

std::optional<Choice> ChooseFile(QWidget* owner, const QString& title, const QString& suggestedName,
                                 const QStringList& filters, int filter)
{
    // A name made of a record's fields must not reach into another folder.
    QString name = suggestedName;
    name.replace(u'/', u'-');
    const QString start = QDir(LastFolder()).filePath(name);
    for (;;) {
        std::optional<Choice> c = chooser()(owner, title, start, filters, filter);
        if (!c || c->path.isEmpty())
            return std::nullopt;
        if (c->filter < 0 || c->filter >= filters.size())
            c->filter = std::clamp(filter, 0, int(filters.size()) - 1);
        // The typed name decides the type, and the box follows it; a name with no suffix of the types
        // offered gets the chosen type's.
        const QString typed = QFileInfo(c->path).suffix().toLower();
        const QString ext = filters.isEmpty() ? QString() : extensionOf(filters.at(c->filter));
        if (typed != ext.toLower()) {
            int named = -1;
            for (int i = 0; i < filters.size() && named < 0; ++i)
                if (!typed.isEmpty() && extensionOf(filters.at(i)).toLower() == typed)
                    named = i;
            if (named >= 0)
                c->filter = named;
            else if (!ext.isEmpty())
                c->path += u'.' + ext;
        }
        switch (ConfirmChosen(c->path, title)) {
        case Chosen::Take: return c;
        case Chosen::Cancel: return std::nullopt;
        case Chosen::Again: break;
        }
    }
}

Chosen ConfirmChosen(const QString& path, const QString& title)
{
    // A name that leads onto the office's own files is refused before anything is asked or
    // remembered: no question offers to replace a database.
    if (const QString refused = Refusal(path); !refused.isEmpty()) {
        MsgBox(refused, MsgIcon::Critical, MsgButtons::Ok, title);
        return Chosen::Cancel;
    }
    RememberFolder(path);
    if (!QFileInfo::exists(path))
        return Chosen::Take;
    const MsgResult answer = MsgBox(QStringLiteral("Το αρχείο «%1» υπάρχει ήδη.\nΘέλετε να αντικατασταθεί;")
                                        .arg(QDir::toNativeSeparators(path)),
                                    MsgIcon::Question, MsgButtons::YesNoCancel, title);
    if (answer == MsgResult::Yes)
        return Chosen::Take;
    // No: the user picks another name.
    return answer == MsgResult::No ? Chosen::Again : Chosen::Cancel;
}

namespace {

QString notWritten(const QString& path, const QString& why)
{
    return QStringLiteral("Το αρχείο «%1» δεν γράφτηκε: %2\nΤο αρχείο δεν άλλαξε.").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

namespace {

QString refusalOf(const QString& path, const NamedFile& file)
{
    switch (file.fault) {
    case NamedFile::Fault::None: return {};
    case NamedFile::Fault::Owned:
        return notWritten(path, QStringLiteral("θα έγραφε πάνω στο αρχείο «%1» του προγράμματος (βάση δεδομένων, "
                                               "ρυθμίσεις, αντίγραφο ασφαλείας, φωτογραφίες ή αρχείο που το πρόγραμμα "
                                               "κρατά ή εκτελεί), που μια εξαγωγή δεν αλλάζει ποτέ.")
                                    .arg(QDir::toNativeSeparators(file.owned)));
    case NamedFile::Fault::Folder: return notWritten(path, QStringLiteral("με αυτό το όνομα υπάρχει φάκελος."));
    // A pipe or a device would hold a reader waiting on it, or be something else than a file.
    case NamedFile::Fault::NotOrdinary: return notWritten(path, QStringLiteral("δεν είναι κανονικό αρχείο."));
    case NamedFile::Fault::NoFolder: return notWritten(path, QStringLiteral("ο φάκελος δεν υπάρχει."));
    case NamedFile::Fault::Denied: return notWritten(path, QStringLiteral("δεν επιτρέπεται η εγγραφή στο φάκελο ή στο αρχείο."));
    case NamedFile::Fault::Links:
        return notWritten(path, QStringLiteral("το όνομα περνά από περισσότερους συνδέσμους (symbolic links) απ' όσους "
                                               "ακολουθεί το σύστημα, ή από σύνδεσμο που οδηγεί στον εαυτό του. Δώστε το "
                                               "όνομα του ίδιου του αρχείου."));
    case NamedFile::Fault::Changed:
        return notWritten(path, QStringLiteral("το όνομα άλλαζε την ώρα που ελεγχόταν (κάποιο άλλο πρόγραμμα το αλλάζει). "
                                               "Δοκιμάστε ξανά ή δώστε άλλο όνομα."));
    }
    return {};
}

// The bytes through the descriptor, after their room on the disk was taken: a full disk or a size
// limit stops it before the old contents are touched, the file cut back to its old length.
int writeThrough(int fd, const QByteArray& bytes)
{
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return errno;
    if (!bytes.isEmpty() && ::fallocate(fd, 0, 0, bytes.size()) != 0 && errno != EOPNOTSUPP) {
        const int code = errno;
        if (::ftruncate(fd, before.st_size) != 0)
            return errno;
        return code;
    }
    if (::ftruncate(fd, 0) != 0)
        return errno;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

} // namespace

QString Refusal(const QString& path)
{
    // A folder not there or not to be written is the write's failure, told when it is tried.
    const NamedFile checked = NamedFile::Open(path, NamedFile::Mode::Check);
    if (checked.fault == NamedFile::Fault::NoFolder || checked.fault == NamedFile::Fault::Denied)
        return {};
    return refusalOf(path, checked);
}

Outcome Save(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error, Failure* failure)
{
    const auto failed = [&](const QString& why, NamedFile::Fault fault, int code) {
        if (error)
            *error = why;
        if (failure)
            *failure = Failure{fault, code};
        return Outcome::Failed;
    };
    // Checked once, where it is opened: refused before anything is made or written, and the bytes go
    // through that very descriptor. A file made for this save goes again when its bytes are not made.
    NamedFile file = NamedFile::Open(path, NamedFile::Mode::Write);
    if (file.fault != NamedFile::Fault::None)
        return failed(refusalOf(path, file), file.fault, 0);
    QBuffer made;
    made.open(QIODevice::WriteOnly);
    if (!write(made)) {
        if (file.made)
            file.Discard();
        return Outcome::Cancelled;
    }
    if (const int code = writeThrough(file.Descriptor(), made.data()); code != 0) {
        // A file made for this write goes again; one that was there keeps what it held when its room
        // could not be had.
        if (file.made)
            file.Discard();
        return failed(notWritten(path, code == EACCES || code == EPERM
                                           ? QStringLiteral("δεν επιτρέπεται η εγγραφή στο φάκελο ή στο αρχείο.")
                                           : QStringLiteral("δεν υπάρχει αρκετός χώρος στο δίσκο ή η εγγραφή διακόπηκε.")),
                      NamedFile::Fault::None, code);
    }
    return Outcome::Written;
}

Outcome SaveShowingError(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    QString error;
    const Outcome outcome = Save(path, write, &error);
    if (outcome == Outcome::Failed)
        MsgBox(error, MsgIcon::Critical);
    return outcome;
}

void FitTitle(QWidget* dialog)
{
    // The frame's buttons and icon take about this much beside the title.
    dialog->setMinimumWidth(std::max(dialog->sizeHint().width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 160));
}

Outcome SaveWithProgress(QWidget* owner, const QString& path, const QString& title, const QString& text, int steps,
                         const std::function<bool(QIODevice&, const Progress&)>& write)
{
    QProgressDialog bar(text, QStringLiteral("&Ακύρωση"), 0, std::max(steps, 1), owner);
    bar.setObjectName(QStringLiteral("frmExportProgress"));
    bar.setWindowTitle(title);
    FitTitle(&bar);
    bar.setWindowModality(Qt::WindowModal);
    bar.setMinimumDuration(400);
    bar.setAutoReset(false);
    return SaveShowingError(path, [&](QIODevice& out) {
        return write(out, [&bar](int done) {
            bar.setValue(done);
            return !bar.wasCanceled();
        });
    });
}

}
