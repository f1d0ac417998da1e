/*
 * Builds the quick settings view from whichever platform ports are present and wires each control
 * to its port. Wi-Fi and brightness are read while the view is built; the volume comes later
 * through a sound control, so its slider starts at 0 and the answer fills it in. The handlers use
 * the view as their context and end with it. Network and links are held by plain pointer, so both
 * ports must outlive the view.
 */
#include "main/bar/tray/quick_settings.h"

#include "main/bar/tray/brightness.h"
#include "main/bar/tray/sound_control.h"
#include "main/bar/tray/tray_buttons.h"
#include "main/core/localization.h"
#include "platform/port/platform.h"
#include "platform/port/system_links.h"
#include "platform/port/system_status.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

QuickSettings& QuickSettings::shared()
{
    static QuickSettings instance;
    return instance;
}

namespace {

// The row comes back without a parent; adding it to the view's layout hands the label and the
// slider to the view.
QHBoxLayout* sliderRow(const QString& symbol, QSlider* slider)
{
    auto* row = new QHBoxLayout;
    auto* image = new QLabel;
    image->setPixmap(symbolIcon(symbol, Qt::white).pixmap(18, 18));
    slider->setFixedWidth(200);
    row->addWidget(image);
    row->addWidget(slider);
    return row;
}

} // namespace

QWidget* QuickSettings::content()
{
    // Without a platform each port below is null: the Wi-Fi box is then unchecked and disabled,
    // and brightness and links are left out.
    Platform* p = hasPlatform() ? &platform() : nullptr;
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Network* network = p ? p->network : nullptr;
    auto* wifi = new QCheckBox(QStringLiteral("Wi-Fi"));
    wifi->setObjectName(QStringLiteral("wifi"));
    wifi->setChecked(network && network->wifiEnabled().value_or(false));
    // Nothing known (no Wi-Fi, or no answer from the network service): not a switch to use.
    wifi->setEnabled(network && network->wifiEnabled().has_value());
    // Connected after setChecked(), so showing the present state does not send it back as a
    // change.
    connect(wifi, &QCheckBox::toggled, box, [network](bool on) {
        // Asks whether the state is known, not whether Wi-Fi is on: the service may have stopped
        // answering since the view was made.
        if (network && network->wifiEnabled()) {
            network->setWifiEnabled(on);
        }
    });
    stack->addWidget(wifi);

    // The sound server answers off the main thread; the slider follows the answer unless the user
    // moved it first. The control lives as long as the view.
    auto sound = std::make_shared<SoundControl>(p ? p->scheduler : nullptr, p ? p->soundOutput : nullptr);
    auto* volume = new QSlider(Qt::Horizontal);
    volume->setObjectName(QStringLiteral("volume"));
    volume->setRange(0, 100);
    stack->addLayout(sliderRow(QStringLiteral("speaker.wave.2.fill"), volume));
    connect(volume, &QSlider::valueChanged, box, [sound](int level) { sound->setLevel(level); });
    QPointer<QSlider> weakVolume(volume);
    sound->read([weakVolume](VolumeState state) {
        if (weakVolume && !state.available) {
            weakVolume->setEnabled(false);
            weakVolume->setToolTip(L(QStringLiteral("No sound output")));
            return;
        }
        // A slider still at 0 counts as not moved. The blocker keeps valueChanged quiet; otherwise
        // the level just read would go back to the server as a change.
        if (weakVolume && weakVolume->value() == 0) {
            const QSignalBlocker block(weakVolume.data());
            weakVolume->setValue(state.level);
        }
    });

    if (auto level = Brightness::get()) {
        // The slider counts thousandths of the brightness.
        auto* brightness = new QSlider(Qt::Horizontal);
        brightness->setObjectName(QStringLiteral("brightness"));
        brightness->setRange(0, 1000);
        // Rounded, not cut: a level of 0.4996 shows as 500. It is set before the connection below,
        // so reading the brightness does not write it.
        brightness->setValue(int(std::lround(*level * 1000)));
        stack->addLayout(sliderRow(QStringLiteral("sun.max.fill"), brightness));
        connect(brightness, &QSlider::valueChanged, box, [](int v) { Brightness::set(float(v) / 1000.0f); });
    }

    SystemLinks* links = p ? p->systemLinks : nullptr;
    auto* row = new QHBoxLayout;
    const std::pair<const char*, SystemLink> entries[] = {
        { "Bluetooth", SystemLink::Bluetooth },
        { "Focus", SystemLink::Focus },
        { "Night Shift", SystemLink::NightShift },
    };
    // A link this machine does not have gets no button at all, rather than a disabled one.
    for (const auto& [title, link] : entries) {
        if (!links || !links->available(link)) {
            continue;
        }
        auto* button = new QPushButton(L(QString::fromLatin1(title)));
        connect(button, &QPushButton::clicked, box, [links, l = link] { links->open(l); });
        row->addWidget(button);
    }
    if (row->count() > 0) {
        stack->addLayout(row);
    } else {
        // The row gets its owner only when a layout takes it, so an empty one has to be deleted
        // here.
        delete row;
    }
    return box;
}
