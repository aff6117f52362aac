#pragma once

// Hands the request editor to the client windows and the finder of suiting requests to the estate list.
void InstallRequestEditor();
