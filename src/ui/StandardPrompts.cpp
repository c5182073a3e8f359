/*
 * Builds and runs the standard message box and file dialogs. The prepare functions only set a box
 * or dialog up, without running it; message() and ask() create one on the stack, prepare it, run
 * it modally and pass on the result. Open and save prompts share ask(), which also ties them to
 * DialogFolders: the start folder is read during preparation and the chosen file's folder is
 * stored after acceptance.
 */
#include "ui/StandardPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "project/FittingText.h"
#include "ui/DialogFolders.h"

namespace kestrix {

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Critical:
            return QMessageBox::Critical;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QString ask(QWidget* parent, const QString& filter, QFileDialog::AcceptMode mode,
            QString* chosenFilter = nullptr) {
    QFileDialog dialog(parent);
    if (mode == QFileDialog::AcceptSave)
        StandardPrompts::prepareSaveDialog(dialog, filter);
    else
        StandardPrompts::prepareFileDialog(dialog, filter);
    // A cancelled dialog returns here, before anything is remembered, so it doesn't change where
    // the next one starts.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    const QString chosen = dialog.selectedFiles().constFirst();
    DialogFolders::remember(filter, chosen);
    // The folder is remembered from Qt's own form of the path, with forward slashes; only the
    // caller gets the platform's separators.
    return QDir::toNativeSeparators(chosen);
}

}  // namespace

void StandardPrompts::prepareMessageBox(QMessageBox& box, const QString& text, const QString& title,
                                        MessageIcon icon, const QString& details) {
    box.setWindowTitle(title.isEmpty() ? QStringLiteral("Kestrix") : title);
    // The box stays within the screen whatever it is told: a long text is cut, and the whole
    // of it moves to the details.
    const QString shown = fittingText(text);
    box.setText(shown);
    if (shown != text) {
        // Details given by the caller are kept too, after the whole text and a blank line.
        box.setDetailedText(details.isEmpty() ? text : text + QStringLiteral("\n\n") + details);
    } else if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    // Plain text keeps Qt from reading markup into a message, so a text holding "<b>" shows those
    // characters as they are.
    box.setTextFormat(Qt::PlainText);
    box.setIcon(boxIcon(icon));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
}

void StandardPrompts::prepareFileDialog(QFileDialog& dialog, const QString& filter) {
    // Platform dialogs may match patterns case-sensitively; Qt's own dialog matches without
    // regard to case as long as the CaseSensitive flag stays off.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(DialogFolders::startFolder(filter));
}

void StandardPrompts::prepareSaveDialog(QFileDialog& dialog, const QString& filter) {
    prepareFileDialog(dialog, filter);
    // These two calls replace the open mode and the existing-file mode just set by
    // prepareFileDialog(), so they must come after it. AnyFile lets the user type the name of a
    // file that doesn't exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog asks before it returns an existing file (overwrite confirmation is on by
    // default), and adds the suffix to a name that has none.
    dialog.setDefaultSuffix(extensionOf(dialog.selectedNameFilter()));
    // The suffix follows the filter: going from "CSV file (*.csv)" to "Text file (*.txt)" changes
    // it from "csv" to "txt". The dialog is both sender and context, so the captured reference
    // isn't used after the dialog is gone.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString& chosen) { dialog.setDefaultSuffix(extensionOf(chosen)); });
}

QString StandardPrompts::extensionOf(const QString& nameFilter) {
    // Takes the first "*." followed by letters or digits: "Access (*.mdb *.accdb)" gives "mdb".
    // "All files (*)" and "*.*" don't match, so the suffix is empty and none is added.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch found = pattern.match(nameFilter);
    return found.hasMatch() ? found.captured(1) : QString();
}

void StandardPrompts::message(QWidget* parent, const QString& text, const QString& title,
                              MessageIcon icon, const QString& details) {
    QMessageBox box(parent);
    prepareMessageBox(box, text, title, icon, details);
    box.exec();
}

QString StandardPrompts::openFileName(QWidget* parent, const QString& filter) {
    return ask(parent, filter, QFileDialog::AcceptOpen);
}

QString StandardPrompts::saveFileName(QWidget* parent, const QString& filter) {
    return ask(parent, filter, QFileDialog::AcceptSave);
}

QString StandardPrompts::saveFileName(QWidget* parent, const QString& filter,
                                      QString* chosenFilter) {
    // Cleared first because ask() sets it only once a file is chosen; a cancelled dialog leaves it
    // empty.
    chosenFilter->clear();
    return ask(parent, filter, QFileDialog::AcceptSave, chosenFilter);
}

}  // namespace kestrix
