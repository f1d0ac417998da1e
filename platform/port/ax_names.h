#pragma once

#include <QString>

// Every Accessibility attribute, action and value name, defined once: the shell asks with them and
// each backend answers to them.
namespace AxName {
// Attributes of the system-wide element.
inline const QString focusedApplication = QStringLiteral("AXFocusedApplication");
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
// Attributes of an application.
inline const QString windows = QStringLiteral("AXWindows");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString mainWindow = QStringLiteral("AXMainWindow");
inline const QString frontmost = QStringLiteral("AXFrontmost");
inline const QString hidden = QStringLiteral("AXHidden");
// Attributes of any element.
inline const QString role = QStringLiteral("AXRole");
inline const QString subrole = QStringLiteral("AXSubrole");
inline const QString title = QStringLiteral("AXTitle");
inline const QString parent = QStringLiteral("AXParent");
inline const QString children = QStringLiteral("AXChildren");
// The window an element belongs to.
inline const QString window = QStringLiteral("AXWindow");
// Attributes of a window.
inline const QString position = QStringLiteral("AXPosition");
inline const QString size = QStringLiteral("AXSize");
inline const QString minimized = QStringLiteral("AXMinimized");
inline const QString fullScreen = QStringLiteral("AXFullScreen");
inline const QString isMain = QStringLiteral("AXMain");
inline const QString focused = QStringLiteral("AXFocused");
inline const QString closeButton = QStringLiteral("AXCloseButton");
inline const QString zoomButton = QStringLiteral("AXZoomButton");
inline const QString minimizeButton = QStringLiteral("AXMinimizeButton");
inline const QString fullScreenButton = QStringLiteral("AXFullScreenButton");
// The depth of the title bar a window manager draws around a window, where the system knows it
// (X11: the top of _NET_FRAME_EXTENTS). Without it the title bar is guessed from the frame's top.
inline const QString titleBarHeight = QStringLiteral("AXTitleBarHeight");

// Actions.
inline const QString raise = QStringLiteral("AXRaise");
inline const QString press = QStringLiteral("AXPress");

// Roles.
inline const QString systemWideRole = QStringLiteral("AXSystemWide");
inline const QString applicationRole = QStringLiteral("AXApplication");
inline const QString windowRole = QStringLiteral("AXWindow");
inline const QString toolbarRole = QStringLiteral("AXToolbar");
inline const QString buttonRole = QStringLiteral("AXButton");
inline const QString textFieldRole = QStringLiteral("AXTextField");
inline const QString textAreaRole = QStringLiteral("AXTextArea");
inline const QString searchFieldRole = QStringLiteral("AXSearchField");
inline const QString popUpButtonRole = QStringLiteral("AXPopUpButton");
inline const QString menuButtonRole = QStringLiteral("AXMenuButton");
inline const QString checkBoxRole = QStringLiteral("AXCheckBox");
inline const QString radioButtonRole = QStringLiteral("AXRadioButton");
inline const QString tabGroupRole = QStringLiteral("AXTabGroup");
inline const QString sliderRole = QStringLiteral("AXSlider");
inline const QString linkRole = QStringLiteral("AXLink");
inline const QString comboBoxRole = QStringLiteral("AXComboBox");
inline const QString webAreaRole = QStringLiteral("AXWebArea");
inline const QString segmentedControlRole = QStringLiteral("AXSegmentedControl");
inline const QString incrementorRole = QStringLiteral("AXIncrementor");
inline const QString disclosureTriangleRole = QStringLiteral("AXDisclosureTriangle");
inline const QString colorWellRole = QStringLiteral("AXColorWell");
inline const QString menuItemRole = QStringLiteral("AXMenuItem");
inline const QString menuBarItemRole = QStringLiteral("AXMenuBarItem");
inline const QString scrollAreaRole = QStringLiteral("AXScrollArea");
inline const QString tableRole = QStringLiteral("AXTable");
inline const QString outlineRole = QStringLiteral("AXOutline");
inline const QString listRole = QStringLiteral("AXList");
inline const QString rowRole = QStringLiteral("AXRow");
inline const QString cellRole = QStringLiteral("AXCell");
inline const QString browserRole = QStringLiteral("AXBrowser");

// Subroles of a window.
inline const QString standardWindow = QStringLiteral("AXStandardWindow");
inline const QString systemFloatingWindow = QStringLiteral("AXSystemFloatingWindow");
inline const QString dialog = QStringLiteral("AXDialog");
inline const QString floatingWindow = QStringLiteral("AXFloatingWindow");
inline const QString unknownSubrole = QStringLiteral("AXUnknown");
} // namespace AxName
