#pragma once

#include <QObject>

class QWidget;

// The content of the Quick Settings pop-over: Wi-Fi switch, volume, brightness (where the display
// has a backlight) and links into the system's settings (those this machine has).
class QuickSettings : public QObject {
    Q_OBJECT
public:
    static QuickSettings& shared();
    // A new view each time; Wi-Fi and brightness are read now, the volume when the sound server
    // answers.
    QWidget* content();
};
