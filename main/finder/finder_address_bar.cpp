/*
 * Holds the address bar's single instance, built on first use; report() returns a fixed text.
 */
#include "main/finder/finder_address_bar.h"

FinderAddressBar& FinderAddressBar::shared()
{
    static FinderAddressBar instance;
    return instance;
}

// Arrives with the Finder integration.
void FinderAddressBar::start()
{
}

QString FinderAddressBar::report()
{
    return QStringLiteral("address bar report is not available yet\n");
}
