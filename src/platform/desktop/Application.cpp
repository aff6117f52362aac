/*
 * Sets the locale once the QApplication base exists, and shows a std::exception that escapes event
 * delivery, reporting that event as not handled.
 */
#include "platform/desktop/Application.h"
#include "platform/desktop/ProgramLocale.h"
#include "platform/engines/DatabaseErrorText.h"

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
