#pragma once

#include <QWidget>

// A floating window above the others that never takes the focus: clicking it leaves the focused
// window focused. The window of the bar's hover previews.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    PreviewPanel();
};
