/*
 * Watches a widget through an event filter that counts show events and lets every event go on to
 * the widget.
 */
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        shows += event->type() == QEvent::Show ? 1 : 0;
        return false;
    }
};
