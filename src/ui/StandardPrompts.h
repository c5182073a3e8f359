#pragma once

#include "ui/Prompts.h"

class QFileDialog;
class QMessageBox;

namespace kestrix {

// The prompts of a running program: QMessageBox and QFileDialog, shown modally.
class StandardPrompts : public Prompts {
public:
    using Prompts::message;
    void message(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                 const QString& details) override;
    QString openFileName(QWidget* parent, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& filter, QString* chosenFilter) override;

    // Sets up a message box as Message shows it: one OK button, "Kestrix" for an empty title.
    static void prepareMessageBox(QMessageBox& box, const QString& text, const QString& title,
                                  MessageIcon icon, const QString& details = QString());
    // Sets up a file dialog as the open prompt shows it, in the folder its kind starts in. The
    // filter's patterns match regardless of letter case, so "*.mdb" also shows FILE.MDB.
    static void prepareFileDialog(QFileDialog& dialog, const QString& filter);
    // As prepareFileDialog, for the save prompt: an existing file is replaced only once the
    // user agrees, and a name without an extension gets the chosen filter's first one.
    static void prepareSaveDialog(QFileDialog& dialog, const QString& filter);
    // The extension a name without one gets under `nameFilter` ("CSV file (*.csv)" gives
    // "csv"); empty for a filter of every file.
    static QString extensionOf(const QString& nameFilter);
};

}  // namespace kestrix
