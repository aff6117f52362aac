#pragma once
// The window shown while the program starts. Its closing logs the user in.

#include <QDateTime>
#include <QWidget>

class QLabel;
class QTimer;

class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
    // The start-up has shown the main window: from now on the splash closes once its time is up and
    // no dialog is in front of it. A click, a key or the office connection close it at any time.
    void StartUpFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormTimer_Timer();

    QTimer* FormTimer;
    QLabel* lblVersion;
    QLabel* Label1;
    QLabel* lblCompany;
    QPixmap m_picture;
    bool m_closing = false;
    bool m_startUpDone = false;
    bool m_timeUp = false;
    QDateTime m_firstPaint;   // by the program's clock
};
