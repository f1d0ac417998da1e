#pragma once

#include <QFileDialog>

class AppCatalogue;

// The dialog that picks what to pin: folders and applications, several at once. It opens in the
// home folder, with the folders that hold applications in its side bar. "Pin" takes the selection
// when every entry is a folder or an application, and does nothing otherwise.
class PinPicker : public QFileDialog {
    Q_OBJECT
public:
    explicit PinPicker(AppCatalogue* catalogue, QWidget* parent = nullptr);

    // What "Pin" would take now: the selected folders and applications, or nothing when the
    // selection holds anything else.
    QStringList pinnable() const;
    void accept() override;

private:
    AppCatalogue* m_catalogue;
};
