#pragma once
// What the five record editors (client, partner agent, estate, request, history entry) share: the dialog
// they are, with Esc left without a binding, the controls they are built of, the required-field check,
// and the web and mail addresses that open only as a web page or a plain address.

#include <QDialog>
#include <QString>
#include <initializer_list>
#include <memory>

class QBoxLayout;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;

// Opens a typed web address: http or https, or none ("www.…" reads as http); anything else is refused
// with a message.
void OpenWebAddress(const QString& address);
// Opens the mail program on a plain address.
void OpenMailAddress(const QString& address);

// The size wanted, made no larger than the room the window's screen leaves (its panels and a
// window frame's title bar taken off), nor smaller than the window's least size.
QSize FitScreen(const QWidget* window, QSize wanted);

// A record editor: registered as a window, without the help button. Its close button, Esc and the
// close box all end it the same way: with changes not saved, the user is asked first whether to save
// them, drop them or go on editing.
class RecordDialog : public QDialog
{
    Q_OBJECT
public:
    RecordDialog(const QString& name, QWidget* parent);
    ~RecordDialog() override;

    // True when a control shows other than it did at the last load or save, or the record holds
    // what no control shows (an estate's added pictures).
    bool HasUnsavedChanges() const;
    void reject() override;

protected:
    // What the controls show now is what is stored: after each load and each save.
    void MarkSaved();
    // The controls inside that widget hold no record data (a find box), or are judged by the record
    // itself (a picture strip).
    void IgnoreForChanges(QWidget* widget);
    // Changes the controls do not show.
    virtual bool UnsavedOutsideControls() const { return false; }
    // The save the question on closing runs; false (refused, asked off or failed) keeps the window open.
    virtual bool SaveBeforeClose() = 0;
    // The controls are named for a screen reader once they are all made.
    void showEvent(QShowEvent* event) override;

private:
    struct Shown;
    std::unique_ptr<Shown> m_saved;
};

namespace RecordForm {
// A text box whose typing stops at max characters; text the program sets is kept whole.
QLineEdit* Box(QWidget* parent, const char* name, int max);
// An editable name list that takes what is typed without adding it to the list; max > 0 limits typing
// to the width its column is cut to on save.
QComboBox* Combo(QWidget* parent, const char* name, int max = 0);
// A button that is never the dialog's default, so that Enter stays with the focus chain.
QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& tip);
// A field's caption; the required fields have a blue one.
QLabel* Caption(const QString& text, bool required = false);
// The words above the fields and a rule under them.
void AddIntro(QBoxLayout* layout, const char* name, const QString& text);
// A caption over a text box with its button at the right.
void AddButtonRow(QFormLayout* form, const QString& caption, QLineEdit* box, QPushButton* button);
// The notes tab on that (named) page; its text box.
QPlainTextEdit* AddNotesTab(QTabWidget* tabs, QWidget* page);
// The buttons at the right of a row.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);
// False, after the warning, when any of the values is blank: blanks, letters drawn blank and
// direction controls alone (platform/basics/TextControls).
bool RequireFilled(std::initializer_list<QString> values, const QString& warning);
}
