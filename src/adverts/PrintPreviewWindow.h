#pragma once
// The print preview: the one window in which every printout of the program is shown in its page,
// can still be edited, and is printed through the print dialog. One instance serves every caller;
// it is made on first use and goes when the user closes it, with the document.

#include <QMainWindow>
#include <functional>

class FindBar;
class QTextEdit;

// Prints a document after the print dialog, which the user may cancel.
void PrintTextDocument(QTextEdit* document, QWidget* owner);

class PrintPreviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Data is the caller's body; on return it holds the whole page. A non-empty title is added to
    // the caption. Modeless calls return at once; a modal one when the window is closed.
    static void PrintDocument(QString& Data, const QString& PageTitle, int CellFont, bool ShowModal);
    // The record page, always modal; the caption stays as it is.
    static void PrintRecord(QString& Data, const QString& PageTitle, int CellFont, int TextFont);
    // The shared window while it is open, else nullptr.
    static PrintPreviewWindow* Instance();

    QTextEdit* Document() const { return DHtml; }
    void Print();
    void Find();

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PrintPreviewWindow();
    static PrintPreviewWindow& shared();
    void showPage(const QString& page, bool modal);

    QTextEdit* DHtml;
    FindBar* m_findBar;
};

// The page of a list or a sheet, and of one record, in the shared preview window.
// Tests read the pages here instead; in the program both stay empty.
struct PreviewCapture
{
    std::function<void(const QString& data, const QString& title, int cellFont, bool modal)> document;
    std::function<void(const QString& data, const QString& title, int cellFont, int textFont)> record;
    static PreviewCapture& Get();
};
void PreviewDocument(const QString& data, const QString& title, int cellFont, bool modal);
void PreviewRecord(const QString& data, const QString& title, int cellFont, int textFont);
