#pragma once

#include "main/filemanager/address_view.h"

#include <QLineEdit>
#include <QWidget>

class AddressBar;
class QHBoxLayout;
class QToolButton;

// The path field: Enter, Escape and Tab go to the bar instead of moving the focus. It pastes
// through TextPaste from its bar's clipboard, which never waits for the clipboard's owner (Qt's own
// paste, its menu's and the middle button's do); the middle button pastes nothing.
class AddressField : public QLineEdit {
    Q_OBJECT
public:
    explicit AddressField(AddressBar& bar, QWidget* parent);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    AddressBar& m_bar;
};

// The address bar's panel: a borderless tool window that never takes the focus from the file
// manager until the user clicks it to type a path.
class AddressPanel final : public QWidget, public AddressView {
    Q_OBJECT
public:
    explicit AddressPanel(AddressBar& bar);

    Rect frame() const override;
    void setFrame(const Rect& frame) override;
    bool isVisible() const override;
    void showPanel() override;
    void hidePanel() override;
    void showCrumbs(const CrumbRow& row) override;
    void setButtonsEnabled(bool up, bool newItem) override;
    void beginEditing(const QString& text) override;
    void endEditing() override;
    double textWidth(const QString& text) const override;
    void copyText(const QString& text) override;
    void beep() override;

    // For tests: the widgets as the user sees them.
    QToolButton* upButton() const { return m_up; }
    QToolButton* newButton() const { return m_new; }
    AddressField* field() const { return m_field; }
    QWidget* crumbs() const { return m_crumbs; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QToolButton* symbolButton(const QString& icon, const QString& fallback, const QString& tip);
    void placesClicked();
    void newClicked();

    AddressBar& m_bar;
    Rect m_frame;
    QToolButton* m_up;
    QToolButton* m_places;
    QToolButton* m_search;
    QToolButton* m_new;
    QWidget* m_crumbs;
    QHBoxLayout* m_crumbLayout;
    AddressField* m_field;
};
