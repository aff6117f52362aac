#pragma once
// Start-up wiring of the property types: the catalogue loads with the other catalogues, and other
// stations' changes of types reach it through the change poller.

void InstallTypes();
