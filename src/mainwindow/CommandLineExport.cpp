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
#include "platform/MsgBox.h"

#include <QFileInfo>
#include <QTreeView>
#include <cstdio>
#include <cstring>

namespace {

// With no one to answer, every message goes to the error output and is answered "no".
class ConsoleMessages final : public MessageService
{
public:
    MsgResult show(const MsgRequest& request) override
    {
        std::fprintf(stderr, "Orvalis: %s\n", qPrintable(request.text));
        return MsgResult::Cancel;
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
};

const char* fileArgument(int argc, char* argv[])
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--export") == 0)
            return argv[i + 1];
    return nullptr;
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
        std::fprintf(stderr, "Orvalis: μετά το --export δώστε το αρχείο (.vcf, .ics, .csv ή .ods).\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(file)).absoluteFilePath();
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != u"vcf" && ext != u"ics" && ext != u"csv" && ext != u"ods") {
        std::fprintf(stderr, "Orvalis: το αρχείο %s πρέπει να τελειώνει σε .vcf, .ics, .csv ή .ods.\n", file);
        return 2;
    }
    ConsoleMessages console;
    MessageService* previous = SetMessageService(&console);
    struct Restore
    {
        MessageService* previous;
        ~Restore() { SetMessageService(previous); }
    } restore{previous};
    if (!ReadSettings()) {
        std::fprintf(stderr, "Orvalis: το αρχείο ρυθμίσεων του προγράμματος δεν βρέθηκε ή δεν είναι έγκυρο.\n");
        return 1;
    }
    std::function<bool(QIODevice&)> write;
    if (ext == u"ics") {
        OpenAppointmentsDatabase();
        if (!dbAppointments)
            return 1;
        const QList<CalendarEvent> events = AppointmentEvents(QDate(1, 1, 1), QDate());
        write = [events](QIODevice& out) { return WriteCalendar(out, events); };
    } else {
        if (!OpenDatabases() || DBUnavailable)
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
        }
    }
    QString error;
    ExportFile::Outcome outcome = ExportFile::Outcome::Failed;
    if (write) {
        outcome = ExportFile::Save(path, write, &error);
    } else {
        // The estate list as its window shows it, with no filter set.
        QTreeView view;
        FilterPanel filter;
        EstateList list;
        list.Initialize(&view, &filter, 0);
        list.Load(0);
        const SheetTable table = SheetTable::OfView(&view);
        const SheetFormat format = ext == u"ods" ? SheetFormat::Ods : SheetFormat::CsvSemicolon;
        outcome = ExportFile::Save(path, [&](QIODevice& out) {
            return WriteSheet(out, format, table, QStringLiteral("Ακίνητα"));
        }, &error);
    }
    if (outcome != ExportFile::Outcome::Written) {
        std::fprintf(stderr, "Orvalis: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
