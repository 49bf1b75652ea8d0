#pragma once

#include "tests/support/model_fixture.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace ferrily::test {

// The model fixture with files to run transfers on.
class RunsFixture : public ModelTest {
protected:
    // Files in the phone's Download folder, which the model shows once the phone is open.
    QList<Item> downloadFiles(const QList<std::pair<QString, QByteArray>>& files) {
        const quint32 download = next->addFolder(QStringLiteral("Download"));
        QList<Item> items;
        for (const auto& [name, bytes] : files) {
            next->addFile(name, bytes, download);
            items.append(*next->find(name, download));
        }
        return items;
    }

    void select(const QList<Item>& items) {
        QSet<quint32> ids;
        for (const Item& item : items)
            ids.insert(item.id);
        model().browsing().setSelected(ids);
    }
};

} // namespace ferrily::test
