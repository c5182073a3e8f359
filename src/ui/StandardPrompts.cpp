#include "ui/StandardPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "project/FittingText.h"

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
    StandardPrompts::prepareFileDialog(dialog, filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // The export replaces an existing file without asking, and no extension is added.
    if (mode == QFileDialog::AcceptSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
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
        box.setDetailedText(details.isEmpty() ? text : text + QStringLiteral("\n\n") + details);
    } else if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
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
    chosenFilter->clear();
    return ask(parent, filter, QFileDialog::AcceptSave, chosenFilter);
}

}  // namespace kestrix
