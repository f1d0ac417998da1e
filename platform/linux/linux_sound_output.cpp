#include "linux_sound_output.h"

#include "program_output.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
const QString sink = QStringLiteral("@DEFAULT_SINK@");
}

LinuxSoundOutput::LinuxSoundOutput(int timeoutMs, QString program)
    : m_timeoutMs(timeoutMs)
    , m_program(std::move(program))
{
}

std::optional<QByteArray> LinuxSoundOutput::run(const QStringList& arguments)
{
    return programOutput(m_program, arguments, m_timeoutMs, true);
}

std::optional<int> LinuxSoundOutput::parseVolume(const QByteArray& output)
{
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    const auto match = percent.match(QString::fromUtf8(output));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return std::clamp(match.captured(1).toInt(), 0, 100);
}

std::optional<bool> LinuxSoundOutput::parseMute(const QByteArray& output)
{
    const QByteArray text = output.trimmed();
    if (text == "Mute: yes") {
        return true;
    }
    if (text == "Mute: no") {
        return false;
    }
    return std::nullopt;
}

VolumeState LinuxSoundOutput::volume()
{
    const auto level = run({ QStringLiteral("get-sink-volume"), sink });
    const auto parsed = level ? parseVolume(*level) : std::nullopt;
    if (!parsed) {
        return {};
    }
    const auto mute = run({ QStringLiteral("get-sink-mute"), sink });
    return { *parsed, mute ? parseMute(*mute).value_or(false) : false };
}

void LinuxSoundOutput::setLevel(int level)
{
    const int clamped = std::clamp(level, 0, 100);
    run({ QStringLiteral("set-sink-volume"), sink, QStringLiteral("%1%").arg(clamped) });
    run({ QStringLiteral("set-sink-mute"), sink, QStringLiteral("0") });
}

void LinuxSoundOutput::setMuted(bool muted)
{
    run({ QStringLiteral("set-sink-mute"), sink, muted ? QStringLiteral("1") : QStringLiteral("0") });
}
