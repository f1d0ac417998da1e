#include "main/switch/switcher.h"

Switcher& Switcher::shared()
{
    static Switcher instance;
    return instance;
}

// The switcher arrives with its own subsystem; until then it never opens.
void Switcher::start()
{
}

QString Switcher::report()
{
    return QStringLiteral("switcher report is not available yet\n");
}

void Switcher::step(bool, int, bool)
{
}

void Switcher::commit()
{
}

void Switcher::cancel()
{
}
