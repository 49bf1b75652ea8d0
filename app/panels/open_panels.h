#pragma once

#include "model/panels.h"

#include <QString>

class QWidget;

namespace ferrily {

// The model's open panels as file dialogs over the main window.
class OpenPanels final : public Panels {
public:
    explicit OpenPanels(QWidget* window)
        : window_(window) {}

    std::optional<QString> chooseFolder(const QString& prompt, const QString& start) override;
    // Files and folders in one dialog: the confirm button takes whatever is selected, folders
    // included, while a double click still opens a folder. Starts in the home folder, then in
    // the folder the last choice came from.
    QStringList chooseFiles(const QString& prompt) override;

private:
    QWidget* window_;
    QString lastSendFolder_;
};

} // namespace ferrily
