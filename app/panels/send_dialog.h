#pragma once

#include <QFileDialog>
#include <QStringList>

class QAbstractItemView;

namespace ferrily {

// Qt's file dialog picks files or one folder, never both. This one sends the rows selected in its
// list, files and folders together, whatever their names hold; a path typed into the name field
// that names a folder opens that folder in the dialog instead. Anything else typed goes to the
// dialog's own rules. The confirm button says what confirming does: the copy verb for a choice,
// "Open" for a folder typed to be opened.
class SendDialog final : public QFileDialog {
    Q_OBJECT
public:
    // verb is the copy verb shown on the confirm button.
    SendDialog(QWidget* parent, const QString& verb);

    // What confirming chose; empty while nothing was chosen or the dialog's own rules chose.
    QStringList chosen;

    void accept() override;

private:
    // The rows selected in the list, as paths; empty when the name field says something else.
    QStringList selectedRows() const;
    // The folder the name field names, when it names one typed rather than selected.
    QString typedFolder() const;
    void updateButton();
    QAbstractItemView* view() const;

    QString verb_;
    // True between a key press in the name field and the dialog's answer to it.
    bool typing_ = false;
};

} // namespace ferrily
