#include "app/panels/open_panels.h"

#include "app/looks/looks.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace ferrily {

namespace {

// Qt's file dialog picks files or one folder, never both. This one takes the selection as it is
// when confirmed; a selection that names something missing goes back to the dialog's own rules.
class SendDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QStringList chosen;

    void accept() override {
        const QStringList files = selectedFiles();
        const bool present =
            !files.isEmpty() && std::all_of(files.begin(), files.end(), [](const QString& file) {
                return QFileInfo::exists(file);
            });
        // Nothing selected means the shown folder itself, which is not a choice.
        if (!present || (files.size() == 1 && QDir(files.first()) == directory())) {
            QFileDialog::accept();
            return;
        }
        chosen = files;
        QDialog::accept();
    }
};

} // namespace

std::optional<QString> OpenPanels::chooseFolder(const QString& prompt, const QString& start) {
    QFileDialog dialog(window_);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QStringList OpenPanels::chooseFiles(const QString& prompt) {
    SendDialog dialog(window_);
    // The platform's own dialog would bypass the accept rule above.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, buttonText(prompt));
    dialog.setDirectory(lastSendFolder_.isEmpty() ? QDir::homePath() : lastSendFolder_);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList picked = dialog.chosen.isEmpty() ? dialog.selectedFiles() : dialog.chosen;
    if (!picked.isEmpty())
        lastSendFolder_ = QFileInfo(picked.constFirst()).absolutePath();
    return picked;
}

} // namespace ferrily
