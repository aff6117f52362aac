#pragma once

// Hands the request editor to the client windows and the two finders to the estate and request lists.
void InstallRequestEditor();
