#include "platform/x11/xsettings.h"

#include <QtEndian>

namespace {

// The value as the daemon wrote it: a byte order, then 32-bit counts and padded fields.
class SettingsReader {
public:
    explicit SettingsReader(const QByteArray& bytes)
        : m_bytes(bytes)
        , m_bigEndian(!bytes.isEmpty() && bytes[0] == 1)
    {
    }

    bool skip(qsizetype n)
    {
        if (n < 0 || n > m_bytes.size() - m_at) {
            return false;
        }
        m_at += n;
        return true;
    }

    std::optional<quint32> card32() { return number<quint32>(); }
    std::optional<quint16> card16() { return number<quint16>(); }
    std::optional<quint8> card8() { return number<quint8>(); }

    // n bytes followed by padding up to a multiple of four.
    std::optional<QByteArray> padded(quint32 n)
    {
        if (qsizetype(n) > m_bytes.size() - m_at) {
            return std::nullopt;
        }
        QByteArray out = m_bytes.mid(m_at, qsizetype(n));
        m_at += qsizetype(n);
        if (!skip((4 - qsizetype(n) % 4) % 4)) {
            return std::nullopt;
        }
        return out;
    }

private:
    template <typename T> std::optional<T> number()
    {
        if (qsizetype(sizeof(T)) > m_bytes.size() - m_at) {
            return std::nullopt;
        }
        const auto* at = reinterpret_cast<const uchar*>(m_bytes.constData() + m_at);
        m_at += qsizetype(sizeof(T));
        return m_bigEndian ? qFromBigEndian<T>(at) : qFromLittleEndian<T>(at);
    }

    const QByteArray& m_bytes;
    bool m_bigEndian;
    qsizetype m_at = 0;
};

} // namespace

std::optional<QString> xsettingsString(const QByteArray& settings, const QByteArray& name)
{
    SettingsReader in(settings);
    // Byte order and padding, the serial, the number of settings.
    if (!in.skip(4) || !in.card32()) {
        return std::nullopt;
    }
    const std::optional<quint32> count = in.card32();
    if (!count) {
        return std::nullopt;
    }
    for (quint32 i = 0; i < *count; ++i) {
        const std::optional<quint8> type = in.card8();
        std::optional<quint16> nameLength;
        if (!type || !in.skip(1) || !(nameLength = in.card16())) {
            return std::nullopt;
        }
        const std::optional<QByteArray> settingName = in.padded(*nameLength);
        if (!settingName || !in.card32()) { // the serial of its last change
            return std::nullopt;
        }
        switch (*type) {
        case 0: // an integer
            if (!in.skip(4)) {
                return std::nullopt;
            }
            break;
        case 1: { // a string
            const std::optional<quint32> length = in.card32();
            const std::optional<QByteArray> text = length ? in.padded(*length) : std::nullopt;
            if (!text) {
                return std::nullopt;
            }
            if (*settingName == name) {
                return QString::fromUtf8(*text);
            }
            break;
        }
        case 2: // a colour: four 16-bit channels
            if (!in.skip(8)) {
                return std::nullopt;
            }
            break;
        default:
            return std::nullopt; // the sizes of what follows are unknown
        }
    }
    return std::nullopt;
}
