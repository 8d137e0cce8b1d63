/*
 * Gives the program its message boxes, input box and file and folder pickers through one
 * replaceable DialogService. The free functions (MsgBox, InputBox, OpenFile and the rest) forward
 * to an installed service, or to a built-in QtDialogService when none is installed. The Qt service
 * builds Spanish-labelled Qt dialogs parented to the active window and releases buttons left drawn
 * pressed, both before and after each modal run. It maps the clicked button back to an answer code
 * stored on that button. On the offscreen platform, unless real windows were turned on there,
 * every dialog returns at once with the most harmless answer or an empty string, and logs its
 * prompt as critical.
 */
#include "platform/ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

namespace ui {

namespace {

// The dynamic property that holds each message-box button's answer code, which answerOf reads
// back; the Help button holds 0, so it never counts as an answer.
const char* const kAnswerProperty = "zalAnswer";

// The built-in service is made on first use and lasts until the program ends; dialogs() falls back
// to it whenever installed() holds null.
QtDialogService& qtService()
{
    static QtDialogService service;
    return service;
}

// A reference to the single installed pointer, so setDialogService can swap it; null means the
// built-in Qt service.
DialogService*& installed()
{
    static DialogService* service = nullptr;
    return service;
}

// Empty until setHelpHandler is called; showHelp does nothing while it stays empty.
std::function<void(int)>& helpHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// Set by setRealWindowsOffscreen; while it is false, nobodyCanAnswer holds on the offscreen
// platform.
bool& realWindowsOffscreen()
{
    static bool on = false;
    return on;
}

// Nobody can answer a window on the offscreen platform (the tests run there), unless a test
// answers the real windows itself.
bool nobodyCanAnswer()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen") && !realWindowsOffscreen();
}

// The program's texts break their lines with a carriage return (alone or before a line feed);
// the boxes show every kind of break as a new line.
QString withLineBreaks(QString text)
{
    // Pairs are replaced first, so "a\r\nb" becomes "a\nb" rather than "a\n\nb"; each lone "\r"
    // left over then becomes "\n".
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A button pressed when a modal window opens never gets its release (the window takes the mouse)
// and would stay drawn pressed. A box opened by the press itself (a guard run when the press
// gives the button the focus) closes before the press has reached the button, which goes down
// only then. Both are let go, as the desktop does: before the box, and once the press is over.
void releaseButtonsHeldDown()
{
    // Only visible top-level windows are searched, and every button still drawn down in them is
    // set up again.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isDown())
                button->setDown(false);
    }
}

void releaseButtonsAfterTheBox()
{
    // Queued to the event loop, so it runs after the box has closed; it releases only when no
    // mouse button is held at that moment, and it is not retried otherwise.
    QTimer::singleShot(0, qApp, [] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            releaseButtonsHeldDown();
    });
}

QString buttonText(int answer)
{
    // The Spanish caption of each answer's button; an answer not listed gets an empty caption.
    switch (answer) {
    case vbOK: return QStringLiteral("Aceptar");
    case vbCancel: return QStringLiteral("Cancelar");
    case vbAbort: return QStringLiteral("Anular");
    case vbRetry: return QStringLiteral("Reintentar");
    case vbIgnore: return QStringLiteral("Omitir");
    case vbYes: return QStringLiteral("Sí");
    case vbNo: return QStringLiteral("No");
    }
    return QString();
}

QMessageBox::ButtonRole buttonRole(int answer)
{
    // Cancel and Abort take the reject role and Yes and No their own roles; every other answer,
    // such as OK, Retry or Ignore, takes the accept role.
    switch (answer) {
    case vbCancel: return QMessageBox::RejectRole;
    case vbYes: return QMessageBox::YesRole;
    case vbNo: return QMessageBox::NoRole;
    case vbAbort: return QMessageBox::RejectRole;
    }
    return QMessageBox::AcceptRole;
}

QWidget* dialogParent()
{
    // The window that has the focus becomes the parent, or none when the program has no active
    // window.
    return QApplication::activeWindow();
}

} // namespace

QList<int> buttonsOf(int style)
{
    // The answers of a style's button set, in the order the buttons appear; any set not listed
    // gives OK alone.
    switch (buttonSetOf(style)) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    }
    return {vbOK};
}

int harmlessAnswer(int style)
{
    // The first of Cancel, No and Abort found among the style's buttons. For example,
    // Yes/No/Cancel gives Cancel, Yes/No gives No, Abort/Retry/Ignore gives Abort, and OK alone
    // gives OK.
    const QList<int> buttons = buttonsOf(style);
    for (int answer : {vbCancel, vbNo, vbAbort})
        if (buttons.contains(answer))
            return answer;
    return vbOK;
}

QString qtFileFilter(const QString& classicFilter)
{
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    QStringList lines;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1).trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        lines << QStringLiteral("%1 (%2)").arg(parts.at(i).trimmed(), patterns);
    }
    return lines.join(QStringLiteral(";;"));
}

QString effectiveTitle(const QString& title)
{
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

DialogService& dialogs()
{
    // An installed service wins; otherwise the built-in Qt service answers.
    DialogService* service = installed();
    return service ? *service : qtService();
}

DialogService* setDialogService(DialogService* service)
{
    // Returns the service it replaces so the caller can put it back; passing null returns to the
    // built-in service.
    DialogService* previous = installed();
    installed() = service;
    return previous;
}

int MsgBox(const QString& prompt, int style, const QString& title, int helpContext)
{
    // Each of these free functions asks dialogs() at the moment of the call, so a service
    // installed later takes every call made after it.
    return dialogs().msgBox(prompt, style, title, helpContext);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    return dialogs().inputBox(prompt, title, defaultText);
}

QString OpenFile(const OpenFileOptions& options)
{
    return dialogs().openFile(options);
}

QString SaveFile(const OpenFileOptions& options)
{
    return dialogs().saveFile(options);
}

QString BrowseFolder(const QString& prompt, const QString& startFolder)
{
    return dialogs().browseFolder(prompt, startFolder);
}

void setHelpHandler(std::function<void(int)> handler)
{
    helpHandler() = std::move(handler);
}

void showHelp(int context)
{
    if (helpHandler())
        helpHandler()(context);
}

void setRealWindowsOffscreen(bool on)
{
    realWindowsOffscreen() = on;
}

bool installSpanishTranslations()
{
    if (!qApp)
        return false;
    // The translator is parented to the application and lives as long as the application does. One
    // that fails to load is deleted and false is returned, which leaves Qt's own texts
    // untranslated.
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

std::unique_ptr<QMessageBox> QtDialogService::buildMessageBox(const QString& prompt, int style, const QString& title,
                                                              int helpContext, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(effectiveTitle(title));
    // Plain text, so markup characters in a prompt show literally.
    box->setTextFormat(Qt::PlainText);
    box->setText(withLineBreaks(prompt));
    // Any icon value other than these four gives a box with no icon.
    switch (iconOf(style)) {
    case vbCritical: box->setIcon(QMessageBox::Critical); break;
    case vbQuestion: box->setIcon(QMessageBox::Question); break;
    case vbExclamation: box->setIcon(QMessageBox::Warning); break;
    case vbInformation: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
    }

    const QList<int> answers = buttonsOf(style);
    QList<QPushButton*> buttons;
    // Each button keeps its answer in kAnswerProperty; Cancel, when present, is also the button
    // Escape presses.
    for (int answer : answers) {
        QPushButton* button = box->addButton(buttonText(answer), buttonRole(answer));
        button->setProperty(kAnswerProperty, answer);
        buttons << button;
        if (answer == vbCancel)
            box->setEscapeButton(button);
    }
    // An index past the last button falls back to the first one; for example, an index of 2 on
    // Yes/No selects Yes.
    const int defaultIndex = defaultButtonIndexOf(style);
    box->setDefaultButton(buttons.value(defaultIndex < buttons.size() ? defaultIndex : 0));

    if (hasHelpButton(style)) {
        QPushButton* help = box->addButton(QStringLiteral("Ayuda"), QMessageBox::HelpRole);
        help->setProperty(kAnswerProperty, 0);
        help->setAutoDefault(false);
        // The Help button opens the help and leaves the box open: it must not reach the box's
        // own handling, which closes the box on any button.
        if (auto* buttonBox = box->findChild<QDialogButtonBox*>())
            QObject::disconnect(help, &QAbstractButton::clicked, buttonBox, nullptr);
        // The handler captures helpContext by value and belongs to the box, so it goes when the
        // box is destroyed.
        QObject::connect(help, &QAbstractButton::clicked, box.get(), [helpContext] { showHelp(helpContext); });
    }
    return box;
}

int QtDialogService::answerOf(const QMessageBox& box, QAbstractButton* button)
{
    Q_UNUSED(box);
    // A box closed without a button clicked (null) answers 0.
    return button ? button->property(kAnswerProperty).toInt() : 0;
}

int QtDialogService::msgBox(const QString& prompt, int style, const QString& title, int helpContext)
{
    // The log and the return value both use harmlessAnswer, so the answer the caller gets is the
    // one the log reports.
    if (nobodyCanAnswer()) {
        qCritical("Message box on the offscreen platform, answered %d: %s", harmlessAnswer(style),
                  qPrintable(prompt));
        return harmlessAnswer(style);
    }
    std::unique_ptr<QMessageBox> box = buildMessageBox(prompt, style, title, helpContext, dialogParent());
    // Released before exec, because the modal box would take the release of a button already
    // pressed; after exec, a second release is queued for a press that had not yet reached its
    // button.
    releaseButtonsHeldDown();
    box->exec();
    releaseButtonsAfterTheBox();
    const int answer = answerOf(*box, box->clickedButton());
    // An answer of 0 (no answer button was clicked) becomes the style's harmless answer.
    return answer > 0 ? answer : harmlessAnswer(style);
}

QString QtDialogService::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    if (nobodyCanAnswer()) {
        qCritical("Input box on the offscreen platform, cancelled: %s", qPrintable(prompt));
        return QString();
    }
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(effectiveTitle(title));
    dialog.setLabelText(withLineBreaks(prompt));
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(QStringLiteral("Aceptar"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    releaseButtonsHeldDown();
    // Cancelling or closing gives an empty string, the same result as accepting an empty text.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    releaseButtonsAfterTheBox();
    return accepted ? dialog.textValue() : QString();
}

namespace {

// The file dialog of both openFile and saveFile, with Spanish labels.
QString runFileDialog(const OpenFileOptions& options, bool save)
{
    if (nobodyCanAnswer()) {
        qCritical("File dialog on the offscreen platform, cancelled: %s", qPrintable(options.title));
        return QString();
    }
    QString folder = options.initialFolder;
    const QFileInfo current(options.fileName);
    // A file name whose own folder exists overrides initialFolder. A bare name such as "enero.txt"
    // has path "." and so keeps initialFolder, and the name is only preselected.
    if (!options.fileName.isEmpty() && current.dir().exists() && current.path() != QLatin1String("."))
        folder = current.path();
    QFileDialog dialog(dialogParent(), options.title, folder, qtFileFilter(options.filter));
    // Qt's own dialog rather than the native one, so the Spanish labels and the child lookups
    // below take effect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nombre de archivo:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo de archivo:"));
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("Guardar") : QStringLiteral("Abrir"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    if (!options.fileName.isEmpty())
        dialog.selectFile(current.fileName());
    // Wide enough for the folder list's names and a file name of a tax id and a period.
    dialog.setMinimumSize(std::min(760, dialog.screen()->availableGeometry().width()),
                          std::min(460, dialog.screen()->availableGeometry().height()));
    // Opens at its minimum size, which is capped to the screen's available area.
    dialog.resize(dialog.minimumSize());
    // Children are found by object name; when no child has that name, the step is skipped and Qt's
    // default sizes stay.
    if (auto* sides = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
        sides->setSizes({170, dialog.width() - 170});
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const int widths[] = {250, 80, 90, 130};   // name, size, kind, date
        for (int column = 0; column < 4; ++column)
            files->header()->resizeSection(column, widths[column]);
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // The first selected file, with the platform's separators; an empty string when nothing was
    // selected.
    return QDir::toNativeSeparators(dialog.selectedFiles().value(0));
}

} // namespace

QString QtDialogService::openFile(const OpenFileOptions& options)
{
    return runFileDialog(options, false);
}

QString QtDialogService::saveFile(const OpenFileOptions& options)
{
    return runFileDialog(options, true);
}

QString QtDialogService::browseFolder(const QString& prompt, const QString& startFolder)
{
    if (nobodyCanAnswer()) {
        qCritical("Folder browser on the offscreen platform, cancelled: %s", qPrintable(prompt));
        return QString();
    }
    // An empty prompt gives the application's name as the title.
    QFileDialog dialog(dialogParent(), prompt.isEmpty() ? effectiveTitle(QString()) : prompt, startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Carpeta:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Aceptar"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().value(0));
}

} // namespace ui
