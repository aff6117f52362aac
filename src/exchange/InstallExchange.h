#pragma once

// Registers the partner exchange's send queue with the windows that send records to partners.
void InstallExchange();
