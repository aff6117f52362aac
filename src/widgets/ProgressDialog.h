#pragma once
// The one progress window of the program: kept above the other windows without taking the focus.
// Jobs reach it through ShowProgress, UpdateProgress and CloseProgress.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    // A maximum of 0 becomes 1, in the caller's variable too. Cancel says whether the button may be pressed.
    void Initialize(const QString& FormTitle, const QString& Title, int& MaxValue, bool Cancel);
    // An empty text keeps the label; a value outside the bar's range is ignored.
    void Update(int NewValue, const QString& newTitle);
    void Terminate();
    // Whether the cancel button was pressed since the window was last initialised.
    bool Cancelled() const { return m_cancelled; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* lblCaption;
    QProgressBar* prgBar;
    QPushButton* cmdCancel;
    bool m_mayClose = true;
    bool m_cancelled = false;
};
