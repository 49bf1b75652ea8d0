#include "app/open_panels.h"

#include <QFileDialog>

namespace ferrily {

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
    QFileDialog dialog(window_);
    // A file dialog picks files or one folder, not both; folders also go by drag and drop.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace ferrily
