#pragma once
// The word processor: the user collects the advertisement texts of estates in it, or writes any
// text, formats it, saves and opens HTML files, prints, and hands the document to the mail program.
// One shared window, made on first use and gone when the user closes it.

#include <QMainWindow>
#include <QHash>
#include <functional>

class FindBar;
class QAction;
class QComboBox;
class QTextEdit;

class AdvertEditor : public QMainWindow
{
    Q_OBJECT
public:
    // The editing commands the toolbar, the menus and the context menu run.
    enum class Command {
        Bold, Italic, Underline, ForeColor, OrderList, UnorderList, Outdent, Indent,
        JustifyLeft, JustifyCenter, JustifyRight, Undo, Redo, Cut, Copy, Paste, SelectAll, FindText,
        FontDialog, FontName, FontSize, SetFontName, SetFontSize, InsertTable
    };
    // A command's state: not there, disabled, enabled, enabled and on (bold text), mixed (a selection
    // with several values).
    enum Status { NotSupported = 0, Disabled = 1, Enabled = 3, Latched = 7, Mixed = 11 };
    // What ConfirmSaveChanges gives: nothing to save, saved, cancelled or failed, not saved.
    enum SaveAnswer { Unchanged = 0, Saved = 1, Cancelled = 2, NotSaved = 7 };

    static AdvertEditor& shared();
    static AdvertEditor* Instance();

    // Appends an HTML fragment at the end of the document, after two line breaks from the second
    // addition on. Does not show the window.
    void AddAdvText(const QString& NewAdv);
    // Appends the Greek advertisement text of an estate and shows the window.
    void AddAdvertisement(qint32 estID);

    int QueryStatus(Command command) const;
    // Runs a command; FontName and FontSize give the selection's font and HTML size (1 to 7, 0 for
    // none), SetFontName takes a name, SetFontSize a size 1 to 7, ForeColor an "#RRGGBB" text.
    QVariant Exec(Command command, const QVariant& argument = {});
    bool IsReady() const { return m_ready; }

    static QString ColorToHex(int Color);
    int ConfirmSaveChanges();
    bool SaveEditorDocument(bool SaveAs);
    void NewDocument();
    void OpenDocument();
    void MailDocument();
    void InsertBorderTable();
    QString DocumentPath() const { return m_path; }
    QTextEdit* Document() const { return DHTMLEdit1; }

    // The file dialogs, which tests replace: the chosen path, "" when the user cancels.
    using FileChooser = std::function<QString(bool save, QWidget* owner)>;
    static FileChooser SetFileChooser(FileChooser chooser);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AdvertEditor();
    void buildMenus();
    void buildToolbar();
    void DisableFormatControls();
    void UpdateFontControls();
    void displayChanged();
    void chooseColor();
    void showContextMenu(const QPoint& pos);
    void Print();
    bool loadFile(const QString& path, QString& reason);
    // Writes the document to `path` as every export writes (ExportFile::Save); a refused name is told
    // here, any other failure left in `reason`.
    bool saveFile(const QString& path, QString& reason);

    QTextEdit* DHTMLEdit1;
    FindBar* m_findBar;
    QComboBox* FontCombo;
    QComboBox* FontSizeCombo;
    QAction* m_tags = nullptr;
    QAction* FileSave = nullptr;
    QList<std::pair<QAction*, Command>> m_stateTable;
    QList<std::pair<QAction*, Command>> m_editCommands;
    bool m_ready = false;
    bool m_textAdded = false;
    QString m_path;
};
