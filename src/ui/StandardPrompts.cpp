#include "ui/StandardPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace kestrix {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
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

QString Ask(QWidget* parent, const QString& filter, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    StandardPrompts::PrepareFileDialog(dialog, filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // The export replaces an existing file without asking, and no extension is added.
    if (mode == QFileDialog::AcceptSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

}  // namespace

void StandardPrompts::PrepareMessageBox(QMessageBox& box, const QString& text, const QString& title,
                                        MessageIcon icon) {
    box.setWindowTitle(title.isEmpty() ? QStringLiteral("Kestrix") : title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(BoxIcon(icon));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
}

void StandardPrompts::PrepareFileDialog(QFileDialog& dialog, const QString& filter) {
    // Platform dialogs may match patterns case-sensitively; Qt's own dialog matches without
    // regard to case as long as the CaseSensitive flag stays off.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
}

void StandardPrompts::Message(QWidget* parent, const QString& text, const QString& title,
                              MessageIcon icon) {
    QMessageBox box(parent);
    PrepareMessageBox(box, text, title, icon);
    box.exec();
}

QString StandardPrompts::OpenFileName(QWidget* parent, const QString& filter) {
    return Ask(parent, filter, QFileDialog::AcceptOpen);
}

QString StandardPrompts::SaveFileName(QWidget* parent, const QString& filter) {
    return Ask(parent, filter, QFileDialog::AcceptSave);
}

}  // namespace kestrix
