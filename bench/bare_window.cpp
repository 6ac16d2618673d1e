// The yardstick for the player's start-up: the least a Qt Widgets program does to put a
// window with the player's title and fonts on the screen (one button, no player behind it).
// bench/startup_benchmarks.py starts it alternately with the player and compares the two.

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "look/Look.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("ポコポン♪ かぞえっこ"));
    window.setFont(pokopon::windowFont(12));
    auto* button = new QPushButton(QStringLiteral("1 あひる"), &window);
    button->setFont(pokopon::trackButtonFont(16));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(button);
    window.resize(314, 330);
    window.show();
    return QApplication::exec();
}
