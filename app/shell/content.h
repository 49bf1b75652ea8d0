#pragma once

#include <QWidget>

class QDialog;
class QScrollArea;
class QStackedWidget;

namespace ferrily {

class Files;
class Model;
class Offline;
class Side;
class StatusBar;

// The window's root view: the sidebar beside the file pane (a phone is open) or the offline
// guide, the status bar under them, and the preferences as a sheet while the model asks for it.
class Content : public QWidget {
    Q_OBJECT

public:
    Content(Model& model, QWidget* parent);

    QDialog* sheet() const { return sheet_; }
    StatusBar* statusBar() const { return status_; }
    Offline* offline() const { return offline_; }
    Files* files() const { return files_; }

private:
    void redraw();

    Model& m;
    QStackedWidget* pane_;
    Files* files_;
    QScrollArea* guide_;
    Offline* offline_;
    StatusBar* status_;
    QDialog* sheet_;
};

} // namespace ferrily
