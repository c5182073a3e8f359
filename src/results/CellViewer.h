#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace kestrix {

// One cell of the result grid in full, for a text (a Memo above all) longer than its column:
// read-only, selectable and copyable. Not modal; the results window keeps one and shows each
// cell asked for in it.
class CellViewer : public QDialog {
    Q_OBJECT

public:
    explicit CellViewer(QWidget* parent = nullptr);

    // Shows `text`, the cell of field `field` in grid row `row` (1 for the first data row).
    void showCell(const QString& field, qsizetype row, const QString& text);

    void cmdCopyCell_Click();

    QPlainTextEdit* txtCell;
    QPushButton* cmdCopyCell;
    QPushButton* cmdCloseCell;
};

}  // namespace kestrix
