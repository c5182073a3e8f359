#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

#include "ui/Prompts.h"

// A Prompts double for tests: records every message and answers the file dialogs from a script.
// It is installed while it lives and restores the standard prompts when destroyed.
class RecordingPrompts : public kestrix::Prompts {
public:
    struct Shown {
        QString text;
        QString title;  // as given; empty means the application title
        kestrix::MessageIcon icon = kestrix::MessageIcon::None;
        QString details;
    };

    RecordingPrompts();
    ~RecordingPrompts() override;
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    using kestrix::Prompts::message;
    void message(QWidget* parent, const QString& text, const QString& title,
                 kestrix::MessageIcon icon, const QString& details) override;
    QString openFileName(QWidget* parent, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& filter) override;

    // The next answers of the open and save dialogs, in order; empty text answers a cancel.
    void AnswerOpen(const QString& path) { openAnswers_.enqueue(path); }
    void AnswerSave(const QString& path) { saveAnswers_.enqueue(path); }

    const QList<Shown>& messages() const { return messages_; }
    // The filters the open and save dialogs were given, one per dialog shown.
    const QStringList& openFilters() const { return openFilters_; }
    const QStringList& saveFilters() const { return saveFilters_; }
    // Dialogs that found no scripted answer (they were answered as cancelled).
    int unansweredDialogs() const { return unanswered_; }
    // One line per message, for failure output.
    QString describe() const;
    void Clear();

    // Runs after a message is recorded, while the caller still waits for the box to close.
    std::function<void(const Shown&)> onMessage;
    // Runs when a file dialog is asked, before it is answered.
    std::function<void()> onDialog;

private:
    QString Answer(QQueue<QString>& answers);

    QList<Shown> messages_;
    QQueue<QString> openAnswers_;
    QQueue<QString> saveAnswers_;
    QStringList openFilters_;
    QStringList saveFilters_;
    int unanswered_ = 0;
};
