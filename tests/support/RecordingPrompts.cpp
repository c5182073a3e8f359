/*
 * Stands in for the user at message boxes and file dialogs: each call is recorded, and a file
 * dialog returns the next scripted path. The constructor installs the object and the destructor
 * installs null whatever is installed by then, so two instances must not overlap.
 */
#include "RecordingPrompts.h"

RecordingPrompts::RecordingPrompts() {
    install(this);
}

RecordingPrompts::~RecordingPrompts() {
    install(nullptr);
}

void RecordingPrompts::message(QWidget*, const QString& text, const QString& title,
                               kestrix::MessageIcon icon, const QString& details) {
    messages_.append({text, title, icon, details});
    // The hook gets a reference into messages_, so it must not use it after calling Clear().
    if (onMessage)
        onMessage(messages_.constLast());
}

QString RecordingPrompts::openFileName(QWidget*, const QString& filter) {
    openFilters_.append(filter);
    return Answer(openAnswers_);
}

QString RecordingPrompts::saveFileName(QWidget*, const QString& filter) {
    saveFilters_.append(filter);
    return Answer(saveAnswers_);
}

QString RecordingPrompts::Answer(QQueue<QString>& answers) {
    // The hook runs before the queue is looked at, so it can still script the answer to this very
    // dialog.
    if (onDialog)
        onDialog();
    if (answers.isEmpty()) {
        ++unanswered_;
        return QString();
    }
    return answers.dequeue();
}

QString RecordingPrompts::describe() const {
    QStringList lines;
    for (const Shown& m : messages_)
        lines << QStringLiteral("[%1|%2] %3").arg(m.title).arg(int(m.icon)).arg(m.text);
    return lines.isEmpty() ? QStringLiteral("(no message)") : lines.join(QLatin1Char('\n'));
}

void RecordingPrompts::Clear() {
    messages_.clear();
    openAnswers_.clear();
    saveAnswers_.clear();
    openFilters_.clear();
    saveFilters_.clear();
    unanswered_ = 0;
}
