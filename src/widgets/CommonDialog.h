#pragma once
// The open-file and colour dialogs. With Hook set, the open dialog's notifications become this
// object's signals, so that a host can place a preview panel of its own in the dialog.
// Colours are 0x00BBGGRR numbers, as the stored settings and documents hold them.

#include <QColor>
#include <QList>
#include <QObject>
#include <QStringList>
#include <stdexcept>

class QFileDialog;
class QWidget;

// Raised by a cancelled dialog when CancelError is set.
class CommonDialogError : public std::runtime_error
{
public:
    CommonDialogError(int number, const QString& source, const QString& description)
        : std::runtime_error(description.toStdString()), Number(number), Source(source), Description(description)
    {
    }
    int Number;
    QString Source;
    QString Description;
};

class CommonDialog : public QObject
{
    Q_OBJECT
public:
    // The dialog flags that mean something here.
    enum : int { OFN_ALLOWMULTISELECT = 0x200, OFN_FILEMUSTEXIST = 0x1000 };

    explicit CommonDialog(QObject* parent = nullptr);

    void setHwnd(QWidget* owner) { m_owner = owner; }
    void setInitDir(const QString& dir) { m_initDir = dir; }
    void setFileFlags(int flags) { m_flags = flags; }
    void setFilter(const QString& filter) { m_filter = filter; }
    void setFilterIndex(int index) { m_filterIndex = index; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }
    void setDialogTitle(const QString& title) { m_dialogTitle = title; }
    void setDefaultExt(const QString& ext) { m_defaultExt = ext; }
    void setCancelError(bool on) { m_cancelError = on; }
    void setHook(bool on) { m_hook = on; }
    int color() const { return m_color; }
    void setColor(int color) { m_color = color; }

    void ShowOpen();
    void ShowColor();

    QString FileNames(int i) const { return m_names.value(i); }
    QString FilePath() const { return m_path; }
    int FileCount() const { return int(m_names.size()); }

    // Centres the dialog on the reference window, or on the screen's work area when there is none.
    static void CenterDialog(QFileDialog* dialog, const QWidget* centerTo);
    // The item selected in the open dialog at this moment, with its full path.
    static QString GetDialogFilePath(const QFileDialog* dialog);

    // "desc|*.a;*.b|desc2|*.c" becomes "desc (*.a *.b);;desc2 (*.c)".
    static QString QtFilter(const QString& filter);
    static int ToColorRef(const QColor& color);
    static QColor FromColorRef(int color);

signals:
    void InitDialog(QFileDialog* dialog);
    void FileChange(QFileDialog* dialog);
    void FolderChange(QFileDialog* dialog);
    void TypeChange(QFileDialog* dialog);
    void DialogClose();

private:
    void takeSelection(const QStringList& files);

    QWidget* m_owner = nullptr;
    QString m_initDir;
    QString m_filter = QStringLiteral("All Files|*.*");
    int m_filterIndex = 1;
    int m_flags = 0;
    QString m_defaultExt;
    QString m_fileName;
    QString m_dialogTitle;
    bool m_cancelError = false;
    bool m_hook = false;
    int m_color = 0;
    QList<QColor> m_customColors;
    QString m_path;
    QStringList m_names;
};
