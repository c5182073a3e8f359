#pragma once

#include <QString>

#include "search/SearchWindow.h"

namespace kestrix {

// The program as a whole: the one owner of the moves between its windows. The search window
// asks it for the results window, the selection window and the end; the results window is
// handed the search window open now as the source of its searches.
class Program final : public SearchWindowHost {
public:
    static Program& instance();

    // Loads the search window on the database of `connect`; DbError when it cannot be read.
    SearchWindow* openSearchWindow(const QString& connect);

    // SearchWindowHost
    QString chosenConnection() const override;
    void showResults() override;
    void newDatabase() override;
    void endProgram() override;
    void openDroppedFile(const QString& fileName, SearchWindow* window) override;

    // Ends the program at once: every window is closed and the event loop left, nothing asked.
    static void end();

private:
    Program() = default;
};

}  // namespace kestrix
