#pragma once

#include "observers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

// Version texts of the program and its updates: one to four dot-separated pieces of one to five
// ASCII digits, twenty characters at most. Shared by the shell and the updater, which must agree on
// what "newer" means.
namespace UpdateVersions {
inline bool isVersion(const QString& text)
{
    if (text.size() > 20) {
        return false;
    }
    const QStringList pieces = text.split(u'.');
    if (pieces.isEmpty() || pieces.size() > 4) {
        return false;
    }
    for (const QString& piece : pieces) {
        if (piece.isEmpty() || piece.size() > 5) {
            return false;
        }
        for (QChar c : piece) {
            if (c < u'0' || c > u'9') {
                return false;
            }
        }
    }
    return true;
}

// Compared piece by piece as whole numbers, a missing piece counting as 0: "1.1" equals "1.1.0".
inline bool isNewer(const QString& a, const QString& b)
{
    if (!isVersion(a) || !isVersion(b)) {
        return false;
    }
    const QStringList x = a.split(u'.');
    const QStringList y = b.split(u'.');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int m = i < x.size() ? x[i].toInt() : 0;
        const int n = i < y.size() ? y[i].toInt() : 0;
        if (m != n) {
            return m > n;
        }
    }
    return false;
}
} // namespace UpdateVersions

// The update-signing key: the base64 text of a 32-byte Ed25519 public key, which is exactly 44
// characters of the standard alphabet, the last one a single "=". Anything else is no key: a text
// without its padding, with spaces or line breaks, in another alphabet or with stray bits in its last
// character decodes leniently elsewhere, and would start an updater on a key nobody wrote down.
namespace UpdateKeys {
inline std::optional<QByteArray> decode(const QString& text)
{
    if (text.size() != 44 || text.at(43) != u'=') {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < 43; ++i) {
        const QChar c = text.at(i);
        const bool base64 = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'+' || c == u'/';
        if (!base64) {
            return std::nullopt;
        }
    }
    const QByteArray decoded = QByteArray::fromBase64(text.toLatin1());
    if (decoded.size() != 32 || decoded.toBase64() != text.toLatin1()) {
        return std::nullopt;
    }
    return decoded;
}
} // namespace UpdateKeys

// What the information list installed with the program says about updates. A switch that is not a
// Bool there is none.
struct UpdateInfo {
    QString feed; // the feed's address
    QString releaseFeed; // the feed the published build reads
    QString signingKey; // the base64 Ed25519 public key updates are signed with, or a placeholder
    std::optional<bool> sendsSystemProfile;
    std::optional<bool> installsWithoutAsking;
    std::optional<bool> verifiesBeforeUnpacking;
    QString frameworkName;
    std::optional<QString> frameworkVersion;
    QString frameworkFile; // the resolved file that holds the updater's code
    QString programFile; // the resolved program file
};

// What the updater tells the shell; every call arrives on the main queue.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // A valid, newer update was found, or is about to be shown; its display version as the feed gave it.
    virtual void foundUpdate(const QString& displayVersion) = 0;
    virtual void foundNoUpdate() = 0;
    // A verified update waits; installNow installs it. True: the shell keeps it and decides when;
    // false: the update waits for the user to ask.
    virtual bool willInstallOnQuit(std::function<void()> installNow) = 0;
    // Whether the user's window may come forward for an update found in the background.
    virtual bool shouldShowScheduledUpdate(bool immediateFocus) { return immediateFocus; }
};

// One updater: made unstarted, started once.
class Updater {
public:
    virtual ~Updater() = default;
    virtual void start() = 0;
    // The user asked: check now and show the updater's own window with what it found.
    virtual void checkByUser() = 0;
    virtual void checkInBackground() = 0;
    virtual bool checking() const = 0;

    virtual bool automaticChecks() const = 0;
    virtual void setAutomaticChecks(bool on) = 0;
    virtual bool automaticDownloads() const = 0;
    virtual void setAutomaticDownloads(bool on) = 0;
    virtual bool sendsSystemProfile() const = 0;
    virtual void setSendsSystemProfile(bool on) = 0;
    virtual void setUserAgent(const QString& text) = 0;
};

// The update framework: its information list and its updaters.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    virtual UpdateInfo info() const = 0;
    // An updater reporting to delegate, not yet started; the delegate outlives it.
    virtual std::unique_ptr<Updater> makeUpdater(UpdaterDelegate& delegate) = 0;
};

// How present the user is: time since the last input, and the moments the session goes away.
class SessionActivity {
public:
    virtual ~SessionActivity() = default;
    // Seconds since the last key or pointer input of the session; none when that cannot be told.
    virtual std::optional<double> secondsSinceInput() const = 0;
    // The handler runs on the main queue each time the screen saver starts or the session locks.
    virtual ObserverId observeAway(std::function<void()> handler) = 0;
    virtual void removeObserver(ObserverId id) = 0;
};
