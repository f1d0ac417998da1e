#include "main/bar/tray.h"

#include <QHBoxLayout>

Tray::Tray()
    : m_view(new QWidget)
{
    auto* layout = new QHBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
}

Tray::~Tray()
{
    // The bar's layout normally owns the strip; one never placed goes with the tray.
    if (m_view && !m_view->parent()) {
        delete m_view;
    }
}

void Tray::teardown()
{
    m_tornDown = true;
}

void Tray::showCalendar(QWidget*)
{
}
