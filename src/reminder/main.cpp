/*
 * Parses the command line first and ends with its exit code if Parse gives one, before any
 * application object exists. Otherwise it runs the reminder program, and a standard exception that
 * escapes is shown and becomes exit code 1.
 */
#include "platform/desktop/Application.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/basics/CommandLine.h"
#include "reminder/ReminderStartup.h"

int main(int argc, char* argv[])
{
    CommandLine line(QStringLiteral("Brinomel"),
                     QStringLiteral("Ειδοποιεί για τις υπενθυμίσεις και τα ραντεβού του Orvalis από την περιοχή "
                                    "ειδοποιήσεων."),
                     {});
    if (const std::optional<int> done = line.Parse(argc, argv))
        return *done;
    Application app(argc, argv);
    try {
        return reminder::Main(app);
    } catch (const std::exception& error) {
        ShowUnexpectedError(error);
        return 1;
    }
}
