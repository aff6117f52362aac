/*
 * Keeps the settings and results of an open-file and a colour dialog in one object that outlives
 * each run. The host sets the properties first; ShowOpen or ShowColor then builds a Qt dialog on
 * the stack, runs it modally and copies the outcome back into the members. A cancel throws
 * CommonDialogError when m_cancelError is set. Otherwise a cancelled ShowOpen keeps the earlier
 * results, and a cancelled ShowColor sets the colour to -1.
 */
#include "widgets/CommonDialog.h"
#include "core/AppState.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

CommonDialog::CommonDialog(QObject* parent) : QObject(parent), m_initDir(BrowseFolder())
{
    // The colours the desktop paints its parts with, in the order of the old system colour numbers.
    const QPalette palette = QApplication::palette();
    // A colour's position here is its custom colour slot in ShowColor, so repeated roles must
    // stay: dropping one would shift those after it.
    for (QPalette::ColorRole role :
         {QPalette::Button, QPalette::Dark, QPalette::Highlight, QPalette::Mid, QPalette::Window, QPalette::Base,
          QPalette::Shadow, QPalette::WindowText, QPalette::Text, QPalette::HighlightedText, QPalette::Button,
          QPalette::Button, QPalette::Dark, QPalette::Highlight, QPalette::HighlightedText, QPalette::Button})
        m_customColors << palette.color(role);
}

QString CommonDialog::QtFilter(const QString& filter)
{
    // Descriptions and patterns alternate. The loop needs a full pair, so the empty part after a
    // closing "|" is dropped; "All Files|*.*" gives "All Files (*)".
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        // "*.*" meant every file; here it would leave out the names without a dot.
        for (QString& pattern : patterns)
            if (pattern.trimmed() == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
            else
                pattern = pattern.trimmed();
        filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

int CommonDialog::ToColorRef(const QColor& color)
{
    // Red goes in the low byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QColor CommonDialog::FromColorRef(int color)
{
    // The masks ignore the top byte, so the -1 left by a cancelled ShowColor reads back as white.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void CommonDialog::takeSelection(const QStringList& files)
{
    if (files.isEmpty())
        return;
    m_fileName = files.first();
    m_path = QFileInfo(files.first()).absolutePath();
    // The folder always ends in one slash, so FilePath() + FileNames(i) is a full path; the root
    // "/" already has it.
    if (!m_path.endsWith(u'/'))
        m_path += u'/';
    m_names.clear();
    for (const QString& file : files)
        m_names << QFileInfo(file).fileName();
}

void CommonDialog::ShowOpen()
{
    QFileDialog dialog(m_owner);
    // Options go first, as they can change how the dialog treats later properties. Qt's own dialog
    // is also a real widget, which a host can extend and CenterDialog can move.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (m_flags & OFN_ALLOWMULTISELECT)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (m_flags & OFN_FILEMUSTEXIST)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    if (!m_dialogTitle.isEmpty())
        dialog.setWindowTitle(m_dialogTitle);
    dialog.setDirectory(m_initDir);
    const QStringList filters = QtFilter(m_filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    // The index counts from 1: 2 selects filters[1]. One out of range leaves the dialog's own
    // choice.
    if (m_filterIndex >= 1 && m_filterIndex <= filters.size())
        dialog.selectNameFilter(filters[m_filterIndex - 1]);
    dialog.setDefaultSuffix(m_defaultExt);
    if (!m_fileName.isEmpty())
        dialog.selectFile(m_fileName);

    // Connected after the set-up, so the host does not hear the preset folder and file as changes.
    // The pointer passed on is valid only while ShowOpen runs, and DialogClose arrives before
    // takeSelection has stored the new files.
    if (m_hook) {
        connect(&dialog, &QFileDialog::currentChanged, this, [this, &dialog] { emit FileChange(&dialog); });
        connect(&dialog, &QFileDialog::directoryEntered, this, [this, &dialog] { emit FolderChange(&dialog); });
        connect(&dialog, &QFileDialog::filterSelected, this, [this, &dialog] { emit TypeChange(&dialog); });
        connect(&dialog, &QFileDialog::finished, this, &CommonDialog::DialogClose);
        emit InitDialog(&dialog);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        takeSelection(dialog.selectedFiles());
    } else if (m_cancelError) {
        throw CommonDialogError(1002, QStringLiteral("Run-time error"), QStringLiteral("Cancel was selected"));
    }
}

void CommonDialog::ShowColor()
{
    QColorDialog dialog(FromColorRef(m_color), m_owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // The custom colours are shared by every colour dialog of the program; each object keeps its own.
    for (int i = 0; i < m_customColors.size(); ++i)
        QColorDialog::setCustomColor(i, m_customColors[i]);
    // The custom colours are read back before the result is looked at, so they are kept even when
    // the cancel throws.
    const bool chosen = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < m_customColors.size(); ++i)
        m_customColors[i] = QColorDialog::customColor(i);
    if (chosen) {
        m_color = ToColorRef(dialog.selectedColor());
    } else if (m_cancelError) {
        throw CommonDialogError(1004, QString(), QStringLiteral("Choose Color Dialog was canceled"));
    } else {
        m_color = -1;
    }
}

void CommonDialog::CenterDialog(QFileDialog* dialog, const QWidget* centerTo)
{
    QRect reference;
    if (centerTo)
        reference = centerTo->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        reference = screen->availableGeometry();
    // With neither window nor screen the rectangle is null, its right and bottom are -1, and the
    // dialog stays put.
    if (reference.right() <= 0 || reference.bottom() <= 0)
        return;
    const QRect frame = dialog->frameGeometry();
    dialog->move(reference.left() + (reference.width() - frame.width()) / 2,
                 reference.top() + (reference.height() - frame.height()) / 2);
}

QString CommonDialog::GetDialogFilePath(const QFileDialog* dialog)
{
    return dialog->selectedFiles().value(0).trimmed();
}
