#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace kestrix {

class SearchWindow;

// The database selection window: "&OK" asks for a file and opens the search window on it.
class DatabaseSelectionWindow : public QDialog {
    Q_OBJECT

public:
    // The connection string of the database chosen last. It belongs to the window class, not
    // to one window, so it outlives the window's unloading; empty before the first choice.
    static QString strConnect;

    // Loads the window: the splash is shown modally first, then the window is made visible.
    static DatabaseSelectionWindow* load();
    // The selection window loaded now, or nullptr.
    static DatabaseSelectionWindow* current();

    explicit DatabaseSelectionWindow(QWidget* parent = nullptr);
    ~DatabaseSelectionWindow() override;

    void Form_Load();
    void cmdOK_Click();
    void cmdExit_Click();

    // What "&OK" does with a chosen file name: forms strConnect, then, for a name, opens the
    // search window and unloads this one. A database that cannot be read leaves this window open.
    // A file given on the command line or dropped on the window goes the same way.
    void openDatabase(const QString& fileName);
    // The end of a choice of `fileName` whose search window is loaded already: forms
    // strConnect, shows `search` and unloads this window. The file dialogs start in its folder.
    void openLoaded(const QString& fileName, SearchWindow* search);

    // The open dialog's filter: Access files of both formats together, each format, then
    // every file.
    static const QString kOpenFilter;

    QLabel* promptLabel;
    QPushButton* cmdOK;
    QPushButton* cmdExit;

protected:
    // Esc presses "&Exit"; the close button only unloads the window.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // A drag that carries one file may drop; the dropped file opens as if chosen with "&OK".
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace kestrix
