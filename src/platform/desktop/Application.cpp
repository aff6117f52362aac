#include "platform/desktop/Application.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ProgramLocale.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    UseProgramLocale();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowUnexpectedError(error);
    }
    return false;
}

void ShowUnexpectedError(const std::exception& error)
{
    // An editor, a finder or a save that met a damaged file offers the restore, as the start does.
    if (const auto* db = dynamic_cast<const DatabaseError*>(&error)) {
        TellDatabaseError(QStringLiteral("Σφάλμα: ") + QString::number(db->code()) + QLatin1Char('\n'), *db);
        return;
    }
    MsgBox(QStringLiteral("Σφάλμα: 0\n") + QString::fromLocal8Bit(error.what()), MsgIcon::Warning);
}
