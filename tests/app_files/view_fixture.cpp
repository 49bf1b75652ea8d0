/*
 * Drives the file views without a real phone or mouse: folders open through the model, and drops
 * are sent as Qt events. ViewTest sets up the phone and the staging root, and PaneTest puts a pane
 * on the same model once a test calls build. Both show and build end in settle, so tests read the
 * views after queued redraws.
 */
#include "tests/app_files/view_fixture.h"

#include "app/files/browser_table.h"
#include "app/files/file_offer.h"
#include "app/files/files.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

namespace ferrily::test {

ViewTest::ViewTest() {
    next->batch = 24;
    OfferData::setStagingRoot(folder(QStringLiteral("staging")));
}

ViewTest::~ViewTest() {
    // Both settings are static and outlive the fixture, so the next test would inherit them.
    OfferData::setStagingRoot({});
    OfferData::setPatience(OfferData::standardPatience);
}

QString shownTip(const QString& tip) {
    QTextDocument document;
    // setHtml would fold the line breaks of a plain tip into spaces.
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

// The constructor gave its batch size to the first phone only, so the new one needs it before
// plugIn.
void ViewTest::reconnect(std::unique_ptr<TestPhone> fresh) {
    unplug();
    // The model has released the old phone; the one that comes back is a new object.
    fresh->batch = 24;
    next = std::move(fresh);
    plugIn();
}

void ViewTest::settle() {
    ModelTest::settle();
    // Redraws are queued once per turn; let them run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void ViewTest::show(const QStringList& names) {
    QList<Item> path{Item::root};
    quint32 parent = rootId;
    for (const QString& name : names) {
        const std::optional<Item> found = phone->find(name, parent);
        // A failed ASSERT leaves only this method, before browse, so the test itself goes on.
        ASSERT_TRUE(found.has_value()) << name.toStdString();
        path << *found;
        parent = found->id;
    }
    model().browsing().browse(path, std::nullopt, false, false);
    settle();
}

QString ViewTest::localFile(const QString& name, const QByteArray& bytes) const {
    const QString path = dir.filePath(QStringLiteral("local/") + name);
    writeFile(path, bytes);
    return path;
}

// The caller owns the result; dropOn only borrows it.
QMimeData* ViewTest::filesData(const QStringList& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    return data;
}

bool ViewTest::dropOn(QWidget* target, const QPoint& pos, const QMimeData* data) {
    // Qt delivers a drop only to the widget that took the drag's enter.
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // A drop event starts out ignored, so true means a handler accepted it.
    return drop.isAccepted();
}

// Defined here because the header only forward-declares Files, and unique_ptr needs the full type
// to delete it.
PaneTest::PaneTest() = default;
PaneTest::~PaneTest() = default;

void PaneTest::build() {
    pane = std::make_unique<Files>(model());
    pane->resize(940, 645);
    pane->show();
    settle();
}

BrowserTable* PaneTest::table() const {
    return pane->table();
}

QPoint PaneTest::rowCentre(int row) const {
    return table()->visualRect(table()->rows().index(row, 0)).center();
}

int PaneTest::rowOf(const QString& name) const {
    const QList<Item>& items = table()->rows().items();
    for (int row = 0; row < items.size(); ++row)
        if (items[row].name == name)
            return row;
    // ADD_FAILURE does not stop the test, so the caller goes on with -1.
    ADD_FAILURE() << "no row " << name.toStdString();
    return -1;
}

} // namespace ferrily::test
