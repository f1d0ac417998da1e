#pragma once

#include "main/bar/buttons/bar_button.h"
#include "main/core/settings.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;

class AppCatalogue;
class FileActions;
struct Platform;

// The pinned folders and applications, absolute paths in the user's order under the defaults key
// "pinnedFolders". Pins notifies nobody: whoever changes it rebuilds the bars' pinned items.
// The stored list needs no port; what a pin is (a folder, an application) and opening it ask the
// ports handed in.
class Pins {
public:
    // Null where the system has none: then no path is an application, nothing is opened.
    struct Ports {
        AppCatalogue* catalogue = nullptr;
        FileActions* files = nullptr;

        static Ports of(const Platform& platform);
    };

    explicit Pins(Ports ports);

    static inline const QString key = Settings::row(Settings::Id::pins).key;

    // The stored paths; empty when nothing or something other than a list of texts is stored.
    static QStringList all();
    static void setAll(const QStringList& paths);
    // Keeps every pin not equal to path, and writes the list.
    static void remove(const QString& path);
    // The name a pin shows: an application's own name (a desktop entry's Name, not its file name),
    // else the last component without its extension.
    QString displayName(const QString& path) const;

    // Appends each path not pinned yet (nor earlier in this call) that is a folder or an
    // application; then writes the list, even when nothing was added.
    void add(const QStringList& paths) const;
    QStringList folders() const;
    QStringList apps() const;

    // An application pin: a path ending in ".app" (exactly), or one the application catalogue calls
    // an application (a Linux desktop entry is a file, not a folder).
    bool isApp(const QString& path) const;
    // What a pin may point at: an existing folder, or an application.
    bool isPinnable(const QString& path) const;
    // The key a pin takes in the icon order: an application's bundle identifier (else its path), a
    // folder's path.
    QString orderKey(const QString& path) const;

    // Starts the application at path.
    void launch(const QString& path) const;
    // Launches an application pin, opens a folder pin in the file manager.
    void open(const QString& path) const;
    // Shows the pin in its folder in the file manager.
    void reveal(const QString& path) const;

    AppCatalogue* catalogue() const { return m_ports.catalogue; }

private:
    Ports m_ports;
};

// The bar's button of a pinned folder (in the pinned-folder stack; it opens the folder's menu) or
// of a pinned application that does not run (among the task buttons; it launches it).
class PinButton : public BarButton {
    Q_OBJECT
public:
    PinButton(const QString& path, const Pins& pins, QWidget* parent = nullptr);

    const QString& url() const { return m_path; }
    bool isApp() const { return m_isApp; }
    QString orderKey() const override { return m_pins.orderKey(m_path); }
    // Run after the button removed its own pin; the bar rebuilds every bar's pinned items.
    std::function<void()> onChange;

    void clicked() override;
    void open();
    void reveal();
    void unpin();
    // The context menu, built anew; the caller owns it.
    QMenu* buildContextMenu();
    // The folder menu last popped up by a click, while it exists.
    QMenu* folderMenu() const { return m_folderMenu; }
    bool dropHighlight() const { return background().alpha() > 0; }

protected:
    void rightPress(QMouseEvent* event) override;
    // The bars show the pins again, in the new order.
    void reordered() override
    {
        if (onChange) {
            onChange();
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString m_path;
    Pins m_pins;
    bool m_isApp;
    QPointer<QMenu> m_folderMenu;
};

// The background of every bar: folders (and applications) dropped on it are pinned, and a right
// click offers the settings window.
class DropView : public QWidget {
    Q_OBJECT
public:
    DropView(const Pins& pins, QWidget* parent = nullptr);

    std::function<void(const QStringList&)> onDrop;
    // The folders of a drag: its files that are folders or applications, in its order.
    QStringList droppedFolders(const QMimeData* data) const;
    void openSettings();
    QMenu* buildContextMenu();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Pins m_pins;
};
