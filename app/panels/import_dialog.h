#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace ferrily {

class Importing;
class Model;
class Settings;

// The sidebar's line that offers the photo import, "Import 412 new photos and videos…", shown
// while something on the connected phone is new. It wraps where a language makes it long.
class ImportOffer : public QAbstractButton {
    Q_OBJECT
public:
    ImportOffer(Model& model, QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    Model& m;
};

// What an import would take and where it goes, with the one button that starts it.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(Model& model, QWidget* parent);

    // Opens the dialog where something is new; says that nothing is where nothing is.
    static void offer(Model& model, QWidget* parent);
    // "412 new photos and videos   ·   2.1 GB".
    static QString summary(const Importing& importing);
    // "Taken from 3 Mar 2026 to 19 Dec 2026", or on one day; empty without dates.
    static QString dates(const Importing& importing);

private:
    void redraw();
    Model& m;
    QLabel* summary_;
    QLabel* dates_;
    QPushButton* folder_;
    QCheckBox* byMonth_;
    QLabel* sources_;
    QPushButton* start_;
};

// The phone folders imports look in, for the preferences: one line, separated by commas.
class ImportSources : public QWidget {
    Q_OBJECT
public:
    ImportSources(Settings& settings, QWidget* parent);

private:
    void redraw();
    Settings& settings_;
    QLineEdit* field_;
};

} // namespace ferrily
