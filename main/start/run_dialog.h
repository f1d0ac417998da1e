#pragma once

#include "platform/port/app_catalogue.h"
#include "platform/port/geometry.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class SettingsStore;
class FileActions;
class QLabel;
class QLineEdit;
class QPushButton;
class Screens;
class UrlOpener;
class UserFolders;
struct Platform;

// The Run dialog's window: a small dark pop-up just above the main bar's left end that takes the
// keyboard while it is open and hides at a click anywhere outside it.
class RunPanel : public QWidget {
public:
    RunPanel();
    QLineEdit* field() const { return m_field; }
    QLabel* note() const { return m_note; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_field;
    QLabel* m_note;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// The Run dialog: a command name, folder or file path, web address or application name typed and
// opened; aliases for common Windows commands mapped to what this system has; a history of the last
// 15 texts that ran, stepped through with the arrow keys.
class RunDialog : public QObject {
    Q_OBJECT
public:
    // Each may be null: what needs it then cannot be opened.
    struct Ports {
        AppCatalogue* catalogue = nullptr;
        FileActions* files = nullptr;
        UrlOpener* urls = nullptr;
        SettingsStore* defaults = nullptr;
        Screens* screens = nullptr;
        UserFolders* userFolders = nullptr; // null: the home folder's Documents, Downloads, Desktop
        static Ports of(const Platform& platform);
    };

    enum class Folder { home, documents, downloads, desktop, appData };

    // The shell around the dialog, wired by the application. Each may be empty: the dialog then
    // stands on the first screen above a bar-high strip, takes the catalogue's applications, closes
    // no Start menu, opens the built-in Task Manager, finds folders where the desktop keeps them and
    // beeps through the application.
    struct Shell {
        // The main bar's screen and window, interface coordinates; nothing without a main bar.
        std::function<std::optional<Rect>()> screenFrame {};
        std::function<std::optional<Rect>()> barFrame {};
        std::function<QList<InstalledApp>()> apps {}; // the main bar's installed applications
        std::function<void()> closeStartMenu {};
        std::function<void()> openTaskManager {};
        std::function<QString(Folder)> folder {};
        std::function<void()> beep {};
    };

    // What an alias stands for: a folder, or the first installed application among candidates (file
    // names without their extension: desktop-entry ids here, application names on a Mac).
    struct Alias {
        QString name;
        std::optional<Folder> folder;
        QStringList apps;
    };

    RunDialog(Ports ports, Shell shell, QObject* parent = nullptr);
    ~RunDialog() override;

    // The application's, made once with its ports.
    static RunDialog& shared();
    // The main bar's side, handed over once the bars exist.
    void setShell(Shell shell);

    // Hides the dialog when it is visible; otherwise shows it with the newest history entry selected.
    void toggle();
    // Opens what text names; on success it joins the history and the dialog hides, otherwise the
    // note says that it cannot be found and the dialog stays.
    void run(const QString& text);
    void close();
    // The field's keys (Return, Enter, Escape, Up, Down); true when handled.
    bool handleKey(int qtKey);

    RunPanel* panel() const { return m_panel; }
    QLineEdit* field() const;
    QString note() const;
    int historyIndex() const { return m_historyIndex; }

    // The texts that ran, newest first, at most historyLimit; what is no text in the stored list is
    // passed over.
    QStringList history() const;

    static const QList<Alias>& aliases();
    // The application an alias stands for on this system: its path, or nothing.
    std::optional<QString> aliasApp(const Alias& alias) const;
    // The installed application a typed name stands for: exactly its name or file name (ignoring
    // case), else the first whose name or file name begins with it; nothing otherwise.
    std::optional<InstalledApp> matchApp(const QString& text) const;
    // Opens an existing file or folder (an application starts); false when there is none at path or
    // nothing could open it.
    bool openPath(const QString& path);

    static constexpr int historyLimit = 15;
    static inline const QString historyKey = QStringLiteral("runHistory");
    static inline const Size panelSize { 440, 132 };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool open(const QString& text);
    bool openAlias(const Alias& alias);
    bool openWeb(const QString& address);
    QString folder(Folder f) const;
    QString expandTilde(const QString& path) const;
    void remember(const QString& text);
    void setNote(const QString& text);
    // Above the bar at the Start menu's corner (below a top bar), as tall as the note needs.
    void place();

    Ports m_ports;
    Shell m_shell;
    QPointer<RunPanel> m_panel;
    int m_historyIndex = -1;
    bool m_foundButNotOpened = false; // the last run's text named something nothing could open
};
