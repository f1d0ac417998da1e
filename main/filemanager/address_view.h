#pragma once

#include "platform/port/geometry.h"

#include <QList>
#include <QString>

// One breadcrumb: the name shown and the folder it goes to.
struct Crumb {
    QString name;
    QString path;
    friend bool operator==(const Crumb&, const Crumb&) = default;
};

// What the breadcrumb row shows: a plain label (the window title) or crumbs, with "…" first when
// outer ones were left out for room.
struct CrumbRow {
    QString label; // used when crumbs is empty
    bool leftOut = false;
    // The label is the window title alone because the title names the folder only: the bar offers
    // to have the file manager put the whole path in its titles.
    bool offerFullPaths = false;
    QList<Crumb> crumbs;
    friend bool operator==(const CrumbRow&, const CrumbRow&) = default;
};

// The address bar's panel as its logic drives it: the widget in address_panel.h, a recording one in
// tests. Frames are interface coordinates.
class AddressView {
public:
    virtual ~AddressView() = default;
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;
    virtual bool isVisible() const = 0;
    // Ordered front without activating anything / ordered out (never closed).
    virtual void showPanel() = 0;
    virtual void hidePanel() = 0;
    virtual void showCrumbs(const CrumbRow& row) = 0;
    virtual void setButtonsEnabled(bool up, bool newItem) = 0;
    // The path field replaces the breadcrumbs, holding text all selected, with the keyboard focus.
    virtual void beginEditing(const QString& text) = 0;
    virtual void endEditing() = 0;
    // The width of a breadcrumb's name in the breadcrumbs' font.
    virtual double textWidth(const QString& text) const = 0;
    // Copy Address: the text on the clipboard.
    virtual void copyText(const QString& text) = 0;
    // The bar's only way of saying no.
    virtual void beep() = 0;
};
