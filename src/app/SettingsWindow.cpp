#include "app/SettingsWindow.h"

#include "settings/views/AccountView.h"

#include "app/SettingsPane.h"
#include "ui/StoreWatch.h"
#include "store/OploStore.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr QSize accountSize(900, 720);

} // namespace

SettingsWindow::SettingsWindow(OploStore *store, QWidget *parent)
    : QWidget(parent, Qt::Window), m_store(store)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Closed from the keyboard like any other window, and by Escape as a preferences window.
    auto *close = new QShortcut(this);
    close->setKeys(QKeySequence::keyBindings(QKeySequence::Close) << QKeySequence(Qt::Key_Escape));
    connect(close, &QShortcut::activated, this, &QWidget::close);
    connect(store, &OploStore::userChanged, this, &SettingsWindow::updateContent);
    updateContent();
}

QWidget *SettingsWindow::makeAccountScreen(OploStore *store, QWidget *parent)
{
    return new AccountView(store, parent);
}

void SettingsWindow::updateContent()
{
    if (!m_store)
        return;
    const bool signedIn = m_store->user().has_value();
    if (m_built && signedIn == m_signedIn)
        return;
    m_built = true;
    m_signedIn = signedIn;
    if (m_content) {
        retireView(m_content, m_store);
        m_content = nullptr;
    }
    if (signedIn)
        m_content = makeAccountScreen(m_store, this);
    if (!m_content)
        m_content = new AccountSettingsView(m_store, this);
    layout()->addWidget(m_content);
    // The window is as large as its screen: the account page (which scrolls) at its own size,
    // the short pane at its fixed one. On a smaller screen ScreenFit shrinks the window.
    setFixedSize(signedIn ? accountSize : m_content->size());
    m_content->show();
}
