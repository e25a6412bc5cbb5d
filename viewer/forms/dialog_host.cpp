/*
 * Runs the model's dialogs modally on window objects handed to the host, and turns each outcome
 * into an optional that is empty when the dialog is absent or was not confirmed. Input goes in
 * before exec() and the result is read after it.
 */
#include "viewer/forms/dialog_host.h"

#include <QCoreApplication>
#include <QThread>

#include "viewer/forms/choose_from_list.h"
#include "viewer/forms/loading_window.h"
#include "viewer/settings/settings_dialog.h"

namespace lumora {

std::optional<QString> DialogHost::showSettings(const QString& bank)
{
    if (!m_settings) return std::nullopt;
    m_settings->SetBankName(bank);
    m_settings->exec();
    if (!m_settings->BankChoosed()) return std::nullopt;
    return m_settings->GetSettingBank();
}

std::optional<QStringList> DialogHost::chooseFromList(const QStringList& choices, const QString& caption,
                                                      const QString& infoText)
{
    if (!m_chooser) return std::nullopt;
    m_chooser->Init(choices, caption, infoText, false);
    m_chooser->exec();
    if (!m_chooser->Ok()) return std::nullopt;
    return m_chooser->GetChoice();
}

void DialogHost::showSplash(int waitMs)
{
    if (!m_splash) return;
    m_splash->show();
    m_splash->repaint();
    // Paints the splash now, because the sleep below stops the event loop; user input stays queued
    // meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The splash holds the thread, as the start of a command-line load always has.
    if (waitMs > 0) QThread::msleep(static_cast<unsigned long>(waitMs));
    m_splash->hide();
}

void DialogHost::closeSplash()
{
    if (m_splash) m_splash->close();
}

}  // namespace lumora
