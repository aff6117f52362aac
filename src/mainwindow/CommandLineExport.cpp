#include "mainwindow/CommandLineExport.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/StartupHooks.h"
#include "diary/CalendarExport.h"
#include "estates/EstateList.h"
#include "filter/FilterPanel.h"
#include "parties/ContactExport.h"
#include "parties/PartyStore.h"
#include "records/ExportFile.h"
#include "records/SheetExport.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/files/CommandLog.h"
#include "widgets/Progress.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTreeView>
#include <cstring>
#include <optional>

namespace {

// The program's Greek sentences go to the terminal; the error output, where the engine and the
// libraries write their own lines, goes to the command log (main.cpp).
void tell(const QString& text)
{
    WriteToTerminal(QStringLiteral("Orvalis: ") + text + u'\n');
}

// With no one to answer, every message goes to the terminal and is answered "no". A warning or an
// error on the way (a list that could not be read) means the file would not hold what it says.
class ConsoleMessages final : public MessageService
{
public:
    MsgResult show(const MsgRequest& request) override
    {
        tell(request.text);
        if (request.icon == MsgIcon::Warning || request.icon == MsgIcon::Critical)
            failed = true;
        return MsgResult::Cancel;
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    bool atTerminal() const override { return true; }

    bool failed = false;
};

const char* fileArgument(int argc, char* argv[])
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--export") == 0)
            return argv[i + 1];
    return nullptr;
}

bool forced(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--force") == 0)
            return true;
    return false;
}

void run(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

int RunCommandLineExport(int argc, char* argv[])
{
    const char* file = fileArgument(argc, argv);
    if (!file) {
        tell(QStringLiteral("μετά το --export δώστε το αρχείο (.vcf, .ics, .csv ή .ods)· "
                            "με --force αντικαθίσταται ένα αρχείο που υπάρχει ήδη."));
        return 2;
    }
    // Made absolute with its ".." kept: only the system's reading of the name, a link before a "..",
    // says which file it is (core/OfficeFiles.h NamedFile).
    const QString path = QDir::current().absoluteFilePath(QString::fromLocal8Bit(file));
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != u"vcf" && ext != u"ics" && ext != u"csv" && ext != u"ods") {
        tell(QStringLiteral("το αρχείο %1 πρέπει να τελειώνει σε .vcf, .ics, .csv ή .ods.").arg(QString::fromLocal8Bit(file)));
        return 2;
    }
    ConsoleMessages console;
    MessageService* previous = SetMessageService(&console);
    struct Restore
    {
        MessageService* previous;
        ~Restore() { SetMessageService(previous); }
    } restore{previous};
    // No one watches a script's export: its list reads without a progress window.
    SetProgressShown(false);
    // The databases close while everything they use is still there, not with the globals at the exit.
    const auto closing = qScopeGuard([] {
        CloseDatabases();
        dbAppointments.reset();
        SetProgressShown(true);
    });
    // The options name the backup folder and a server office's photos folder, which the guard below
    // must know as the menus' exports know them. A server's office is exported where the program
    // never ran too, as "--backup" backs it up there.
    if (!ReadSettingsForCommand()) {
        tell(QStringLiteral("το αρχείο ρυθμίσεων του προγράμματος δεν βρέθηκε ή δεν είναι έγκυρο."));
        return 1;
    }
    // The office's own files are refused before anything is read, an existing file unless the script says so.
    if (const QString refused = ExportFile::Refusal(path); !refused.isEmpty()) {
        tell(refused);
        return 1;
    }
    if (QFileInfo::exists(path) && !forced(argc, argv)) {
        tell(QStringLiteral("Το αρχείο «%1» υπάρχει ήδη και δεν αντικαταστάθηκε· δώστε και --force για να αντικατασταθεί.")
                 .arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    try {
        std::function<bool(QIODevice&)> write;
        // The estate list is read before the file is opened and written from the rows in memory; it
        // goes before the view and the filter it is bound to.
        QTreeView view;
        FilterPanel filter;
        std::optional<EstateList> list;
        if (ext == u"ics") {
            // Told and refused by the exit code: a script's calendar that was never written is no export.
            if (const QString fault = OpenAppointmentsFault(); !fault.isEmpty()) {
                tell(fault + QStringLiteral(" Το «%1» δεν γράφτηκε.").arg(QDir::toNativeSeparators(path)));
                return 1;
            }
            const QList<CalendarEvent> events = AppointmentEvents(QDate(1, 1, 1), QDate());
            write = [events](QIODevice& out) { return WriteCalendar(out, events); };
        } else {
            if (!OpenDatabases() || settings().DBUnavailable)
                return 1;
            if (ext == u"vcf") {
                const QList<qint32> ids = PartyStore::AllClientIds();
                write = [ids](QIODevice& out) { return WriteContacts(out, ContactKind::Client, ids, VCardVersion::V4); };
            } else {
                const StartupHooks& parts = StartupHooks::Get();
                run(parts.initLanguages);
                run(parts.loadLocations);
                run(parts.loadTypes);
                run(parts.loadScopes);
                // Every estate of the office, as the list window shows them with no filter set: the
                // script has no user whose view would narrow it.
                list.emplace(EstateListScope::Office);
                list->Initialize(&view, &filter, 0);
                list->Load(0);
                const SheetFormat format = ext == u"ods" ? SheetFormat::Ods : SheetFormat::CsvSemicolon;
                write = [&view, format](QIODevice& out) {
                    return WriteSheet(out, format, SheetTable::OfView(&view), QStringLiteral("Ακίνητα"));
                };
            }
        }
        if (console.failed) {
            tell(QStringLiteral("Το αρχείο «%1» δεν γράφτηκε.").arg(QDir::toNativeSeparators(path)));
            return 1;
        }
        QString error;
        if (ExportFile::Save(path, write, &error) != ExportFile::Outcome::Written) {
            tell(error);
            return 1;
        }
    } catch (const DatabaseError& e) {
        tell(QStringLiteral("Το αρχείο «%1» δεν γράφτηκε.\n").arg(QDir::toNativeSeparators(path)) + DescribeForUser(e));
        return 1;
    } catch (const std::exception& e) {
        tell(QStringLiteral("Το αρχείο «%1» δεν γράφτηκε: %2")
                 .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}
