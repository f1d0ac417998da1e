#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QTextDocument;
class QWidget;

// The keyboard-shortcuts sheet: a read-only window listing the shell's keyboard and mouse
// shortcuts in seven titled groups, in Windows terms (Win, Alt, Ctrl).
class ShortcutsWindow {
public:
    struct Row {
        QString key;
        QString description;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct Group {
        QString title;
        QList<Row> rows;
        friend bool operator==(const Group&, const Group&) = default;
    };

    static ShortcutsWindow& shared();

    // The groups as the keys are now: the switcher's rows follow its key slots (their keys, scopes
    // and which are on), the rest are the shell's fixed chords. Listed whether or not a feature is on.
    static QList<Group> groups();
    // The sheet's text: each group's bold title (after an empty line, but the first), its rows as
    // key, tab, description, then the footer.
    static void fill(QTextDocument& document, const QList<Group>& groups);

    // Builds the window on the first call, then fills it with the shortcuts in force, centres it
    // and brings it to the front.
    void show();
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};
