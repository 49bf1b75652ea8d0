/*
 * Runs each choice as a modal dialog and turns a cancelled one into an empty answer: no value for
 * a folder, an empty list for files. Only the file choice remembers where it ended, for as long as
 * this object lives.
 */
#include "app/panels/open_panels.h"

#include "app/looks/looks.h"
#include "app/panels/send_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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
    SendDialog dialog(window_, buttonText(prompt));
    dialog.setDirectory(lastSendFolder_.isEmpty() ? QDir::homePath() : lastSendFolder_);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The dialog fills chosen when it accepts its selected rows itself; otherwise the selection Qt
    // reports counts.
    const QStringList picked = dialog.chosen.isEmpty() ? dialog.selectedFiles() : dialog.chosen;
    // The first pick decides the next start: after /home/a/b.txt, or after the folder /home/a/b,
    // it is /home/a.
    if (!picked.isEmpty())
        lastSendFolder_ = QFileInfo(picked.constFirst()).absolutePath();
    return picked;
}

} // namespace ferrily
