#include "platform/Application.h"
#include "reminder/ReminderStartup.h"

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    try {
        return reminder::Main(app);
    } catch (const std::exception& error) {
        ShowUnexpectedError(error);
        return 1;
    }
}
