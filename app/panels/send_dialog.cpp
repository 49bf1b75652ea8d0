#include "app/panels/send_dialog.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace ferrily {

namespace {

QLineEdit* nameField(const QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

} // namespace

SendDialog::SendDialog(QWidget* parent, const QString& verb)
    : QFileDialog(parent)
    , verb_(verb) {
    // The platform's own dialog would bypass the rules above.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setLabelText(QFileDialog::Accept, verb);
    // Connected after the dialog's own, so these run after it has set its button.
    if (QLineEdit* field = nameField(*this)) {
        // A key press edits the text before the dialog selects the rows it names.
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            field->setProperty("typed", field->text());
            typing_ = true;
        });
        connect(field, &QLineEdit::textChanged, this, [this] {
            typing_ = false;
            updateButton();
        });
    }
    if (QAbstractItemView* list = view()) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            // A selection of the person's own makes the list the choice again; one the dialog
            // made for typed text leaves that text in charge.
            QLineEdit* field = nameField(*this);
            if (field && !typing_)
                field->setProperty("typed", QVariant());
            updateButton();
        });
    }
    connect(this, &QFileDialog::directoryEntered, this, &SendDialog::updateButton);
}

QAbstractItemView* SendDialog::view() const {
    return findChild<QAbstractItemView*>(QStringLiteral("listView"));
}

QStringList SendDialog::selectedRows() const {
    const QLineEdit* field = nameField(*this);
    if (field && field->property("typed").toString() == field->text() && !field->text().isEmpty())
        return {};
    QStringList paths;
    if (const QAbstractItemView* list = view()) {
        for (const QModelIndex& row : list->selectionModel()->selectedRows())
            paths.append(row.data(QFileSystemModel::FilePathRole).toString());
    }
    return paths;
}

QString SendDialog::typedFolder() const {
    const QLineEdit* field = nameField(*this);
    if (!field || field->text().isEmpty() || field->property("typed").toString() != field->text())
        return {};
    QString text = field->text().trimmed();
    if (text == u'~' || text.startsWith(QStringLiteral("~/")))
        text = QDir::homePath() + text.sliced(1);
    const QFileInfo folder(QDir(directory()).filePath(text));
    if (!folder.isDir())
        return {};
    return folder.absoluteFilePath();
}

void SendDialog::updateButton() {
    auto* buttons = findChild<QDialogButtonBox*>();
    QPushButton* button = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!button)
        return;
    if (!typedFolder().isEmpty()) {
        button->setText(tr("&Open"));
        button->setEnabled(true);
        return;
    }
    const QStringList rows = selectedRows();
    if (!rows.isEmpty()) {
        // A folder among the rows is sent with the rest, not opened.
        button->setText(verb_);
        button->setEnabled(true);
    }
}

void SendDialog::accept() {
    if (const QString folder = typedFolder(); !folder.isEmpty()) {
        setDirectory(folder);
        if (QLineEdit* field = nameField(*this)) {
            field->clear();
            field->setProperty("typed", QVariant());
        }
        updateButton();
        return;
    }
    const QStringList rows = selectedRows();
    const bool present =
        !rows.isEmpty() && std::all_of(rows.begin(), rows.end(),
                                       [](const QString& row) { return QFileInfo::exists(row); });
    if (!present) {
        QFileDialog::accept();
        return;
    }
    chosen = rows;
    QDialog::accept();
}

} // namespace ferrily
