#include "main/start/start_controller.h"

#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

StartPanel::StartPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_search(new QLineEdit(this))
    , m_results(new QListWidget(this))
    , m_pin(new QPushButton(L(QStringLiteral("Pin a folder or app…")), this))
    , m_power(new QPushButton(this))
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    m_search->setPlaceholderText(L(QStringLiteral("Search")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_results, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pin);
    row->addStretch(1);
    row->addWidget(m_power);
    layout->addLayout(row);
    m_power->setIcon(QIcon::fromTheme(QStringLiteral("system-shutdown")));
    resize(int(StartController::panelSize.width), int(StartController::panelSize.height));
}

StartController::StartController(QObject* owner, StartBar bar)
    : QObject(owner)
    , m_bar(std::move(bar))
    , m_panel(new StartPanel)
{
    connect(m_panel->pinButton(), &QPushButton::clicked, this, [this] {
        if (m_bar.pinFolder) {
            m_bar.pinFolder();
        }
    });
}

StartController::~StartController()
{
    delete m_panel;
}

Rect StartController::placement(const Rect& screenFrame, const Rect& barFrame, bool barTop, const Size& size)
{
    const double x = screenFrame.minX() + 8;
    const double y = barTop ? barFrame.minY() - 6 - size.height : barFrame.maxY() + 6;
    return Rect(x, y, size.width, size.height);
}

void StartController::toggle()
{
    Scheduler& scheduler = *platform().scheduler;
    if (m_panel->isVisible()) {
        m_panel->hide();
        lastClosed = scheduler.now();
        return;
    }
    if (scheduler.now() - lastClosed < reopenGuard || !m_bar.screenFrame || !m_bar.barFrame) {
        return;
    }
    const Rect frame = placement(m_bar.screenFrame(), m_bar.barFrame(), Settings::barTop(),
        Size { double(m_panel->width()), double(m_panel->height()) });
    m_panel->setGeometry(toQtRect(frame));
    m_panel->searchField()->clear();
    m_panel->results()->clear();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_panel->searchField()->setFocus();
}

void StartController::close()
{
    if (m_panel) {
        m_panel->hide();
    }
    lastClosed = platform().scheduler->now();
}
