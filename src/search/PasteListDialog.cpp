#include "search/PasteListDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "project/IdentifierList.h"
#include "search/CheckListModel.h"
#include "ui/Prompts.h"
#include "ui/WindowLayout.h"

namespace kestrix {

PasteListDialog::PasteListDialog(CheckListModel& values, QWidget* parent)
    : QDialog(parent), values_(values) {
    setObjectName(QStringLiteral("frmPasteList"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Paste List"));
    setFixedSize(480, 432);

    lblPasteHelp =
        place(new QLabel(QStringLiteral("Paste identifiers here, one a line or separated "
                                        "by tabs, commas or semicolons, or load them "
                                        "from a text file. Case is ignored."),
                         this),
              "lblPasteHelp", 12, 8, 456, 36);
    lblPasteHelp->setWordWrap(true);
    txtPasteList = place(new QPlainTextEdit(this), "txtPasteList", 12, 48, 456, 160);
    txtPasteList->setLineWrapMode(QPlainTextEdit::NoWrap);
    cmdLoadFile = place(new QPushButton(QStringLiteral("&Load File…"), this), "cmdLoadFile", 12,
                        216, 129, 28);
    cmdCheckPasted = place(new QPushButton(QStringLiteral("&Check Matches"), this),
                           "cmdCheckPasted", 339, 216, 129, 28);
    cmdCheckPasted->setDefault(true);

    lblPasteResult = place(new QLabel(this), "lblPasteResult", 12, 254, 456, 36);
    lblPasteResult->setWordWrap(true);
    txtUnmatched = place(new QPlainTextEdit(this), "txtUnmatched", 12, 292, 456, 92);
    txtUnmatched->setReadOnly(true);
    txtUnmatched->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtUnmatched->setPlaceholderText(QStringLiteral("Identifiers not found are listed here."));
    cmdCopyUnmatched = place(new QPushButton(QStringLiteral("Co&py Not Found"), this),
                             "cmdCopyUnmatched", 12, 392, 129, 28);
    cmdCopyUnmatched->setEnabled(false);
    cmdClose = place(new QPushButton(QStringLiteral("Close"), this), "cmdClose", 339, 392, 129, 28);

    connect(cmdLoadFile, &QPushButton::clicked, this, &PasteListDialog::cmdLoadFile_Click);
    connect(cmdCheckPasted, &QPushButton::clicked, this, &PasteListDialog::cmdCheckPasted_Click);
    connect(cmdCopyUnmatched, &QPushButton::clicked, this,
            &PasteListDialog::cmdCopyUnmatched_Click);
    connect(cmdClose, &QPushButton::clicked, this, &PasteListDialog::cmdClose_Click);
}

void PasteListDialog::cmdLoadFile_Click() {
    const QString path = Prompts::current().openFileName(
        this, QStringLiteral("Text files (*.txt *.csv *.tsv *.tab);;All files (*)"));
    if (path.isEmpty()) {
        return;
    }
    const IdentifierFile file = readIdentifierFile(path);
    if (!file.error.isEmpty()) {
        Prompts::current().message(this, file.error, QStringLiteral("Kestrix"),
                                   MessageIcon::Critical);
        return;
    }
    txtPasteList->setPlainText(file.text);
}

void PasteListDialog::cmdCheckPasted_Click() {
    const QString text = txtPasteList->toPlainText();
    const IdentifierMatch match = matchIdentifiers(text, values_.values());
    if (match.identifiers == 0) {
        lblPasteResult->setText(
            QStringLiteral("There are no identifiers to match: paste them "
                           "above or load a file."));
        txtUnmatched->clear();
        cmdCopyUnmatched->setEnabled(false);
        return;
    }
    values_.check(match.matched);
    lblPasteResult->setText(matchSummary(match));
    txtUnmatched->setPlainText(match.unmatched.join(u'\n'));
    cmdCopyUnmatched->setEnabled(!match.unmatched.isEmpty());
}

void PasteListDialog::cmdCopyUnmatched_Click() {
    QGuiApplication::clipboard()->setText(txtUnmatched->toPlainText() + u'\n');
}

void PasteListDialog::cmdClose_Click() {
    close();
}

}  // namespace kestrix
