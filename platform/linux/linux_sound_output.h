#pragma once

#include "platform/port/sound_output.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

// The default output of the sound server through `pactl` (PulseAudio and PipeWire both answer it),
// found on PATH and run with an argument list. A call that takes longer than the time-out is ended
// and counts as no answer.
//
// While anyone observes, one `pactl subscribe` runs beside the program and its event lines tell of
// changes; it ends with the last observer or with this object. When it ends by itself (the server
// restarted, the program was killed) it is started again resubscribeMs later, then less and less
// often while it keeps ending at once (up to a few minutes apart). While the server's socket in
// $XDG_RUNTIME_DIR (pulse/native or pipewire-0) is absent nothing is started: the folder is
// watched and the subscription starts again when the socket returns. Where absence cannot be told
// (no runtime folder, a server named in PULSE_SERVER), after a few subscriptions in a row that
// ended at once none is started until a read of the volume answers.
class LinuxSoundOutput final : public SoundOutput {
public:
    explicit LinuxSoundOutput(
        int timeoutMs = 2000, QString program = QStringLiteral("pactl"), int resubscribeMs = 3000);
    ~LinuxSoundOutput() override;
    VolumeState volume() override;
    void setLevel(int level) override;
    void setMuted(bool muted) override;
    // Nothing when the program cannot be found.
    std::optional<ObserverId> observeChanges(std::function<void()> changed) override;
    void removeObserver(ObserverId id) override;
    // False while the program cannot be found on PATH.
    bool mayAnswer() override;

    // The first percentage of "Volume: front-left: 32768 /  50% / ..."; nothing when none.
    static std::optional<int> parseVolume(const QByteArray& output);
    // "Mute: yes" / "Mute: no"; nothing otherwise.
    static std::optional<bool> parseMute(const QByteArray& output);
    // Whether a line of `pactl subscribe` may change what volume() reads: an output added, changed
    // or removed ("Event 'change' on sink #3"), or the server changed (its default output may be
    // another). Inputs, clients, streams and cards do not.
    static bool changesOutput(const QByteArray& line);

private:
    class Subscription;
    std::optional<QByteArray> run(const QStringList& arguments);

    int m_timeoutMs;
    QString m_program;
    int m_resubscribeMs;
    QString m_runtimeDir;
    // The subscription has stopped trying: volume(), on the sound queue, wakes it when answered.
    std::atomic<bool> m_resting = false;
    std::unique_ptr<Subscription> m_subscription;
    // mayAnswer()'s last search of PATH.
    QElapsedTimer m_searched;
    QByteArray m_searchedPath;
    bool m_found = false;
};
