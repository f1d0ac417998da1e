#pragma once

#include "main/core/window_model.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppCatalogue;
class AppIcons;
class PreviewController;
class QWidget;

// What the task row and its buttons need of the bar they belong to, in the row's words; the bar
// implements it (taskbar.cpp), so that the row includes neither the bars, the bar manager nor the
// pins. The row and its buttons share one host, which work left for later (a drag's raise, a posted
// redraw) may hold after the bar went: present() is false then, and only the pins are asked.
class TaskHost {
public:
    virtual ~TaskHost() = default;
    virtual bool present() const = 0;

    // The bar's width and the widest the row can be beside the bar's other views.
    virtual double barWidth() const = 0;
    virtual double rowRoom() const = 0;

    // The Dock badges as read, and the applications' attention flashes (by application key).
    virtual QHash<QString, QString> badges() const = 0;
    virtual bool isFlashing(const QString& appKey) const = 0;
    virtual void clearFlash(const QString& appKey) = 0;
    // The windows' own attention flashes: the latest end among these windows, none when none flashes.
    virtual std::optional<double> attentionEnd(const QList<WinItemRef>& items) const = 0;
    virtual void clearAttention(const QList<WinItemRef>& items) = 0;

    // The pins as stored, and what the row shows of them; these work on with the bar gone.
    virtual QStringList pins() const = 0;
    virtual bool isAppPin(const QString& path) const = 0;
    virtual QString pinOrderKey(const QString& path) const = 0;
    virtual QString pinName(const QString& path) const = 0;
    virtual AppCatalogue* catalogue() const = 0;
    virtual void launchPin(const QString& path) const = 0;
    virtual void pin(const QString& path) = 0;
    virtual void unpin(const QString& path) = 0;
    // The bar's button of a pinned application that does not run: reused when old is the button
    // of that pin, else made new in parent.
    virtual QWidget* pinButton(const QString& path, QWidget* old, QWidget* parent) = 0;
    // Every bar shows the pins again.
    virtual void reloadPins() = 0;

    // The applications' icons, read off the main thread.
    virtual AppIcons& icons() = 0;
    // The bar's hover previews, made on first use.
    virtual PreviewController* previews() = 0;

    // A click on a single window's button: restore, minimise or raise it.
    virtual void toggle(const WinItemRef& item) = 0;
    virtual void raise(const WinItemRef& item) = 0;
    virtual void refreshSoon() = 0;
    // Every bar's row drawn again (after the icon order changed).
    virtual void redrawIcons() = 0;
};
