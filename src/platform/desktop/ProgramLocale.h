#pragma once
// The program speaks Greek whatever the desktop session's locale: a fresh desktop under C.UTF-8 or
// en_US would otherwise show English month and day names, AM/PM and a decimal point next to Greek
// captions. Orvalis, Brinomel and the setup tool all start through UseProgramLocale().

#include <QLocale>

// The user's locale when it is a Greek one (el_GR, el_CY), else Greek of Greece.
QLocale ProgramLocale(const QLocale& session);
// Makes ProgramLocale(the session's locale) the default of every QLocale() and every widget made
// after it, and installs the Greek texts of Qt's own dialogs when an application object exists.
void UseProgramLocale();
