#pragma once
// Start-up wiring of the catalogues: other stations' changes of dispositions and locations reach
// their lists through the change poller, and a station that missed notices reloads every catalogue.

void RegisterCatalogueRemoteUpdates();
