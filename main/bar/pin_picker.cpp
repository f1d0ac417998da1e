#include "main/bar/pin_picker.h"

#include "main/bar/pins.h"
#include "main/core/localization.h"
#include "platform/port/app_catalogue.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

PinPicker::PinPicker(AppCatalogue* catalogue, QWidget* parent)
    : QFileDialog(parent, L(QStringLiteral("Choose folders or apps to pin to the taskbar")))
    , m_catalogue(catalogue)
{
    setOption(QFileDialog::DontUseNativeDialog);
    // Files are listed (applications may be files); accept() decides what may be pinned.
    setFileMode(QFileDialog::ExistingFiles);
    setLabelText(QFileDialog::Accept, L(QStringLiteral("Pin")));
    setDirectory(QDir::homePath());
    QList<QUrl> places { QUrl::fromLocalFile(QDir::homePath()) };
    if (m_catalogue) {
        QStringList folders;
        for (const InstalledApp& app : m_catalogue->installedApplications()) {
            const QString folder = QFileInfo(app.path).absolutePath();
            if (!folders.contains(folder)) {
                folders.append(folder);
                places.append(QUrl::fromLocalFile(folder));
            }
        }
    }
    setSidebarUrls(places);
    // Several at once: the dialog's own views allow one unless told otherwise.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
}

QStringList PinPicker::pinnable() const
{
    const QStringList chosen = selectedFiles();
    const Pins pins({ m_catalogue, nullptr });
    for (const QString& path : chosen) {
        if (!pins.isPinnable(path)) {
            return {};
        }
    }
    return chosen;
}

void PinPicker::accept()
{
    // Anything else selected (a document, nothing) pins nothing, and the dialog stays; a double
    // click still enters a folder.
    if (!pinnable().isEmpty()) {
        QDialog::accept();
    }
}
