/*
 * Takes a pasted or loaded list of identifiers, matches it against a check-list model and checks
 * the values found. Each edit of the text looks at its first line again, which decides the header
 * box and the choice of columns; the button then turns these choices into a reading, runs the
 * match and shows the summary, the identifiers left over and the offered symbols. A click on an
 * offer runs the same match for that one symbol. Checks go straight into the model of the caller,
 * so closing the dialog neither applies nor undoes anything.
 */
#include "search/PasteListDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "project/IdentifierList.h"
#include "search/CheckListModel.h"
#include "ui/Prompts.h"
#include "ui/WindowLayout.h"

namespace kestrix {

namespace {

// The value a suggestion row checks.
constexpr int kSymbolRole = Qt::UserRole;

// Hands the widget back, so that creating, naming and assigning it fit in one statement.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

// Holds the model by reference, so the model must outlive the dialog. Closing deletes the dialog,
// which therefore has to be created with new.
PasteListDialog::PasteListDialog(CheckListModel& values, const QString& column, QWidget* parent)
    : QDialog(parent), values_(values), column_(column) {
    setObjectName(QStringLiteral("frmPasteList"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Paste List"));
    setSizeGripEnabled(true);

    lblPasteHelp =
        named(new QLabel(QStringLiteral("Paste identifiers here, one a line or separated "
                                        "by tabs, commas or semicolons, or load them "
                                        "from a text file. Case is ignored."),
                         this),
              "lblPasteHelp");
    lblPasteHelp->setWordWrap(true);
    txtPasteList = named(new QPlainTextEdit(this), "txtPasteList");
    txtPasteList->setLineWrapMode(QPlainTextEdit::NoWrap);
    chkHeader = named(new QCheckBox(QStringLiteral("First line is a &header"), this), "chkHeader");
    lblPasteColumn = named(new QLabel(QStringLiteral("C&olumn:"), this), "lblPasteColumn");
    lstPasteColumn = named(new QComboBox(this), "lstPasteColumn");
    lstPasteColumn->setPlaceholderText(QStringLiteral("Choose the column"));
    // Takes its width from the 16 characters set below instead of the longest entry, so a long
    // column name cannot widen the dialog.
    lstPasteColumn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lstPasteColumn->setMinimumContentsLength(16);
    lblPasteColumn->setBuddy(lstPasteColumn);
    cmdLoadFile = named(new QPushButton(QStringLiteral("&Load File…"), this), "cmdLoadFile");
    cmdCheckPasted =
        named(new QPushButton(QStringLiteral("&Check Matches"), this), "cmdCheckPasted");
    cmdCheckPasted->setDefault(true);

    lblPasteResult = named(new QLabel(this), "lblPasteResult");
    lblPasteResult->setWordWrap(true);
    txtUnmatched = named(new QPlainTextEdit(this), "txtUnmatched");
    txtUnmatched->setReadOnly(true);
    txtUnmatched->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtUnmatched->setPlaceholderText(QStringLiteral("Identifiers not found are listed here."));
    lblSuggestions = named(new QLabel(QStringLiteral("Changed by a spreadsheet? Click a value "
                                                     "to check it:"),
                                      this),
                           "lblSuggestions");
    lblSuggestions->setWordWrap(true);
    lstSuggestions = named(new QListWidget(this), "lstSuggestions");
    // A note is a sentence: it wraps rather than run off the list's side.
    lstSuggestions->setWordWrap(true);
    lstSuggestions->setResizeMode(QListView::Adjust);
    lstSuggestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cmdCopyUnmatched =
        named(new QPushButton(QStringLiteral("Co&py Not Found"), this), "cmdCopyUnmatched");
    cmdCopyUnmatched->setEnabled(false);
    cmdClose = named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");

    auto* reading = new QHBoxLayout;
    reading->addWidget(chkHeader);
    reading->addStretch();
    reading->addWidget(lblPasteColumn);
    reading->addWidget(lstPasteColumn);
    auto* actions = new QHBoxLayout;
    actions->addWidget(cmdLoadFile);
    actions->addStretch();
    actions->addWidget(cmdCheckPasted);
    auto* closing = new QHBoxLayout;
    closing->addWidget(cmdCopyUnmatched);
    closing->addStretch();
    closing->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPasteHelp);
    layout->addWidget(txtPasteList, 3);
    layout->addLayout(reading);
    layout->addLayout(actions);
    layout->addWidget(lblPasteResult);
    layout->addWidget(txtUnmatched, 2);
    layout->addWidget(lblSuggestions);
    layout->addWidget(lstSuggestions, 1);
    layout->addLayout(closing);
    for (QPushButton* button : {cmdLoadFile, cmdCheckPasted, cmdCopyUnmatched, cmdClose})
        button->setMinimumWidth(129);
    lblSuggestions->hide();
    lstSuggestions->hide();
    // There is no first line yet, so this leaves the column list empty and disabled.
    showColumns();
    setMinimumSize(360, 320);
    fitToScreen(this, QSize(520, 480));

    connect(cmdLoadFile, &QPushButton::clicked, this, &PasteListDialog::cmdLoadFile_Click);
    connect(cmdCheckPasted, &QPushButton::clicked, this, &PasteListDialog::cmdCheckPasted_Click);
    connect(cmdCopyUnmatched, &QPushButton::clicked, this,
            &PasteListDialog::cmdCopyUnmatched_Click);
    connect(cmdClose, &QPushButton::clicked, this, &PasteListDialog::cmdClose_Click);
    // The clicked signal comes from the user only. With toggled, the setChecked calls in
    // readFirstLine would run chkHeader_Click and clear headerByName_.
    connect(chkHeader, &QCheckBox::clicked, this, &PasteListDialog::chkHeader_Click);
    connect(txtPasteList, &QPlainTextEdit::textChanged, this, &PasteListDialog::readFirstLine);
    connect(lstSuggestions, &QListWidget::itemClicked, this,
            &PasteListDialog::lstSuggestions_Click);
}

void PasteListDialog::readFirstLine() {
    // The first line only: the rest of a long list is read when it is matched.
    const QStringList fields = firstIdentifierLine(txtPasteList->document()->firstBlock().text());
    // Text changes below the first line end here; otherwise showColumns would refill the list and
    // lose the column the user chose.
    if (fields == firstLine_) {
        return;
    }
    firstLine_ = fields;
    // A first line naming the column ticks the box. When a later first line no longer does, the
    // box is cleared only if it was ticked this way, so a tick made by the user stays.
    const bool byName = namedField(fields, column_) >= 0;
    if (byName) {
        chkHeader->setChecked(true);
    } else if (headerByName_) {
        chkHeader->setChecked(false);
    }
    headerByName_ = byName;
    showColumns();
}

void PasteListDialog::chkHeader_Click() {
    // From here on the box is the user's choice, and a new first line without the column name does
    // not untick it.
    headerByName_ = false;
    showColumns();
}

// "Every field", then the first line's fields by their names (a header) or their places.
void PasteListDialog::showColumns() {
    const bool header = chkHeader->isChecked();
    lstPasteColumn->clear();
    // One field or none leaves nothing to choose. The disabled state also tells
    // cmdCheckPasted_Click to leave the field of the reading at its default.
    const bool table = firstLine_.size() > 1;
    lstPasteColumn->setEnabled(table);
    lblPasteColumn->setEnabled(table);
    if (!table) {
        return;
    }
    // This entry takes index 0, so field i of the line sits at index i + 1. The match subtracts
    // the 1 again.
    lstPasteColumn->addItem(QStringLiteral("Every field"));
    for (qsizetype i = 0; i < firstLine_.size(); ++i) {
        const QString& name = firstLine_.at(i);
        lstPasteColumn->addItem(header && !name.isEmpty() ? name
                                                          : QStringLiteral("Column %1").arg(i + 1));
    }
    // A field with the wanted name is chosen whether or not the header box is ticked: field 2
    // gives index 3. Without one, a header gives -1, which shows the placeholder, and plain data
    // gives 0, every field.
    const int field = namedField(firstLine_, column_);
    // A header that names no field after the identifier column asks which one to read.
    lstPasteColumn->setCurrentIndex(field >= 0 ? field + 1 : header ? -1 : 0);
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
    // Replaces what was pasted before and emits textChanged, so readFirstLine sets the header box
    // and columns for the file. After an error the old text stays.
    txtPasteList->setPlainText(file.text);
}

void PasteListDialog::cmdCheckPasted_Click() {
    // Offers of an earlier run go first, so none of them remains when one of the returns below
    // ends this run.
    lstSuggestions->clear();
    lblSuggestions->hide();
    lstSuggestions->hide();
    IdentifierReading reading;
    reading.header = chkHeader->isChecked();
    if (lstPasteColumn->isEnabled()) {
        // Index -1 is the unanswered placeholder. Reading on would turn it into field -2, so the
        // user is asked to choose first.
        if (lstPasteColumn->currentIndex() < 0) {
            lblPasteResult->setText(
                QStringLiteral("No column of the first line is named \"%1\": choose the column "
                               "that holds the identifiers.")
                    .arg(column_));
            lstPasteColumn->setFocus();
            return;
        }
        // Index 0, "Every field", becomes -1, and index 3 becomes field 2.
        reading.field = lstPasteColumn->currentIndex() - 1;
    }
    const QString text = txtPasteList->toPlainText();
    const IdentifierMatch match = matchIdentifiers(text, values_.values(), reading);
    if (match.identifiers == 0) {
        lblPasteResult->setText(
            QStringLiteral("There are no identifiers to match: paste them "
                           "above or load a file."));
        txtUnmatched->clear();
        cmdCopyUnmatched->setEnabled(false);
        return;
    }
    // Adds to the checks already there, so several lists can be pasted one after the other.
    values_.check(match.matched);
    lblPasteResult->setText(matchSummary(match));
    txtUnmatched->setPlainText(match.unmatched.join(u'\n'));
    cmdCopyUnmatched->setEnabled(!match.unmatched.isEmpty());
    for (const SpreadsheetGuess& guess : match.mangled) {
        auto* note = new QListWidgetItem(spreadsheetNote(guess), lstSuggestions);
        // Without the selectable flag the note is plain text to lstSuggestions_Click, while the
        // offers below it keep the default flags and react to a click.
        note->setFlags(Qt::ItemIsEnabled);
        for (const QString& symbol : guess.symbols) {
            auto* offer = new QListWidgetItem(
                QStringLiteral("    Check %1 (for %2)").arg(symbol, guess.identifier),
                lstSuggestions);
            // The symbol is stored apart from the text, which is worded for reading and changes
            // after the click.
            offer->setData(kSymbolRole, symbol);
        }
    }
    const bool guessed = !match.mangled.empty();
    lblSuggestions->setVisible(guessed);
    lstSuggestions->setVisible(guessed);
}

void PasteListDialog::lstSuggestions_Click(QListWidgetItem* item) {
    const QString symbol = item->data(kSymbolRole).toString();
    if (symbol.isEmpty() || !(item->flags() & Qt::ItemIsSelectable)) {
        return;
    }
    // Looks the symbol up again by the same matching as the list, in the values the model holds
    // now, instead of relying on an index kept from the earlier run.
    values_.check(matchIdentifiers(symbol, values_.values(), IdentifierReading{}).matched);
    item->setText(
        item->text().replace(QStringLiteral("    Check "), QStringLiteral("    Checked ")));
    // Taking the selectable flag away marks the offer as used, so a second click on it is ignored.
    item->setFlags(Qt::ItemIsEnabled);
}

void PasteListDialog::cmdCopyUnmatched_Click() {
    // The joined lines have no line break at the end; adding one completes the last line for
    // pasting.
    QGuiApplication::clipboard()->setText(txtUnmatched->toPlainText() + u'\n');
}

void PasteListDialog::cmdClose_Click() {
    close();
}

}  // namespace kestrix
