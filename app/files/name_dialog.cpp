/*
 * Builds the name prompt for a new folder or a rename, and hands the confirmed name to the model.
 * Each edit runs a check that sets the reason shown and whether the button works, so confirming
 * relies on the last check. The session and folder id are recorded at construction and compared
 * with the live ones on confirming. The connection, browsing and entries are held by reference and
 * must outlive the dialog.
 */
#include "app/files/name_dialog.h"

#include "app/looks/looks.h"
#include "model/browsing.h"
#include "model/connection.h"
#include "model/entries.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferrily {

NameDialog::NameDialog(const Connection& connection, const Browsing& browsing, Entries& entries,
                       std::optional<Item> renamed, QWidget* parent)
    : QDialog(parent)
    , connection_(connection)
    , browsing_(browsing)
    , entries_(entries)
    , renamed_(std::move(renamed))
    , session_(connection.session())
    , folder_(browsing.path().constLast().id) {
    setObjectName(renamed_ ? QStringLiteral("renameDialog") : QStringLiteral("newFolderDialog"));
    setWindowTitle(renamed_ ? tr("Rename") : tr("New Folder"));
    setModal(true);
    setMinimumWidth(380);

    auto* column = new QVBoxLayout(this);
    const QString shown = browsing.path().constLast().name;
    auto* prompt = new QLabel(renamed_ ? tr("New name for “%1”:").arg(renamed_->name)
                                       : tr("Name of the new folder in “%1”:").arg(shown),
                              this);
    prompt->setWordWrap(true);
    column->addWidget(prompt);

    field_ = new QLineEdit(renamed_ ? renamed_->name : entries_.freeFolderName(), this);
    field_->setObjectName(QStringLiteral("name"));
    column->addWidget(field_);
    // Renaming usually changes the name and keeps the extension, as file managers select it.
    const qsizetype dot = field_->text().lastIndexOf(u'.');
    // For a file, "photo.jpg" has its dot at 5, so "photo" is selected, and "a.tar.gz" selects
    // "a.tar". A leading dot (0), no dot (-1) or a folder such as "v1.2" selects everything.
    if (renamed_ && !renamed_->folder && dot > 0)
        field_->setSelection(0, static_cast<int>(dot));
    else
        field_->selectAll();

    reason_ = new QLabel(this);
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setWordWrap(true);
    colourText(reason_, QColor(255, 159, 10));
    column->addWidget(reason_);

    auto* buttons = new QDialogButtonBox(this);
    action_ =
        buttons->addButton(renamed_ ? tr("Rename") : tr("Create"), QDialogButtonBox::AcceptRole);
    action_->setObjectName(QStringLiteral("action"));
    action_->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    column->addWidget(buttons);

    connect(field_, &QLineEdit::textChanged, this, &NameDialog::check);
    connect(buttons, &QDialogButtonBox::accepted, this, &NameDialog::act);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The field got its text before textChanged was connected, so the first state must be worked
    // out here.
    check();
}

void NameDialog::check() {
    const QString text = field_->text();
    // An empty field is not worth a sentence; it only cannot be confirmed.
    const std::optional<QString> refused =
        text.isEmpty() ? std::nullopt : entries_.refusal(text, renamed_);
    reason_->setText(refused.value_or(QString()));
    reason_->setVisible(refused.has_value());
    // An empty field shows no reason yet still disables the button, so the text is tested apart
    // from the refusal.
    action_->setEnabled(!text.isEmpty() && !refused);
}

void NameDialog::act() {
    if (!action_->isEnabled())
        return;
    // The dialog closes before the model is called, and also when the name is then dropped because
    // the place changed.
    accept();
    // The phone or the folder changed while the dialog was open: the name was for another place.
    if (connection_.session() != session_ || browsing_.path().constLast().id != folder_)
        return;
    if (renamed_)
        entries_.rename(*renamed_, field_->text());
    else
        entries_.makeFolder(field_->text());
}

} // namespace ferrily
