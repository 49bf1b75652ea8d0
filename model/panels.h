#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrily {

// The modal open panels the model asks the user through; tests answer them.
class Panels {
public:
    virtual ~Panels() = default;

    // One folder (folders only, may create folders), starting in start when given; absent when
    // the user cancels. prompt is the confirm button's text.
    virtual std::optional<QString> chooseFolder(const QString& prompt, const QString& start) = 0;
    // Files and folders, several at once; empty when the user cancels.
    virtual QStringList chooseFiles(const QString& prompt) = 0;

protected:
    Panels() = default;
    Panels(const Panels&) = default;
    Panels& operator=(const Panels&) = default;
};

} // namespace ferrily
