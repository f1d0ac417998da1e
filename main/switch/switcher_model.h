#pragma once

#include "main/core/setting_choices.h"
#include "main/switch/switcher_deps.h"
#include "platform/port/screens.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The switcher's window list: the most-recently-used stamps, the windows and applications gathered
// for one opening under its scope and search, and what of them the panel shows. No widget.
class SwitcherModel {
public:
    struct Row {
        WinItemRef item;
        quint32 wid = 0;
    };

    explicit SwitcherModel(const SwitcherDeps& deps);

    // Use stamps: the window in front now, the window just switched to.
    void noteFront(quint32 wid);
    void stamp(quint32 wid);

    // The windows of this opening in the order the settings give, before the panel's cap.
    QList<Row> gather();
    static bool matches(const WinItem& item, const QString& query);
    std::optional<ScreenInfo> screenInUse() const;

    // The list read again from gathered rows: the applications without windows and those a search
    // may launch. False, with the list emptied, when there is nothing to show.
    bool take(const QList<Row>& all);
    // Keeps the first cap tiles: windows first, then applications.
    void cut(const QList<Row>& all, int cap);
    void clear();

    // The opening's scope and search. The pointer is read once for it (on X11 a round trip):
    // screenInUse() and pointerAtOpen() answer from that reading until forgetPointer().
    void open(Choice::Scope scope, qint32 frontPid);
    Point pointerAtOpen() const;
    void forgetPointer() { m_pointer.reset(); }
    void setScope(Choice::Scope s) { m_scope = s; }
    void setFrontPid(qint32 pid) { m_frontPid = pid; }
    void setSearch(bool on, const QString& q)
    {
        m_searching = on;
        m_query = q;
    }
    Choice::Scope scope() const { return m_scope; }
    bool searching() const { return m_searching; }
    const QString& query() const { return m_query; }

    int tileCount() const { return int(m_items.size() + m_launch.size()); }
    const QList<WinItemRef>& items() const { return m_items; }
    const QList<QString>& launch() const { return m_launch; }
    // Of launch(): the first idle() are running applications without windows, the rest installed.
    int idle() const { return m_idle; }
    const QList<quint32>& shown() const { return m_shown; }
    quint64 clock() const { return m_clock; }
    const QHash<quint32, quint64>& used() const { return m_used; }
    const QSet<qint32>& withWindows() const { return m_withWindows; }
    // The window row this item is at; nothing when it is not shown.
    std::optional<int> rowOf(const WinItemRef& item) const;

private:
    QList<QString> noWindowApps() const;
    QList<QString> launchCandidates(const QList<Row>& rows) const;

    const SwitcherDeps& m_deps;
    QList<WinItemRef> m_items;
    QList<QString> m_launch;
    int m_idle = 0;
    QList<quint32> m_shown;
    QSet<qint32> m_withWindows;
    Choice::Scope m_scope = Choice::Scope::all;
    qint32 m_frontPid = 0;
    std::optional<Point> m_pointer;
    QString m_query;
    bool m_searching = false;
    QHash<quint32, quint64> m_used;
    quint64 m_clock = 0;
};
