#pragma once
// The program's application object. An error that no handler caught must not end the run with the
// user's work in it: it is shown as "Σφάλμα: " with its number and description, and the program
// goes on, as the original did for unexpected errors.

#include <QApplication>

class Application : public QApplication
{
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
