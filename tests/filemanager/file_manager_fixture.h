/*
 * Runs tests against a throwaway home folder and a panel that only records. TempHome builds the
 * folder tree, points the environment at it and restores the environment when it is destroyed, so
 * it has to exist before any code that reads HOME. RecordingView keeps what the logic last passed
 * in, and tests read the results straight from its fields.
 */
#pragma once

#include "main/filemanager/address_view.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A home folder of the test's own: HOME and XDG_CONFIG_HOME point into a temporary folder while
// the fixture lives, holding
//     Documents/Work   Docs   Downloads   Photos 2024   Fotos Übersee/日本   ~alice   .config
//     Doctor.txt (a file)
class TempHome {
public:
    TempHome()
    {
        // Both values are saved before qputenv overwrites them; otherwise the destructor would
        // restore the temporary paths.
        saved("HOME");
        saved("XDG_CONFIG_HOME");
        // The canonical path has its symbolic links resolved, so it compares equal to paths that
        // were resolved elsewhere. The added folder fixes the last part of the home path as "me".
        m_path = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/me");
        for (const char* folder : { "Documents/Work", "Docs", "Downloads", "Photos 2024",
                 "Fotos Übersee/日本", "~alice", ".config" }) {
            QDir().mkpath(m_path + QLatin1Char('/') + QString::fromUtf8(folder));
        }
        QFile doctor(m_path + QStringLiteral("/Doctor.txt"));
        doctor.open(QIODevice::WriteOnly);
        qputenv("HOME", QFile::encodeName(m_path));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_path + QStringLiteral("/.config")));
    }
    ~TempHome()
    {
        // This runs before m_dir is destroyed, so HOME stops pointing at the folder before it
        // goes. A variable that was unset is unset again, not left empty.
        for (const auto& [name, value] : m_saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    QString path() const { return m_path; }
    QString operator/(const QString& rel) const { return m_path + QLatin1Char('/') + rel; }

private:
    void saved(const char* name)
    {
        m_saved.append(
            { name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt });
    }
    QTemporaryDir m_dir;
    QString m_path;
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// The bar's panel as a peer of the logic sees it.
class RecordingView : public AddressView {
public:
    Rect frame() const override { return m_frame; }
    void setFrame(const Rect& f) override { m_frame = f; }
    bool isVisible() const override { return visible; }
    void showPanel() override { visible = true; }
    void hidePanel() override { visible = false; }
    void showCrumbs(const CrumbRow& r) override
    {
        row = r;
        ++rebuilds;
    }
    void setButtonsEnabled(bool up, bool newItem) override
    {
        upEnabled = up;
        newEnabled = newItem;
    }
    void beginEditing(const QString& text) override { fieldText = text; }
    void endEditing() override { fieldText.reset(); }
    // Each UTF-16 unit counts 7, so layouts do not depend on fonts: "Docs" is 28 wide.
    double textWidth(const QString& text) const override { return 7.0 * text.size(); }
    void copyText(const QString& text) override { copied = text; }
    void beep() override { ++beeps; }

    // The names the breadcrumbs show, "…" for left-out ones; or the label alone.
    QStringList shown() const
    {
        if (row.crumbs.isEmpty()) {
            return { row.label };
        }
        QStringList out;
        if (row.leftOut) {
            out << QStringLiteral("…");
        }
        for (const Crumb& c : row.crumbs) {
            out << c.name;
        }
        return out;
    }

    Rect m_frame;
    bool visible = false;
    CrumbRow row;
    int rebuilds = 0;
    bool upEnabled = false;
    bool newEnabled = false;
    // Empty optional means no editing; an empty string means editing an empty field.
    std::optional<QString> fieldText;
    std::optional<QString> copied;
    int beeps = 0;
};
