#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"

class QComboBox;
class QListWidget;

namespace kestrix {
class SearchWindow;
}

// Shared ground of the search window tests.

// Loads the search window as "&OK" does, on the given file.
kestrix::SearchWindow* LoadOn(const QString& path);

// The texts of a list's or a drop-down's items, in order.
QStringList Items(const QListWidget* list);
QStringList Items(const QComboBox* box);

// A test class of the search window. Each test starts with fresh recording prompts; after it
// no window may be left. The splash that the shell shows on the way back to the database
// selection is cut short, so that those moves are quick.
class SearchWindowTestBase : public GuiTestBase {
    Q_OBJECT

public:
    SearchWindowTestBase();

private slots:
    void init();
    void cleanup();

protected:
    std::optional<RecordingPrompts> prompts_;
};
