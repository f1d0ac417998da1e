#pragma once

#include "platform/port/sound_output.h"

#include <QString>
#include <QStringList>

#include <optional>

// The default output of the sound server through `pactl` (PulseAudio and PipeWire both answer it),
// found on PATH and run with an argument list. A call that takes longer than the time-out is ended
// and counts as no answer.
class LinuxSoundOutput final : public SoundOutput {
public:
    explicit LinuxSoundOutput(int timeoutMs = 2000, QString program = QStringLiteral("pactl"));
    VolumeState volume() override;
    void setLevel(int level) override;
    void setMuted(bool muted) override;

    // The first percentage of "Volume: front-left: 32768 /  50% / ..."; nothing when none.
    static std::optional<int> parseVolume(const QByteArray& output);
    // "Mute: yes" / "Mute: no"; nothing otherwise.
    static std::optional<bool> parseMute(const QByteArray& output);

private:
    std::optional<QByteArray> run(const QStringList& arguments);

    int m_timeoutMs;
    QString m_program;
};
