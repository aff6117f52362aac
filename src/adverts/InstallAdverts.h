#pragma once

// Hands the print preview and the label sheets to the windows of the clients and partner agents.
void InstallAdverts();
