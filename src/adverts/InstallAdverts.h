#pragma once

// Hands the print preview to the windows of the clients and partner agents, which print through it.
void InstallAdverts();
