#include "platform/desktop/MsgBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

namespace {

QString& titleStore()
{
    static QString title = QStringLiteral("Orvalis");
    return title;
}

// A box belongs to no window: the window in front may be deleted while the box is up (the splash
// window at the end of its time, a list window closed once a job ends), and would take the box with
// it. It is only placed over that window and kept in front of it, which a deleted window cannot harm.
void placeOverActiveWindow(QWidget* dialog)
{
    QWidget* active = QApplication::activeWindow();
    if (!active || active == dialog)
        return;
    dialog->winId();
    if (QWindow* over = active->windowHandle())
        dialog->windowHandle()->setTransientParent(over);
}

// A name as long as the system takes (a path of thousands of letters in a folder as deep as it goes)
// would make a box taller than the screen, its buttons out of reach: in the box, each such run of
// letters without a blank shows its start and its end, where the file's name is, around "…".
QString shortenedLongRuns(const QString& text)
{
    constexpr qsizetype kLongest = 240, kHead = 80;
    QString out;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        if (i - from > kLongest)
            out += text.mid(from, kHead) + QChar(0x2026) + text.mid(i - (kLongest - kHead - 1), kLongest - kHead - 1);
        else
            out += text.mid(from, i - from);
        if (i < text.size())
            out += text.at(i);
        from = i + 1;
    }
    return out;
}

// A text of more lines than a box fits on a screen (a place of thousands of letters read from a note
// the program did not write, a note of a thousand short lines) shows its start, to its last blank
// within this many letters and its last whole line within this many lines (a long one counted as
// the lines it wraps to), and is whole in the details below, which scroll in an area of their own.
QString startOfLongText(const QString& text)
{
    constexpr qsizetype kLongest = 1200, kMostLines = 24, kLineLetters = 80;
    QString start = text;
    qsizetype lines = 0;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype cut = text.indexOf(u'\n', from), end = cut < 0 ? text.size() : cut;
        lines += 1 + (end - from) / kLineLetters;
        if (lines > kMostLines && from > 0) {
            start = text.left(from - 1);
            break;
        }
        from = end + 1;
    }
    if (start.size() > kLongest) {
        const qsizetype blank = start.lastIndexOf(u' ', kLongest);
        start = start.left(blank > kLongest / 2 ? blank : kLongest);
    }
    return start.size() < text.size() ? start + QChar(0x2026) : text;
}

class QtMessageService final : public MessageService
{
public:
    MsgResult show(const MsgRequest& r) override
    {
        QMessageBox box;
        placeOverActiveWindow(&box);
        box.setWindowTitle(r.title.isEmpty() ? AppTitle() : r.title);
        // The texts carry names typed by users and received from partners: markup in them is shown, never obeyed.
        box.setTextFormat(Qt::PlainText);
        const QString text = shortenedLongRuns(ReflowMessageText(r.text));
        box.setText(startOfLongText(text));
        if (box.text() != text)
            box.setDetailedText(r.text);
        switch (r.icon) {
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::None: break;
        }
        QList<QPair<QMessageBox::StandardButton, MsgResult>> buttons;
        for (const MsgResult answer : OfferedAnswers(r.buttons)) {
            switch (answer) {
            case MsgResult::Ok: buttons << qMakePair(QMessageBox::Ok, answer); break;
            case MsgResult::Cancel: buttons << qMakePair(QMessageBox::Cancel, answer); break;
            case MsgResult::Yes: buttons << qMakePair(QMessageBox::Yes, answer); break;
            case MsgResult::No: buttons << qMakePair(QMessageBox::No, answer); break;
            case MsgResult::Retry: buttons << qMakePair(QMessageBox::Retry, answer); break;
            case MsgResult::Abort: buttons << qMakePair(QMessageBox::Abort, answer); break;
            case MsgResult::Ignore: buttons << qMakePair(QMessageBox::Ignore, answer); break;
            }
        }
        QMessageBox::StandardButtons set;
        for (const auto& b : buttons)
            set |= b.first;
        box.setStandardButtons(set);
        // Each with a letter of its own, which Alt presses from the keyboard.
        auto caption = [](QMessageBox::StandardButton b) -> QString {
            switch (b) {
            case QMessageBox::Cancel: return QStringLiteral("Ά&κυρο");
            case QMessageBox::Yes: return QStringLiteral("&Ναι");
            case QMessageBox::No: return QStringLiteral("Ό&χι");
            case QMessageBox::Retry: return QStringLiteral("&Επανάληψη");
            case QMessageBox::Abort: return QStringLiteral("&Διακοπή");
            case QMessageBox::Ignore: return QStringLiteral("&Παράβλεψη");
            default: return QStringLiteral("&OK");
            }
        };
        for (const auto& b : buttons)
            if (auto* btn = box.button(b.first))
                btn->setText(caption(b.first));
        for (const auto& b : buttons) {
            if (b.second == r.defaultAnswer)
                box.setDefaultButton(b.first);
            if (b.second == r.escapeAnswer)
                box.setEscapeButton(box.button(b.first));
        }
        const auto clicked = QMessageBox::StandardButton(box.exec());
        for (const auto& b : buttons)
            if (b.first == clicked)
                return b.second;
        // Closing the box by its frame is Esc.
        return r.escapeAnswer;
    }

    std::optional<QString> input(const InputRequest& r) override
    {
        QInputDialog dialog;
        placeOverActiveWindow(&dialog);
        dialog.setWindowTitle(r.title.isEmpty() ? AppTitle() : r.title);
        dialog.setLabelText(r.prompt);
        dialog.setTextValue(r.defaultText);
        for (auto* label : dialog.findChildren<QLabel*>())
            label->setTextFormat(Qt::PlainText);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }
};

QtMessageService g_real;
MessageService* g_service = &g_real;

} // namespace

QString ReflowMessageText(const QString& text)
{
    // Lines the old boxes broke by hand were about as long as their fixed width allowed.
    constexpr int kCutLine = 50;
    const QStringList lines = text.split(u'\n');
    QString out = lines.first();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString previous = lines.at(i - 1).trimmed();
        const QString next = lines.at(i).trimmed();
        // A sentence goes on where the next line starts in small letters, also after an abbreviation's full stop.
        const bool cut = previous.size() >= kCutLine && !next.isEmpty() && !next.startsWith(u'-') && !next.startsWith(u'•')
                         && (!QStringLiteral(".:;?!»\"").contains(previous.back()) || next.front().isLower());
        out += cut ? QStringLiteral(" ") + lines.at(i).trimmed() : QStringLiteral("\n") + lines.at(i);
    }
    return out;
}

QString AppTitle() { return titleStore(); }
void SetAppTitle(const QString& title) { titleStore() = title; }

QList<MsgResult> OfferedAnswers(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {MsgResult::Ok};
    case MsgButtons::OkCancel: return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    }
    return {MsgResult::Ok};
}

MsgResult SafeAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel: return MsgResult::Cancel;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    }
    return MsgResult::Cancel;
}

MsgResult DefaultAnswer(MsgButtons buttons, MsgKind kind)
{
    if (kind == MsgKind::Destructive)
        return SafeAnswer(buttons);
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MsgResult::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgResult::Yes;
    case MsgButtons::RetryCancel:
    case MsgButtons::AbortRetryIgnore: return MsgResult::Retry;
    }
    return SafeAnswer(buttons);
}

MsgResult MsgBox(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title, MsgKind kind)
{
    MsgRequest request{text, icon, buttons, title.isEmpty() ? AppTitle() : title, kind};
    request.defaultAnswer = DefaultAnswer(buttons, kind);
    request.escapeAnswer = SafeAnswer(buttons);
    return g_service->show(request);
}

std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    return g_service->input(InputRequest{prompt, title.isEmpty() ? AppTitle() : title, defaultText});
}

bool MessagesAtTerminal()
{
    return g_service->atTerminal();
}

MessageService* SetMessageService(MessageService* service)
{
    MessageService* old = g_service;
    g_service = service ? service : &g_real;
    return old == &g_real ? nullptr : old;
}
