#include "tests/app_files/view_fixture.h"

#include "app/drag.h"
#include "phone/job.h"
#include "transfer/sleep_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

namespace ferrily::test {

QList<Item> PagedPhone::list(quint32 parent, Job& job, const Partial& partial) {
    const QList<Item> items = tree.list(parent, job, {});
    const int total = static_cast<int>(items.size());
    for (int read = 24; read < total; read += 24) {
        partial(items.mid(0, read), total);
        std::unique_lock guard(lock_);
        wake_.wait(guard, [this] { return !hold_; });
        if (job.stopped())
            throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
    }
    return items;
}

void PagedPhone::holdAfterFirstBatch() {
    std::lock_guard guard(lock_);
    hold_ = true;
}

void PagedPhone::release() {
    {
        std::lock_guard guard(lock_);
        hold_ = false;
    }
    wake_.notify_all();
}

ViewTest::ViewTest()
    : settings(dir.filePath(QStringLiteral("settings.ini"))) {
    SleepGuard::useBus(QStringLiteral("ferrily-test-no-bus"));
    OfferData::setStagingRoot(dir.filePath(QStringLiteral("staging")));
    settings.setReceiveFolder(folder(QStringLiteral("Received")));
    model_ = std::make_unique<Model>(
        settings, bus,
        [this](const USBLink&, bool) -> std::unique_ptr<Phone> {
            if (next)
                return std::move(next);
            return std::make_unique<PagedPhone>();
        },
        [](std::function<void()>) { return std::shared_ptr<void>(); });
    auto answering = std::make_unique<AnsweringPanels>();
    panels = answering.get();
    model_->setPanels(std::move(answering));
}

ViewTest::~ViewTest() {
    gate.open();
    if (phone)
        phone->release();
    model_.reset();
    SleepGuard::useBus({});
    OfferData::setStagingRoot({});
    OfferData::setPatience(OfferData::standardPatience);
}

void ViewTest::plugIn() {
    phone = next.get();
    bus.links = {USBLink{0x0101, 0x4ee7, USBLink::googleVendor, true}};
    model_->poll();
    settle();
    ASSERT_TRUE(model_->info().has_value()) << model_->hint().toStdString();
    ASSERT_FALSE(model_->loading());
}

QString shownTip(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

void ViewTest::reconnect(std::unique_ptr<PagedPhone> fresh) {
    bus.links = {};
    model_->poll();
    settle();
    // The model has released the old phone; the one that comes back is a new object.
    next = std::move(fresh);
    phone = next.get();
    bus.links = {USBLink{0x0202, 0x4ee7, USBLink::googleVendor, true}};
    model_->poll();
    settle();
    ASSERT_TRUE(model_->info().has_value()) << model_->hint().toStdString();
}

void ViewTest::settle() {
    test::settle(model_->lane());
    // Redraws are queued once per turn; let them run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void ViewTest::show(const QStringList& names) {
    QList<Item> path{Item::root};
    quint32 parent = rootId;
    for (const QString& name : names) {
        const std::optional<Item> found = phone->tree.find(name, parent);
        ASSERT_TRUE(found.has_value()) << name.toStdString();
        path << *found;
        parent = found->id;
    }
    model_->browse(path, std::nullopt, false, false);
    settle();
}

QString ViewTest::folder(const QString& name) const {
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    return path;
}

QString ViewTest::localFile(const QString& name, const QByteArray& bytes) const {
    const QString path = dir.filePath(QStringLiteral("local/") + name);
    writeFile(path, bytes);
    return path;
}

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
    return drop.isAccepted();
}

} // namespace ferrily::test
