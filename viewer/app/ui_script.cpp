/*
 * Plays a text file of user steps against the main window, polled by a timer in the program's own
 * event loop. The whole file is parsed first and refused at an unknown step, before anything has
 * run. Each tick then tries the current step, which answers done, waiting or failed; a waiting
 * step is tried again from its beginning on the next tick, so its code must bear repeating. The
 * run ends with the quit step, or with exit code 3 after a failure or a time-out.
 */
#include "viewer/app/ui_script.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QToolButton>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdio>

#include "viewer/forms/main_window.h"
#include "viewer/forms/tool_panel.h"
#include "viewer/model/model.h"
#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"

namespace lumora {

namespace {

constexpr int kTickMs = 100;
// Generous: the first page and the first report of an installed program on a loaded machine.
constexpr qint64 kStepTimeoutMs = 120000;

// Must agree with the branches of run(): a name added here without a branch there would fall
// through to the quit code at its end.
const QStringList kSteps = {QStringLiteral("click-link"), QStringLiteral("wait-report"),
                            QStringLiteral("click"),      QStringLiteral("save-as"),
                            QStringLiteral("wait-file"),  QStringLiteral("resize"),
                            QStringLiteral("screenshot"), QStringLiteral("quit")};

// Null for an unknown name, which run() turns into a failed step. Button names are thus checked
// only when their step comes up, not when the script is read.
QToolButton* toolButton(const ToolPanel& tools, const QString& name)
{
    if (name == QLatin1String("export")) return tools.bbtnExport;
    if (name == QLatin1String("print")) return tools.bbtnPrint;
    if (name == QLatin1String("fileparts")) return tools.btnFileparts;
    return nullptr;
}

// The text as a JavaScript string literal.
QString jsString(const QString& text)
{
    // A JSON document holds an array or an object, not a bare string, so the text is wrapped in an
    // array and the two brackets are cut off again: ["a"] becomes "a", with quotes and backslashes
    // inside the text already escaped.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

void say(const QString& text)
{
    std::fprintf(stderr, "ui script: %s\n", qPrintable(text));
    std::fflush(stderr);
}

}  // namespace

// The window is the parent and deletes this object, so the caller of new need not keep the
// pointer.
UiScript::UiScript(TfrmVXMain& window, const QString& scriptFile)
    : QObject(&window), m_window(window), m_file(scriptFile)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &UiScript::tick);
}

QString UiScript::scriptFromEnvironment()
{
    return qEnvironmentVariable("LUMORA_UI_SCRIPT");
}

bool UiScript::start()
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        say(QStringLiteral("cannot read %1").arg(m_file));
        return false;
    }
    int line = 0;
    while (!file.atEnd()) {
        // Blank and comment lines count too, so reported numbers match the script file.
        ++line;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
        // Quotes keep words together: click-link "Part A" 2 gives three words.
        Step step{line, QProcess::splitCommand(text)};
        if (step.words.isEmpty() || !kSteps.contains(step.words.first())) {
            say(QStringLiteral("line %1: unknown step: %2").arg(line).arg(text));
            return false;
        }
        m_steps.push_back(step);
    }
    // The first step's time starts here, before the event loop runs, so it includes the rest of
    // the program's start.
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    m_timer.start();
    return true;
}

void UiScript::tick()
{
    // A script without a quit step leaves the program running once its steps are done.
    if (m_next >= m_steps.size()) {
        m_timer.stop();
        return;
    }
    const Step& step = m_steps[m_next];
    // A message box means the program met an error no step expects.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        fail(step, QStringLiteral("message box \"%1\": %2").arg(box->windowTitle(), box->text()));
        return;
    }
    m_failure.clear();
    switch (run(step)) {
    case Outcome::Done:
        say(QStringLiteral("line %1 done: %2").arg(step.line).arg(step.words.join(QLatin1Char(' '))));
        ++m_next;
        // Without this reset a second click-link step would find the 2 of the first one and count
        // as done without a click.
        m_linkAnswer = -1;
        m_stepStarted = QDateTime::currentMSecsSinceEpoch();
        break;
    case Outcome::Failed:
        fail(step, m_failure);
        break;
    case Outcome::Waiting:
        // The limit applies to each step on its own, as the start time is renewed whenever a step
        // is done.
        if (QDateTime::currentMSecsSinceEpoch() - m_stepStarted > kStepTimeoutMs)
            fail(step, QStringLiteral("not done in %1 s; %2").arg(kStepTimeoutMs / 1000).arg(windowState()));
        break;
    }
}

UiScript::Outcome UiScript::run(const Step& step)
{
    const QString& name = step.words.first();
    // A missing argument reads as an empty string, and as 0 where a number is wanted.
    const QString arg1 = step.words.value(1);
    const QString arg2 = step.words.value(2);
    TModel& model = m_window.model();
    if (name == QLatin1String("click-link")) return clickLink(arg1, arg2.toInt());
    if (name == QLatin1String("wait-report")) {
        const bool shown = m_window.started() && !m_window.filePartsPageShown() && m_window.guiState(0) == 1
                           && model.CurrentFilepart() == arg1.toInt() && model.GetExistingReport();
        return shown ? Outcome::Done : Outcome::Waiting;
    }
    if (name == QLatin1String("click")) {
        QToolButton* button = toolButton(m_window.tools(), arg1);
        if (!button) {
            m_failure = QStringLiteral("no tool button %1").arg(arg1);
            return Outcome::Failed;
        }
        // A disabled button is waited for, not reported, since the program may still be busy
        // enabling it.
        if (!button->isEnabled()) return Outcome::Waiting;
        // Queued: the command may open a modal dialog, whose loop the later steps run in.
        QMetaObject::invokeMethod(button, &QToolButton::click, Qt::QueuedConnection);
        return Outcome::Done;
    }
    if (name == QLatin1String("save-as")) return answerSaveDialog(arg1);
    if (name == QLatin1String("wait-file"))
        return QFileInfo(arg1).isFile() && QFileInfo(arg1).size() > 0 ? Outcome::Done : Outcome::Waiting;
    if (name == QLatin1String("resize")) {
        m_window.resize(arg1.toInt(), arg2.toInt());
        return Outcome::Done;
    }
    if (name == QLatin1String("screenshot")) {
        if (m_window.grab().save(arg1, "PNG")) return Outcome::Done;
        m_failure = QStringLiteral("cannot write %1").arg(arg1);
        return Outcome::Failed;
    }
    // quit
    m_timer.stop();
    m_window.close();
    // Ends the event loop with 0 even if the window turns the close down.
    QCoreApplication::exit(0);
    return Outcome::Done;
}

// Spread over several ticks, because the page answers later: the first sets the answer to 0 and
// sends the script, those after it wait, and once the callback has stored 2 the step is done. If
// the link was not found the callback stores -1, and the next tick asks again.
UiScript::Outcome UiScript::clickLink(const QString& text, int number)
{
    // Checked before the page conditions: the click may already have led away from the file-parts
    // page, and the step would then wait until its time-out.
    if (m_linkAnswer == 2) return Outcome::Done;
    if (m_linkAnswer == 0 || !m_window.started() || !m_window.filePartsPageShown()) return Outcome::Waiting;
    // Until the page is loaded the link is not there yet: ask again on the next tick.
    m_linkAnswer = 0;
    // With N = 2 and two links of that text, links[1] is clicked. The comparison is exact apart
    // from surrounding white space.
    const QString script = QStringLiteral(
        "(function(text, n) {"
        " var links = Array.from(document.querySelectorAll('a')).filter(function(a) {"
        "  return a.textContent.trim() == text; });"
        " if (links.length < n) return false;"
        " links[n - 1].click(); return true; })(%1, %2)")
                               .arg(jsString(text))
                               .arg(number);
    m_window.browser()->page()->runJavaScript(script, [this](const QVariant& result) {
        m_linkAnswer = result.toBool() ? 2 : -1;
    });
    return Outcome::Waiting;
}

// Run anew on each tick until the dialog is open and reports the wanted path as its selection.
UiScript::Outcome UiScript::answerSaveDialog(const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return Outcome::Waiting;
    const QStringList filters = dialog->nameFilters();
    const auto pdf = std::find_if(filters.begin(), filters.end(),
                                  [](const QString& f) { return f.contains(QLatin1String("*.pdf")); });
    if (pdf == filters.end()) {
        m_failure = QStringLiteral("the save dialog offers no PDF: %1").arg(filters.join(QLatin1Char('|')));
        return Outcome::Failed;
    }
    // A relative path counts from the working folder: out/a.pdf in /w gives the folder /w/out and
    // the name a.pdf.
    const QFileInfo target(path);
    dialog->selectNameFilter(*pdf);
    dialog->setDirectory(target.absolutePath());
    // Typed into the name field, as a user does; selectFile leaves a focused field alone.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(target.fileName());
    else
        dialog->selectFile(target.fileName());
    // The dialog fills in its own proposal as it opens: answer once it has taken ours.
    if (QFileInfo(dialog->selectedFiles().value(0)).absoluteFilePath() != target.absoluteFilePath())
        return Outcome::Waiting;
    // Invoked by name because accept is protected in QFileDialog, and queued so that tick() can
    // record the step as done before the dialog closes.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return Outcome::Done;
}

QString UiScript::windowState() const
{
    const QWidget* modal = QApplication::activeModalWidget();
    return QStringLiteral("started %1, file-parts page %2 (%3), GUI state %4, file part %5, modal window %6 \"%7\"")
        .arg(m_window.started())
        .arg(m_window.filePartsPageShown())
        .arg(m_window.browser()->url().toString())
        .arg(m_window.guiState(0))
        .arg(m_window.model().CurrentFilepart())
        .arg(modal ? QString::fromLatin1(modal->metaObject()->className()) : QStringLiteral("none"),
             modal ? modal->windowTitle() : QString());
}

void UiScript::fail(const Step& step, const QString& why)
{
    m_timer.stop();
    say(QStringLiteral("line %1 (%2) failed: %3").arg(step.line).arg(step.words.join(QLatin1Char(' ')), why));
    // Also leaves the loop of an open modal dialog; the code becomes the result of app.exec() and
    // so of main().
    QCoreApplication::exit(3);
}

}  // namespace lumora
