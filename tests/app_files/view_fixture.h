#pragma once

#include "tests/support/model_fixture.h"

#include <QMimeData>
#include <QPoint>
#include <QStringList>

#include <memory>

class QWidget;

namespace ferrily {
class BrowserTable;
class Files;
} // namespace ferrily

namespace ferrily::test {

// A tooltip as it reads on screen, markup or not.
QString shownTip(const QString& tip);

// The model fixture for tests of the views on the offscreen platform: its phone delivers
// listings in batches of 24, as the MTP session does.
class ViewTest : public ModelTest {
protected:
    ViewTest();
    ~ViewTest() override;

    // The same phone comes back under a new connection, as after a reset or a replug.
    void reconnect(std::unique_ptr<TestPhone> fresh = std::make_unique<TestPhone>());

    // Runs the lane and the main loop, redraws included, until both are quiet.
    void settle() override;
    // Opens a folder by its path below the root, e.g. {"DCIM", "Camera"}.
    void show(const QStringList& names);
    // A local file with these bytes below the temporary folder.
    QString localFile(const QString& name, const QByteArray& bytes = "data") const;
    // A drag's data carrying these local files.
    static QMimeData* filesData(const QStringList& files);
    // Drags data over target to pos and drops it there, as a drag from another program would;
    // answers whether the drop was taken.
    static bool dropOn(QWidget* target, const QPoint& pos, const QMimeData* data);
};

// The view fixture with the file pane at the window's size.
class PaneTest : public ViewTest {
protected:
    PaneTest();
    ~PaneTest() override;

    // Makes the pane on the model, shows it and settles.
    void build();
    BrowserTable* table() const;
    // The middle of a row's first cell, where a click or a drag starts.
    QPoint rowCentre(int row) const;
    // The row that shows name; a failure when none does.
    int rowOf(const QString& name) const;

    std::unique_ptr<Files> pane;
};

} // namespace ferrily::test
