#pragma once
// What the user reads of a label's or tooltip's text: Qt renders it as markup when the format says
// so or, left to itself, when the text looks like markup. A value that reads back unchanged was
// shown as it stands; a tag in it would have been drawn (a picture reads as one replacement mark).

#include <QString>
#include <QTextDocument>

inline QString ShownText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    const bool markup = format == Qt::RichText || format == Qt::MarkdownText
        || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!markup)
        return text;
    QTextDocument page;
    if (format == Qt::MarkdownText)
        page.setMarkdown(text);
    else
        page.setHtml(text);
    return page.toPlainText();
}

// Values a partner or another program could have stored, markup and a local picture included.
inline const QString MarkupValue = QStringLiteral("<b>Σαλόνι</b> <img src=\"file:///usr/share/pixmaps/debian-logo.png\"> & <i>κήπος</i>");
