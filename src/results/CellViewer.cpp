/*
 * Sets up one window with a read-only text box and two buttons, then refills and raises it for
 * each cell shown. Nothing here asks for deletion on close, so Close hides the window and the next
 * showCell brings it back.
 */
#include "results/CellViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrix {

CellViewer::CellViewer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCell"));
    setModal(false);
    txtCell = new QPlainTextEdit(this);
    txtCell->setObjectName(QStringLiteral("txtCell"));
    txtCell->setReadOnly(true);
    // Set after setReadOnly, which resets these flags itself; the other way round, selecting by
    // keyboard would be lost.
    txtCell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    cmdCopyCell = new QPushButton(QStringLiteral("&Copy"), this);
    cmdCopyCell->setObjectName(QStringLiteral("cmdCopyCell"));
    // A focused dialog button takes Enter unless this is off; Enter then goes to Close, the
    // default.
    cmdCopyCell->setAutoDefault(false);
    connect(cmdCopyCell, &QPushButton::clicked, this, &CellViewer::cmdCopyCell_Click);
    cmdCloseCell = new QPushButton(QStringLiteral("Close"), this);
    cmdCloseCell->setObjectName(QStringLiteral("cmdCloseCell"));
    cmdCloseCell->setDefault(true);
    connect(cmdCloseCell, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCopyCell);
    buttons->addWidget(cmdCloseCell);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtCell);
    layout->addLayout(buttons);
    resize(480, 320);
}

void CellViewer::showCell(const QString& field, qsizetype row, const QString& text) {
    setWindowTitle(QStringLiteral("%1, row %2").arg(field).arg(row));
    txtCell->setPlainText(text);
    // show() alone would leave a window that is already open behind the others.
    show();
    raise();
    activateWindow();
    txtCell->setFocus();
}

// The selection, or the whole cell when nothing is selected.
void CellViewer::cmdCopyCell_Click() {
    QString selected = txtCell->textCursor().selectedText();
    // Qt gives the line breaks of a selection as U+2029, toPlainText as \n.
    QApplication::clipboard()->setText(selected.isEmpty()
                                           ? txtCell->toPlainText()
                                           : selected.replace(QChar::ParagraphSeparator, u'\n'));
}

}  // namespace kestrix
