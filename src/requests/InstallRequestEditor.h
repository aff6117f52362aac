#pragma once

// Hands the request editor to its openers and the two finders to the estate and request lists.
void InstallRequestEditor();
