#pragma once
// The window shown while the program starts. Its closing logs the user in.

#include <QWidget>

class QLabel;
class QTimer;

class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* FormTimer;
    QLabel* lblVersion;
    QLabel* Label1;
    QLabel* lblCompany;
    QPixmap m_picture;
    bool m_closing = false;
};
