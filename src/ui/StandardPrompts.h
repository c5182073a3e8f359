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
    // Sets up a file dialog as the two file prompts show it. The filter's patterns match
    // regardless of letter case, so "*.mdb" also shows FILE.MDB.
    static void prepareFileDialog(QFileDialog& dialog, const QString& filter);
};

}  // namespace kestrix
