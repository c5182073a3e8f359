#pragma once

#include <QString>

class QWidget;

namespace kestrix {

enum class MessageIcon { None, Critical, Exclamation, Information };

// Every message box and file dialog of the windows goes through here, so tests can answer them.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A modal message with one OK button. An empty title means the application title, "Kestrix".
    // `details` (a failing statement, say) is shown only on request, below the message.
    virtual void message(QWidget* parent, const QString& text, const QString& title,
                         MessageIcon icon, const QString& details) = 0;
    void message(QWidget* parent, const QString& text, const QString& title, MessageIcon icon) {
        message(parent, text, title, icon, QString());
    }
    // The chosen full path, or empty text when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& filter) = 0;
    // As saveFileName, for a filter of several entries (joined with ";;"): `chosenFilter` gets
    // the entry left chosen in the dialog, or empty text where that is not known.
    virtual QString saveFileName(QWidget* parent, const QString& filter, QString* chosenFilter) {
        chosenFilter->clear();
        return saveFileName(parent, filter);
    }

    // The prompts in use (QMessageBox and QFileDialog unless a test installed its own).
    static Prompts& current();
    // Installs `prompts` (not owned); nullptr restores the standard ones.
    static void install(Prompts* prompts);
};

}  // namespace kestrix
