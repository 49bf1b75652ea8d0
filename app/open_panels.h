#pragma once

#include "model/panels.h"

class QWidget;

namespace ferrily {

// The model's open panels as file dialogs over the main window.
class OpenPanels final : public Panels {
public:
    explicit OpenPanels(QWidget* window)
        : window_(window) {}

    std::optional<QString> chooseFolder(const QString& prompt, const QString& start) override;
    QStringList chooseFiles(const QString& prompt) override;

private:
    QWidget* window_;
};

} // namespace ferrily
