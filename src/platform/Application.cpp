/*
 * Stops exceptions thrown by event handlers at Qt's event dispatch and shows them in a message
 * box, so the event loop goes on.
 */
#include "platform/Application.h"
#include "platform/Database.h"
#include "platform/DatabaseErrorText.h"
#include "platform/MsgBox.h"
#include "platform/ProgramLocale.h"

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
    int number = 0;
    QString description = QString::fromLocal8Bit(error.what());
    // Only a DatabaseError brings a number; another exception shows 0 and its what() text.
    if (const auto* db = dynamic_cast<const DatabaseError*>(&error)) {
        number = db->code();
        description = DescribeForUser(*db);
    }
    MsgBox(QStringLiteral("Σφάλμα: ") + QString::number(number) + QLatin1Char('\n') + description, MsgIcon::Warning);
}
