/*
 * Sets the opener through which other code shows the appointment list window.
 */
#include "diary/InstallAppointments.h"
#include "core/EditorOpeners.h"
#include "diary/AppointmentListWindow.h"

void InstallAppointments()
{
    Openers().ShowAppointmentList = [] { AppointmentListWindow::ShowAppointmentList(); };
}
