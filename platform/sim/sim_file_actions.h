#pragma once

#include "platform/port/file_actions.h"
#include "platform/port/synthetic_keys.h"

#include <QList>
#include <QStringList>

// The file manager of the simulated desktop: it keeps what it was asked, for the test to read.
class SimFileActions final : public FileActions {
public:
    struct OpenWith {
        QStringList paths;
        QString appPath;
        friend bool operator==(const OpenWith&, const OpenWith&) = default;
    };

    bool open(const QString& path) override;
    bool openWith(const QStringList& paths, const QString& appPath) override;
    bool reveal(const QString& path) override;
    bool run(const QStringList& words) override;

    // The programs on the simulated PATH, by name.
    void addProgram(const QString& name) { m_programs.append(name); }
    // Whether open() finds a program to open with (false: as with no xdg-open).
    void setCanOpen(bool can) { m_canOpen = can; }

    const QStringList& opened() const { return m_opened; }
    const QList<QStringList>& ran() const { return m_ran; }
    const QList<OpenWith>& openedWith() const { return m_openedWith; }
    const QStringList& revealed() const { return m_revealed; }

private:
    QStringList m_opened;
    QList<OpenWith> m_openedWith;
    QStringList m_revealed;
    QStringList m_programs;
    QList<QStringList> m_ran;
    bool m_canOpen = true;
};

// Synthetic key presses of the simulated desktop, kept for the test to read.
class SimSyntheticKeys final : public SyntheticKeys {
public:
    struct Press {
        quint16 keyCode;
        quint64 modifiers;
        friend bool operator==(const Press&, const Press&) = default;
    };
    void press(quint16 keyCode, quint64 modifiers) override { m_presses.append({ keyCode, modifiers }); }
    const QList<Press>& presses() const { return m_presses; }

private:
    QList<Press> m_presses;
};
